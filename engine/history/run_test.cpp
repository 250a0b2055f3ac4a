/*
 * Checks the line format of a run in both directions: what EncodeRun writes, what DecodeRun takes
 * back and what it refuses. FullRun supplies a run with all fields set, used for the round trip
 * and the key order, while nearly empty runs show which keys are left out. Some expected lines are
 * spelled out in full, so a change to a key name, the key order or the escaping fails here.
 */
#include "history/run.h"

#include <gtest/gtest.h>

#include "cli/time.h"

namespace brevane::history {
namespace {

// All fields are set, so the optional keys appear too. A field added to Run belongs here as well,
// or the round trip does not cover it.
history::Run FullRun() {
  history::Run r;
  r.Root = "/Users/a <&> b";
  r.Mode = "incremental";
  r.StartedBy = "scheduled";
  r.Throttle = "25";
  r.Workers = 2;
  // Nine fraction digits show that nanoseconds survive. The line is written with the local offset,
  // so its text may differ from this one while the instant stays the same.
  r.Start = *cli::ParseRFC3339("2026-03-01T12:00:00.123456789+01:00");
  // This and the other fractions here are exact in binary, so rounding plays no part in the
  // comparison.
  r.DurationS = 12.5;
  r.Dirs = 10;
  r.Entries = 1000;
  // Needs more than 32 bits.
  r.Bytes = 1ull << 40;
  r.CPUS = 3.25;
  r.DiskReadBytes = 4096;
  r.Load1 = 1.5;
  r.PacedS = 0.75;
  r.Outcome = "timed_out";
  r.FullReason = "no previous index of the root";
  r.TimedOutDirs = 3;
  r.Error = "boom";
  r.DiskWrittenBytes = 0;  // a known zero stays in the line
  r.LogicalWrittenBytes = 77;
  r.RefsPath = "/tmp/refs";
  r.RowsPath = "/tmp/rows";
  return r;
}

// Run has no operator==, so the encoded lines stand in for the fields. Start is also compared as a
// time value.
void ExpectSameRun(const history::Run& a, const history::Run& b) {
  EXPECT_EQ(EncodeRun(a), EncodeRun(b));
  EXPECT_EQ(a.Start, b.Start);
}

TEST(RunTest, RoundTripKeepsEveryField) {
  const history::Run r = FullRun();
  const std::string line = EncodeRun(r);
  // A newline inside the text would split the run in two, since the history file holds one run per
  // line.
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_NE(line.find(R"("root":"/Users/a \u003c\u0026\u003e b")"),
            std::string::npos)
      << line;
  auto back = DecodeRun(line);
  ASSERT_TRUE(back) << back.error().message();
  ExpectSameRun(r, *back);
  // Tells a known 0 from an absent value, which a comparison with value_or(0) would not.
  EXPECT_EQ(back->DiskWrittenBytes, std::optional<std::uint64_t>(0));
}

TEST(RunTest, KeysInFieldOrderOptionalOnesLeftOut) {
  history::Run r;
  r.Mode = "full";
  r.Outcome = "done";
  const std::string line = EncodeRun(r);
  // The text depends on the time zone of the machine, so it is made with the same calls that
  // RunJSON uses.
  const std::string start =
      cli::FormatRFC3339Nano(cli::Time{}, cli::LocalOffset(cli::Time{}));
  EXPECT_EQ(line,
            R"({"root":"","mode":"full","started_by":"","throttle":"",)"
            R"("workers":0,"start":")" +
                start +
                R"(","duration_s":0,"dirs":0,"entries":0,"bytes":0,)"
                R"("cpu_s":0,"disk_read_bytes":0,"load_1m":0,"paced_s":0,)"
                R"("outcome":"done","timed_out_dirs":0})");
  auto back = DecodeRun(line);
  ASSERT_TRUE(back);
  // The keys were left out of the line, so these must come back empty and not as 0.
  EXPECT_FALSE(back->DiskWrittenBytes);
  EXPECT_FALSE(back->LogicalWrittenBytes);
}

