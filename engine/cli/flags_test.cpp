/*
 * Tests flag parsing through Command, a fixture that declares flags of several types and sends
 * their output to a memory stream instead of standard error. Each test feeds it an argument list
 * and then checks the bound variables, the remaining arguments, and the error or printed text. The
 * last tests cover parseInterspersed, which accepts flags on either side of positional arguments.
 */
#include "cli/flags.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace brevane::cli {
namespace {

using std::chrono::nanoseconds;
using Args = std::vector<std::string>;

// Captures what a flag set writes to its output.
class Captured {
 public:
  // The stream keeps the addresses of buf_ and len_ and updates them on a flush or close, so the
  // object must not be copied or moved while the file is open.
  Captured() { file_ = open_memstream(&buf_, &len_); }
  ~Captured() {
    // Closing comes first because the stream still uses the buffer; afterwards the buffer belongs
    // to the caller and must be freed.
    std::fclose(file_);
    std::free(buf_);
  }
  std::FILE* file() { return file_; }
  std::string text() {
    // Without the flush, buf_ and len_ may not yet reflect what was written.
    std::fflush(file_);
    return std::string(buf_, len_);
  }

 private:
  char* buf_ = nullptr;
  std::size_t len_ = 0;
  std::FILE* file_;
};

// A flag set with one flag of every type, as a command would declare them.
struct Command {
  // The flags store pointers to the members below. All members are constructed before this body
  // runs, so the addresses and the defaults written through them are valid. Copying a Command
  // would leave the copy's flags bound to the original.
  Command() : flags("index list") {
    flags.SetOutput(out.file());
    flags.Bool(&json, "json", false, "print JSON");
    flags.String(&root, "root", "", "only indexes of this `path`");
    flags.String(&format, "format", "text", "output format");
    flags.Int(&depth, "depth", 2, "levels to show");
    flags.Int64(&delta, "delta", 0, "signed change");
    flags.Uint64(&min, "min", 0, "smallest size in bytes");
    flags.Double(&hours, "hours", 1.5, "hours between scans");
    flags.Duration(&max_age, "max-age", std::chrono::hours(24),
                   "fail when the index is older");
  }
  Captured out;
  FlagSet flags;
  // The plain members have no initial value of their own; the flag definitions in the constructor
  // give them their defaults.
  bool json;
  std::string root, format;
  int depth;
  std::int64_t delta;
  std::uint64_t min;
  double hours;
  nanoseconds max_age;
};

TEST(FlagSet, DefaultsHoldWithoutArguments) {
  Command c;
  ASSERT_TRUE(c.flags.Parse(Args{}));
  EXPECT_FALSE(c.json);
  EXPECT_EQ(c.format, "text");
  EXPECT_EQ(c.depth, 2);
  EXPECT_EQ(c.hours, 1.5);
  EXPECT_EQ(c.max_age, std::chrono::hours(24));
  EXPECT_FALSE(c.flags.WasSet("depth"));
  EXPECT_TRUE(c.flags.Args().empty());
}

TEST(FlagSet, ValueSyntaxes) {
  Command c;
  // The list mixes one and two dashes, and values after '=' with values in the next argument. "-3"
  // is taken as the value of --depth although it starts with a dash. "-0x10" reads as -16 and
  // "1_000" as 1000, so prefixes and digit separators are accepted.
  Args args = {"--json",       "-root=/Users/a b",
               "--depth",      "-3",
               "-delta=-0x10", "--min",
               "1_000",        "--hours=2e-1",
               "-max-age",     "1h30m",
               "rest",         "--json=false"};
  ASSERT_TRUE(c.flags.Parse(args));
  EXPECT_TRUE(c.json);
  EXPECT_EQ(c.root, "/Users/a b");
  EXPECT_EQ(c.depth, -3);
  EXPECT_EQ(c.delta, -16);
  EXPECT_EQ(c.min, 1000u);
  EXPECT_DOUBLE_EQ(c.hours, 0.2);
  EXPECT_EQ(c.max_age, std::chrono::minutes(90));
  EXPECT_TRUE(c.flags.WasSet("max-age"));
  EXPECT_FALSE(c.flags.WasSet("format"));
  // Parsing stopped at the first positional argument.
  EXPECT_EQ(Args(c.flags.Args().begin(), c.flags.Args().end()),
            (Args{"rest", "--json=false"}));
  EXPECT_EQ(c.out.text(), "");
}

TEST(FlagSet, BooleansTakeValuesOnlyAfterEquals) {
  Command c;
  // The word "false" is not consumed, so json is true and the word is left as the first positional
  // argument.
  ASSERT_TRUE(c.flags.Parse(Args{"--json", "false"}));
  EXPECT_TRUE(c.json);
  EXPECT_EQ(c.flags.Args().front(), "false");
  for (const char* off : {"--json=false", "--json=0", "-json=F"}) {
    // The leading --json sets the variable to true in each round, so a false result must come from
    // the second argument and not from the round before.
    ASSERT_TRUE(c.flags.Parse(Args{"--json", off}));
    EXPECT_FALSE(c.json) << off;
  }
}

TEST(FlagSet, StopsAtDoubleDashAndLoneDash) {
  Command c;
  // The "--" itself is removed, and what follows is kept unread even though it looks like a flag.
  ASSERT_TRUE(c.flags.Parse(Args{"--json", "--", "--depth", "1"}));
  EXPECT_EQ(Args(c.flags.Args().begin(), c.flags.Args().end()),
            (Args{"--depth", "1"}));
  // A lone "-" is not removed, so both arguments remain. The second Parse also shows that the
  // earlier remainder is replaced rather than extended.
  ASSERT_TRUE(c.flags.Parse(Args{"-", "--json"}));
  EXPECT_EQ(c.flags.Args().size(), 2u);
}

TEST(FlagSet, ErrorsPrintMessageAndUsage) {
  struct Case {
    Args args;
    std::string message;
  };
  // Messages name the flag with one dash however it was typed. They cover a missing value, text
  // that is no number, numbers beyond the type's range, and a duration error whose own text is
  // carried inside the flag message.
  const Case cases[] = {
      {{"--nope"}, "flag provided but not defined: -nope"},
      {{"--depth"}, "flag needs an argument: -depth"},
      {{"--depth", "x"}, "invalid value \"x\" for flag -depth: parse error"},
      {{"--depth=99999999999"},
       "invalid value \"99999999999\" for flag -depth: value out of range"},
      {{"--min=-1"}, "invalid value \"-1\" for flag -min: parse error"},
      {{"--hours=1e999"},
       "invalid value \"1e999\" for flag -hours: value out of range"},
      {{"--json=maybe"},
       "invalid boolean value \"maybe\" for -json: parse error"},
      {{"--max-age=1d"},
       "invalid value \"1d\" for flag -max-age: unknown unit \"d\" in "
       "duration \"1d\""},
      {{"---json"}, "bad flag syntax: ---json"},
      {{"-=x"}, "bad flag syntax: -=x"},
  };
  for (const Case& k : cases) {
    // Each case needs a new Command, since the captured output and the parsed values would
    // otherwise add up across cases.
    Command c;
    Status st = c.flags.Parse(k.args);
    ASSERT_FALSE(st) << k.message;
    EXPECT_EQ(st.error().message(), k.message);
    std::string out = c.out.text();
    EXPECT_TRUE(out.starts_with(k.message + "\nUsage of index list:\n")) << out;
    EXPECT_NE(out.find("fail when the index is older (default 24h0m0s)"),
              std::string::npos);
  }
}

TEST(FlagSet, UsageListsEveryFlagWithDescriptionAndDefault) {
  Command c;
  // Entries are sorted by name, not in the order of declaration. Zero, false and empty defaults
  // are left out, only the text default is quoted, and "path" replaces the type name because of
  // its backquotes.
  EXPECT_EQ(c.flags.Defaults(),
            "  -delta int\n"
            "    \tsigned change\n"
            "  -depth int\n"
            "    \tlevels to show (default 2)\n"
            "  -format string\n"
            "    \toutput format (default \"text\")\n"
            "  -hours float\n"
            "    \thours between scans (default 1.5)\n"
            "  -json\n"
            "    \tprint JSON\n"
            "  -max-age duration\n"
            "    \tfail when the index is older (default 24h0m0s)\n"
            "  -min uint\n"
            "    \tsmallest size in bytes\n"
            "  -root path\n"
            "    \tonly indexes of this path\n");
}

TEST(FlagSet, HelpIsRecognisable) {
  for (const char* help : {"-h", "--help", "-help"}) {
    Command c;
    Status st = c.flags.Parse(Args{help});
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().Is(HelpRequested()));
    // The output starts with the usage itself, so a help request prints no error message, unlike
    // an undefined flag.
    EXPECT_TRUE(c.out.text().starts_with("Usage of index list:\n  -delta"));
  }
  Command c;
  Status st = c.flags.Parse(Args{"--nope"});
  ASSERT_FALSE(st);
  EXPECT_FALSE(st.error().Is(HelpRequested()));
}

