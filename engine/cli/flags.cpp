/*
 * Implements typed command-line flags. Each typed method writes the default to the caller's
 * variable and registers a Flag whose setter parses text into that same variable, so the parser
 * itself needs no knowledge of types. Parse copies the arguments and calls ParseOne, which
 * consumes flags from the front until it meets something else; what is left in args_ becomes the
 * positional list. Failures pass through Failf, which prints the message and the usage before
 * returning the error.
 */
#include "cli/flags.h"

#include <fmt/format.h>

#include <cstdlib>

#include "cli/duration.h"
#include "cli/numbers.h"
#include "cli/quote.h"

namespace brevane::cli {

// The local static is built on first use and shared by all callers, so a returned error can be
// compared with this one object.
const Error& HelpRequested() {
  static const Error help = Error::Sentinel("flag: help requested");
  return help;
}

FlagSet::FlagSet(std::string name) : name_(std::move(name)) {}

void FlagSet::Define(Flag flag) {
  // This runs before the insertion because emplace on a map would silently keep the first flag and
  // ignore the second.
  if (flags_.contains(flag.name)) {
    std::fprintf(stderr, "flags: %s flag redefined: %s\n", name_.c_str(),
                 flag.name.c_str());
    std::abort();
  }
  std::string key = flag.name;
  flags_.emplace(std::move(key), std::move(flag));
}

// The setter keeps the raw target pointer, so the variable must stay at its address and outlive
// the last Parse. The same holds for the other typed methods.
void FlagSet::Bool(bool* target, std::string name, bool def,
                   std::string usage) {
  *target = def;
  Define({.name = std::move(name),
          .usage = std::move(usage),
          .default_text = def ? "true" : "false",
          .is_bool = true,
          .default_is_zero = !def,
          .set = [target](std::string_view v) -> Status {
            // The early return on a parse error leaves *target at its previous value, as in the
            // numeric and duration setters.
            Result<bool> b = ParseBool(v);
            if (!b) return std::unexpected(b.error());
            *target = *b;
            return {};
          }});
}

void FlagSet::String(std::string* target, std::string name, std::string def,
                     std::string usage) {
  *target = def;
  Define({.name = std::move(name),
          .usage = std::move(usage),
          .type_name = "string",
          .default_text = def,
          .default_is_zero = def.empty(),
          .quote_default = true,
          .set = [target](std::string_view v) -> Status {
            *target = std::string(v);
            return {};
          }});
}

void FlagSet::Int(int* target, std::string name, int def, std::string usage) {
  *target = def;
  Define({.name = std::move(name),
          .usage = std::move(usage),
          .type_name = "int",
          .default_text = std::to_string(def),
          .default_is_zero = def == 0,
          .set = [target](std::string_view v) -> Status {
            // The width of 32 makes a number such as 99999999999 an error here instead of letting
            // the cast below truncate it.
            Result<std::int64_t> n = ParseInt(v, 32);
            if (!n) return std::unexpected(n.error());
            *target = static_cast<int>(*n);
            return {};
          }});
}

void FlagSet::Int64(std::int64_t* target, std::string name, std::int64_t def,
                    std::string usage) {
  *target = def;
  Define({.name = std::move(name),
          .usage = std::move(usage),
          .type_name = "int",
          .default_text = std::to_string(def),
          .default_is_zero = def == 0,
          .set = [target](std::string_view v) -> Status {
            Result<std::int64_t> n = ParseInt(v, 64);
            if (!n) return std::unexpected(n.error());
            *target = *n;
            return {};
          }});
}

void FlagSet::Uint64(std::uint64_t* target, std::string name, std::uint64_t def,
                     std::string usage) {
  *target = def;
  Define({.name = std::move(name),
          .usage = std::move(usage),
          .type_name = "uint",
          .default_text = std::to_string(def),
          .default_is_zero = def == 0,
          .set = [target](std::string_view v) -> Status {
            Result<std::uint64_t> n = ParseUint(v, 64);
            if (!n) return std::unexpected(n.error());
            *target = *n;
            return {};
          }});
}

void FlagSet::Double(double* target, std::string name, double def,
                     std::string usage) {
  *target = def;
  Define({.name = std::move(name),
          .usage = std::move(usage),
          .type_name = "float",
          .default_text = FormatFloat(def),
          .default_is_zero = def == 0,
          .set = [target](std::string_view v) -> Status {
            Result<double> f = ParseFloat(v);
            if (!f) return std::unexpected(f.error());
            *target = *f;
            return {};
          }});
}

void FlagSet::Duration(std::chrono::nanoseconds* target, std::string name,
                       std::chrono::nanoseconds def, std::string usage) {
  *target = def;
  Define({.name = std::move(name),
          .usage = std::move(usage),
          .type_name = "duration",
          .default_text = FormatDuration(def),
          .default_is_zero = def.count() == 0,
          .set = [target](std::string_view v) -> Status {
            Result<std::chrono::nanoseconds> d = ParseDuration(v);
            if (!d) return std::unexpected(d.error());
            *target = *d;
            return {};
          }});
}

void FlagSet::Strings(std::vector<std::string>* target, std::string name,
                      std::string usage) {
  // The list is emptied only at definition, so a second Parse appends to what the first one
  // collected.
  target->clear();
  Define({.name = std::move(name),
          .usage = std::move(usage),
          .type_name = "value",
          .default_is_zero = true,
          .set = [target](std::string_view v) -> Status {
            target->emplace_back(v);
            return {};
          }});
}

bool FlagSet::WasSet(std::string_view name) const {
  // Entries are added only with the value true, so the presence of the key is the answer. A flag
  // given with its default value counts as set too.
  return set_.contains(name);
}

std::string FlagSet::Defaults() const {
  std::string out;
  for (const auto& [name, flag] : flags_) {
    // A `word` in the description names the value; the quotes go.
    std::string value_name = flag.type_name;
    std::string usage = flag.usage;
    // "only indexes of this `path`" gives the value name "path" and loses both quotes. With a
    // single backquote the text and the type name stay as they are.
    if (auto open = usage.find('`'); open != std::string::npos) {
      if (auto close = usage.find('`', open + 1); close != std::string::npos) {
        value_name = usage.substr(open + 1, close - open - 1);
        // The closing quote goes first, since erasing the opening one would shift its position.
        usage.erase(close, 1);
        usage.erase(open, 1);
      }
    }
    std::string line = "  -" + name;
    // Only a one-letter flag without a value name, such as "  -x", stays within four characters
    // and keeps its description on the same line.
    if (!value_name.empty()) line += " " + value_name;
    // Short entries keep the description on their line.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    // Line breaks inside a description are indented again so that it stays in its column.
    for (char c : usage) {
      if (c == '\n') {
        line += "\n    \t";
      } else {
        line += c;
      }
    }
    if (!flag.default_is_zero) {
      line +=
          " (default " +
          (flag.quote_default ? Quote(flag.default_text) : flag.default_text) +
          ")";
    }
    out += line + "\n";
  }
  return out;
}

void FlagSet::PrintUsage() const {
  // A custom printer replaces the heading and the flag list, and it chooses its own destination,
  // as out_ is not passed to it.
  if (usage_) {
    usage_();
    return;
  }
  std::string text = name_.empty() ? "Usage:\n" : "Usage of " + name_ + ":\n";
  text += Defaults();
  std::fputs(text.c_str(), out_);
  std::fflush(out_);
}

Status FlagSet::Failf(std::string message) const {
  // The message is printed before it is moved into the error, and ahead of the usage.
  std::fprintf(out_, "%s\n", message.c_str());
  PrintUsage();
  return Fail(std::move(message));
}

Result<bool> FlagSet::ParseOne() {
  if (args_.empty()) return false;
  // This is a copy, because the erasures below would leave a reference into args_ dangling.
  const std::string s = args_.front();
  // The size test covers both "" and a lone "-"; they stay in args_ as positional arguments.
  if (s.size() < 2 || s[0] != '-') return false;
  std::size_t dashes = 1;
  if (s[1] == '-') {
    dashes = 2;
    if (s.size() == 2) {  // "--" ends the flags
      args_.erase(args_.begin());
      return false;
    }
  }
  std::string name = s.substr(dashes);
  // This refuses three or more dashes and an empty name: "---json" leaves "-json" and "-=x" leaves
  // "=x".
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    return std::unexpected(Failf("bad flag syntax: " + s).error());
  }
  args_.erase(args_.begin());
  bool has_value = false;
  std::string value;
  // The split is at the first '=', so the value may contain more of them. "-root=" counts as
  // having a value, the empty string.
  if (auto eq = name.find('='); eq != std::string::npos) {
    value = name.substr(eq + 1);
    name.resize(eq);
    has_value = true;
  }
  auto it = flags_.find(name);
  if (it == flags_.end()) {
    // Help is looked for only after the lookup failed, which lets a command define its own "h" or
    // "help".
    if (name == "help" || name == "h") {
      PrintUsage();
      return std::unexpected(HelpRequested());
    }
    return std::unexpected(
        Failf("flag provided but not defined: -" + name).error());
  }
  const Flag& flag = it->second;
  if (flag.is_bool) {
    // A boolean never takes the next argument: in "--json false" the flag becomes true and "false"
    // remains positional.
    if (!has_value) value = "true";
    if (Status st = flag.set(value); !st) {
      return std::unexpected(
          Failf(fmt::format("invalid boolean value {} for -{}: {}",
                            Quote(value), name, st.error().message()))
              .error());
    }
  } else {
    // The next argument is taken whatever it looks like, which makes "--depth -3" work but also
    // turns a following flag into the value.
    if (!has_value && !args_.empty()) {
      value = args_.front();
      args_.erase(args_.begin());
      has_value = true;
    }
    if (!has_value) {
      return std::unexpected(Failf("flag needs an argument: -" + name).error());
    }
    if (Status st = flag.set(value); !st) {
      return std::unexpected(
          Failf(fmt::format("invalid value {} for flag -{}: {}", Quote(value),
                            name, st.error().message()))
              .error());
    }
  }
  // This is reached only after the setter succeeded, so a rejected value doesn't mark the flag as
  // set.
  set_[name] = true;
  return true;
}

Status FlagSet::Parse(std::span<const std::string> args) {
  // The old remainder is replaced, while set_ and the target variables carry over from an earlier
  // Parse.
  args_.assign(args.begin(), args.end());
  for (;;) {
    Result<bool> more = ParseOne();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
  }
}

}  // namespace brevane::cli
