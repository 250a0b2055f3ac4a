// The kit's one date formatter: a time zone (the user's by default) and
// patterns in the Unicode form the app's texts are written in ("EEE
// HH:mm"), formatted in English (United Kingdom) through QtCore. A pattern
// is translated to Qt's form once, when it is made.
#pragma once

#include <QTimeZone>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace brevane::kit {

using DateTime = std::chrono::sys_time<std::chrono::nanoseconds>;

class DatePattern {
 public:
  // "EEE" and "E" become Qt's "ddd", "EEEE" its "dddd", "a" its "ap";
  // quoted literals ('at', '' for a quote) are kept.
  explicit DatePattern(std::string_view unicode);
  const QString& qt() const { return qt_; }

 private:
  QString qt_;
};

class Calendar {
 public:
  // The user's time zone.
  Calendar();
  // A zone by its IANA name ("Europe/London"); nothing for an unknown name.
  static std::optional<Calendar> named(std::string_view iana);

  std::string format(DateTime when, const DatePattern& pattern) const;
  const QTimeZone& zone() const { return zone_; }

 private:
  explicit Calendar(QTimeZone zone) : zone_(std::move(zone)) {}
  QTimeZone zone_;
};

}  // namespace brevane::kit
