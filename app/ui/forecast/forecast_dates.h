// The forecast card's date texts. Dates speak the user's locale (weekday,
// day and month from QLocale, the time in its short format, so AM/PM
// where the locale has it); the chart's clock labels are fixed British
// forms ("14:05", "Tue"). Times are Unix seconds, shown in the calendar's
// zone.
#pragma once

#include <QLocale>
#include <QString>
#include <optional>

#include "app/format/calendar.h"

namespace brevane::ui {

struct ForecastDates {
  QLocale locale;          // the user's, by default
  kit::Calendar calendar;  // the user's time zone, by default

  // "Tue 14:05" (en_GB), "Tue 2:05 PM" (en_US): a jump's time.
  QString weekdayTime(double t) const;
  // "Tue 3 Mar 14:05", "Tue Mar 3 2:05 PM": the readout's time.
  QString weekdayDayTime(double t) const;
  // "3 Mar" (en_GB), "Mar 3" (en_US): a tick of a long history, the
  // reserve and the axis's end.
  QString dayMonth(double t) const;
  // A short clock label in en_GB: the weekday alone at midnight, else
  // "HH:mm", or "EEE HH:mm" when now is given and on another day.
  QString clock(double t, std::optional<double> now) const;
};

}  // namespace brevane::ui
