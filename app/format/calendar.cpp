/*
 * Translates Unicode date patterns into Qt's and writes instants with them. The translation
 * happens in the pattern's constructor, so formatting only pairs the finished Qt pattern with a
 * calendar's zone. One pattern can therefore serve calendars in different zones.
 */
#include "app/format/calendar.h"

#include <QDateTime>
#include <QLocale>

namespace brevane::kit {
namespace {

// The run of the same letter starting at i.
std::size_t runOf(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && s[j] == s[i]) ++j;
  return j - i;
}

}  // namespace

DatePattern::DatePattern(std::string_view unicode) {
  std::string out;
  for (std::size_t i = 0; i < unicode.size();) {
    const char c = unicode[i];
    if (c == '\'') {
      // A quoted literal, copied with its quotes: Qt reads them alike.
      std::size_t j = unicode.find('\'', i + 1);
      // An unclosed quote takes the rest of the text: j names the last character, so i lands on
      // size() and the loop ends.
      if (j == std::string_view::npos) j = unicode.size() - 1;
      out.append(unicode.substr(i, j - i + 1));
      i = j + 1;
      continue;
    }
    const std::size_t n = runOf(unicode, i);
    if (c == 'E') {
      out += n >= 4 ? "dddd" : "ddd";
    } else if (c == 'a') {
      out += "ap";
    } else {
      out.append(unicode.substr(i, n));
    }
    i += n;
  }
  qt_ = QString::fromStdString(out);
}

Calendar::Calendar() : zone_(QTimeZone::systemTimeZone()) {}

std::optional<Calendar> Calendar::named(std::string_view iana) {
  QTimeZone zone(QByteArray(iana.data(), static_cast<qsizetype>(iana.size())));
  if (!zone.isValid()) return std::nullopt;
  return Calendar(std::move(zone));
}

std::string Calendar::format(DateTime when, const DatePattern& pattern) const {
  // Floors rather than truncates, so instants before 1970 also go to the earlier millisecond: -0.5
  // ms becomes -1, not 0.
  const auto ms =
      std::chrono::floor<std::chrono::milliseconds>(when).time_since_epoch();
  const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms.count(), zone_);
  static const QLocale kBritish(QLocale::English, QLocale::UnitedKingdom);
  return kBritish.toString(at, pattern.qt()).toStdString();
}

}  // namespace brevane::kit
