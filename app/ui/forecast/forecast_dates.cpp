/*
 * Turns Unix seconds into date texts. Each method converts its time to a date in the calendar's
 * zone, then formats it: three with patterns from the user's locale, the clock labels with fixed
 * British ones.
 */
#include "app/ui/forecast/forecast_dates.h"

#include <QDateTime>
#include <QRegularExpression>

#include "app/format/finite_seconds.h"
#include "app/format/saturated.h"

namespace brevane::ui {
namespace {

const QLocale& British() {
  static const QLocale british(QLocale::English, QLocale::UnitedKingdom);
  return british;
}

QDateTime DateTimeAt(double t, const kit::Calendar& calendar) {
  const double ms = kit::FiniteSeconds(t) * 1000;
  return QDateTime::fromMSecsSinceEpoch(kit::SaturatedInt64(ms),
                                        calendar.zone());
}

// The locale's order of day and month ("d MMM" or "MMM d"), read from its
// short date format.
QString DayMonthPattern(const QLocale& locale) {
  const QString format = locale.dateFormat(QLocale::ShortFormat);
  const qsizetype day = format.indexOf('d');
  const qsizetype month = format.indexOf('M');
  // The first letter of each kind decides: "dd/MM/yyyy" has d at 0 and M at 3, giving "d MMM";
  // "M/d/yy" has M first, giving "MMM d".
  return month >= 0 && day >= 0 && month < day ? "MMM d" : "d MMM";
}

// The locale's short time without seconds (the C locale's has them).
QString HourMinute(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::ShortFormat);
  // The separator goes with the seconds, so "HH:mm:ss" leaves "HH:mm" without a trailing colon.
  static const QRegularExpression kSeconds("[:.]?s+");
  return format.remove(kSeconds);
}

}  // namespace

QString ForecastDates::weekdayTime(double t) const {
  return locale.toString(DateTimeAt(t, calendar), "ddd " + HourMinute(locale));
}

QString ForecastDates::weekdayDayTime(double t) const {
  return locale.toString(
      DateTimeAt(t, calendar),
      "ddd " + DayMonthPattern(locale) + " " + HourMinute(locale));
}

QString ForecastDates::dayMonth(double t) const {
  return locale.toString(DateTimeAt(t, calendar), DayMonthPattern(locale));
}

QString ForecastDates::clock(double t, std::optional<double> now) const {
  const QDateTime at = DateTimeAt(t, calendar);
  const QTime time = at.time();
  // Seconds are not looked at, so 00:00:30 counts as midnight too. This test precedes the one on
  // now: midnight today reads "Tue", not "00:00".
  if (time.hour() == 0 && time.minute() == 0) {
    return British().toString(at, "ddd");
  }
  if (!now || DateTimeAt(*now, calendar).date() == at.date()) {
    return British().toString(at, "HH:mm");
  }
  return British().toString(at, "ddd HH:mm");
}

}  // namespace brevane::ui