TEST(FlagSet, CustomUsage) {
  Command c;
  // The printer asks the flag set for its output, so its text lands in the same capture, after the
  // error message.
  c.flags.SetUsage([&] {
    std::fputs("usage: brevane index list [--json]\n", c.flags.output());
  });
  ASSERT_FALSE(c.flags.Parse(Args{"-x"}));
  EXPECT_EQ(c.out.text(),
            "flag provided but not defined: -x\n"
            "usage: brevane index list [--json]\n");
}

TEST(ParseInterspersed, FlagsAroundPositionals) {
  struct Case {
    Args args;
    Args positional;
    bool json;
    int depth;
  };
  // After "--", "--json" is positional and json stays false. A lone "-" is positional too but
  // doesn't end the flags, so the "--json" behind it still takes effect; plain Parse would stop
  // there.
  const Case cases[] = {
      {{"/a", "--json", "/b", "--depth", "5"}, {"/a", "/b"}, true, 5},
      {{"--depth=1", "/a"}, {"/a"}, false, 1},
      {{"/a", "--", "--json", "/b"}, {"/a", "--json", "/b"}, false, 2},
      {{"--json", "--", "-"}, {"-"}, true, 2},
      {{}, {}, false, 2},
      {{"-", "--json"}, {"-"}, true, 2},
  };
  for (const Case& k : cases) {
    Command c;
    ASSERT_TRUE(parseInterspersed(c.flags, k.args));
    EXPECT_EQ(Args(c.flags.Args().begin(), c.flags.Args().end()), k.positional);
    EXPECT_EQ(c.json, k.json);
    EXPECT_EQ(c.depth, k.depth);
  }
}

TEST(ParseInterspersed, ReturnsTheFirstError) {
  Command c;
  // Parsing must get past the positional "/a" to find "--bad", and the second unknown flag must
  // not replace the first error.
  Status st = parseInterspersed(c.flags, Args{"/a", "--bad", "--worse"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "flag provided but not defined: -bad");
}

}  // namespace
}  // namespace brevane::cli