TEST(RunTest, FullKeyOrder) {
  const nlohmann::ordered_json obj = RunJSON(FullRun());
  std::vector<std::string> keys;
  // Iterating an ordered_json follows insertion order; a plain nlohmann::json would sort the keys
  // and hide a wrong order.
  for (const auto& [k, v] : obj.items()) keys.push_back(k);
  const std::vector<std::string> want = {"root",
                                         "mode",
                                         "started_by",
                                         "throttle",
                                         "workers",
                                         "start",
                                         "duration_s",
                                         "dirs",
                                         "entries",
                                         "bytes",
                                         "cpu_s",
                                         "disk_read_bytes",
                                         "load_1m",
                                         "paced_s",
                                         "outcome",
                                         "full_reason",
                                         "timed_out_dirs",
                                         "error",
                                         "disk_written_bytes",
                                         "logical_written_bytes",
                                         "refs_path",
                                         "rows_path"};
  EXPECT_EQ(keys, want);
}

TEST(RunTest, InvalidUTF8TextsNeverThrow) {
  history::Run r = FullRun();
  // The bytes 0xff and 0xfe never occur in UTF-8, so this root has to take the b64 form.
  r.Root = "/data/\xff\xfe-name";
  // 0xc3 opens a two-byte sequence, but a colon follows instead of the second byte.
  r.Error = "open /data/\xc3: permission denied";
  std::string line;
  // By default nlohmann throws when it dumps a string that is not valid UTF-8.
  ASSERT_NO_THROW(line = EncodeRun(r));
  EXPECT_NE(line.find(R"("root":{"b64":"L2RhdGEv//4tbmFtZQ=="})"),
            std::string::npos)
      << line;
  auto back = DecodeRun(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Root, r.Root) << "the root keeps its bytes";
  // Unlike the root, this text does not keep its bytes: the stray 0xc3 comes back as U+FFFD, whose
  // UTF-8 form is the three bytes here.
  EXPECT_EQ(back->Error, "open /data/\xef\xbf\xbd: permission denied");
}

// The first four lines are not a JSON object, though two of them are valid JSON. Then come values
// of the wrong kind or range, such as a workers count too big for an int, and broken roots. The
// last line lacks its closing brace, as a line cut short would.
TEST(RunTest, BadLinesFail) {
  const char* bad[] = {
      "",
      "not json",
      "[1,2]",
      "null",
      R"({"workers":"four"})",
      R"({"entries":1.5})",
      R"({"bytes":-1})",
      R"({"workers":99999999999})",
      R"({"start":"yesterday"})",
      R"({"disk_written_bytes":"x"})",
      "{\"root\":\"\xff\"}",
      R"({"root":5})",
      R"({"root":{"b64":"%%%%"}})",
      R"({"root":{"b64":"L2E=","x":1}})",
      R"({"mode":"full")",
  };
  for (const char* line : bad) {
    EXPECT_FALSE(DecodeRun(line)) << line;
  }
  // Unknown keys are ignored; integers are fine where floats are expected.
  auto ok = DecodeRun(R"({"mode":"full","duration_s":400,"extra":[1]})");
  ASSERT_TRUE(ok);
  // The integer 400 is converted to the double that the field holds.
  EXPECT_EQ(ok->DurationS, 400);
}

// The table has the six outcomes named in run.h; only the first two count as finished.
TEST(RunTest, Finished) {
  const struct {
    const char* outcome;
    bool finished;
  } cases[] = {{"done", true},     {"timed_out", true}, {"cancelled", false},
               {"stalled", false}, {"deferred", false}, {"error", false}};
  for (const auto& c : cases) {
    history::Run r;
    r.Outcome = c.outcome;
    EXPECT_EQ(r.Finished(), c.finished) << c.outcome;
  }
}

}  // namespace
}  // namespace brevane::history
