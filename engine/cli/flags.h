// Flag sets: each command declares its flags (with a type, a default and a
// description) and parses its own arguments.
//
//   bool json = false;
//   std::string root;
//   cli::FlagSet flags("index list");
//   flags.Bool(&json, "json", false, "print JSON");
//   flags.String(&root, "root", "", "only indexes of this `path`");
//   if (Status s = flags.Parse(args); !s) return Error::Exit(2, s.error());
//   for (const std::string& arg : flags.Args()) ...
//
// Syntax: a flag has one or two dashes (-json, --json); its value follows
// after '=' or as the next argument (--max-age=24h, --max-age 24h); a
// boolean flag needs none (--json) and takes an explicit one only after
// '=' (--json=false). Parsing stops before the first argument that is not
// a flag (a lone "-" is not one) and after "--"; Args() holds the rest.
//
// On an undefined flag, a missing or bad value or bad syntax, Parse writes
// the message and the usage (a summary of every flag with its description
// and non-zero default) to the output (standard error) and returns the
// error; the command picks the exit status. -h and --help, unless defined,
// print the usage and return HelpRequested().
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace brevane::cli {

// The error of -h/--help; test with err.Is(HelpRequested()).
const Error& HelpRequested();

class FlagSet {
 public:
  explicit FlagSet(std::string name);

  // Each call defines a flag, stores the default in *target and writes the
  // parsed value there. A word in `backquotes` in the description names the
  // value in the usage ("-root path"). Defining a name twice is a broken
  // contract and aborts.
  void Bool(bool* target, std::string name, bool def, std::string usage);
  void String(std::string* target, std::string name, std::string def,
              std::string usage);
  void Int(int* target, std::string name, int def, std::string usage);
  void Int64(std::int64_t* target, std::string name, std::int64_t def,
             std::string usage);
  void Uint64(std::uint64_t* target, std::string name, std::uint64_t def,
              std::string usage);
  void Double(double* target, std::string name, double def, std::string usage);
  void Duration(std::chrono::nanoseconds* target, std::string name,
                std::chrono::nanoseconds def, std::string usage);
  // A repeatable text flag: every occurrence appends its value (never
  // fails). The default is the empty list.
  void Strings(std::vector<std::string>* target, std::string name,
               std::string usage);

  // Parses the arguments (the command word already removed). May be called
  // again; flags set earlier stay set.
  Status Parse(std::span<const std::string> args);

  // The arguments left after parsing stopped.
  std::span<const std::string> Args() const { return args_; }
  // True when the flag was given on the command line.
  bool WasSet(std::string_view name) const;
  const std::string& name() const { return name_; }

  // Where messages and the usage go (default: standard error).
  void SetOutput(std::FILE* out) { out_ = out; }
  std::FILE* output() const { return out_; }
  // Replaces the usage printer (default: "Usage of <name>:" and Defaults()).
  void SetUsage(std::function<void()> usage) { usage_ = std::move(usage); }
  // One entry per flag, sorted by name, in the conventional layout:
  //   "  -max-age duration\n    \tmaximum age (default 24h0m0s)\n"
  std::string Defaults() const;

 private:
  struct Flag {
    std::string name;
    std::string usage;
    std::string type_name;  // empty for booleans
    std::string default_text;
    bool is_bool = false;
    bool default_is_zero = false;
    bool quote_default = false;
    std::function<Status(std::string_view)> set;
  };

  void Define(Flag flag);
  void PrintUsage() const;
  Status Failf(std::string message) const;
  // One step of the parse: true while flags are being consumed.
  Result<bool> ParseOne();

  std::string name_;
  std::map<std::string, Flag, std::less<>> flags_;
  std::map<std::string, bool, std::less<>> set_;
  std::vector<std::string> args_;
  std::FILE* out_ = stderr;
  std::function<void()> usage_;
};

// Parses flags that stand before, between and after positional arguments
// (everything after "--" is positional). Afterwards Args() holds the
// positional arguments in order. Returns the first parse error.
Status parseInterspersed(FlagSet& flags, std::span<const std::string> args);

}  // namespace brevane::cli
