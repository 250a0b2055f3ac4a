/*
 * Reads the install or check arguments into an Args by position alone; the paths pass through
 * unexamined.
 */
#include "updater/args.h"

#include <charconv>

#include "cli/quote.h"
#include "cli/text.h"

namespace brevane::updater {

Result<Args> ParseArgs(const std::vector<std::string>& args) {
  Args out;
  if (!args.empty() && (args[0] == "--check" || args[0] == "--check-place")) {
    if (args.size() != 3) {
      return Fail("usage: brevane-updater " + args[0] + " DEST NEW");
    }
    out.mode = args[0] == "--check" ? Mode::Check : Mode::CheckPlace;
    out.dest = args[1];
    out.staged = args[2];
    return out;
  }
  std::size_t first = 0;
  if (!args.empty() && args[0] == "--no-relaunch") {
    out.relaunch = false;
    first = 1;
  }
  // first is 1 only when args has an element, so this unsigned subtraction cannot wrap.
  if (args.size() - first != 3) {
    return Fail("usage: brevane-updater [--no-relaunch] PID DEST NEW");
  }
  const std::string& pid = args[first];
  // A decimal integer with an optional sign, as a number parser reads it.
  std::string_view digits = pid;
  // from_chars takes a minus sign but no plus, so "+77" becomes "77" here.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  long long value = 0;
  auto [end, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // For "12a" the parse yields 12 but end stops at the a; the upper bound keeps the cast to int
  // exact.
  if (digits.empty() || ec != std::errc() ||
      end != digits.data() + digits.size() || value <= 1 ||
      value > 0x7FFFFFFF) {
    return Fail("bad pid " + cli::Quote(cli::Shorten(pid)));
  }
  out.pid = static_cast<int>(value);
  out.dest = args[first + 1];
  out.staged = args[first + 2];
  return out;
}

}  // namespace brevane::updater
