/*
 * Pins down how a scan run becomes a history record and then a status document. Plain inputs go
 * through tookH, runOutcome and typicalDuration. completeRun is checked on hand-made usage
 * figures, and recordRun and scansDoc work on a history in a temporary store directory. Most
 * expectations rest on one fixed instant, so ages and texts come out the same on each run;
 * recordRun is the exception, because it measures with the real clock.
 */
#include "status/scans.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "cli/clock.h"
#include "cli/json.h"
#include "history/file.h"
#include "scan/context.h"
#include "scan/supervise.h"
#include "store/root_key.h"
#include "store/test_index.h"

namespace brevane::status {
namespace {

using namespace std::chrono_literals;
using store::testing::TempDir;

// Runs from MakeRun start one hour before this instant, at 11:00, so a document made at kNow shows
// an age of 3600 s.
const cli::Time kNow = *cli::ParseRFC3339("2026-03-01T12:00:00Z");

// Start and DurationS are set independently, so a test can pick a duration of 5400 s though the
// run started only 3600 s before kNow. Optional figures such as the disk counters stay unset
// unless a test fills them in.
history::Run MakeRun(std::string mode, std::string level, double seconds,
                     std::int64_t entries, std::string outcome = "done") {
  history::Run r;
  r.Root = "/data";
  r.Mode = std::move(mode);
  r.StartedBy = "foreground";
  r.Throttle = std::move(level);
  r.Workers = 4;
  r.Start = kNow - 1h;
  r.DurationS = seconds;
  r.Entries = entries;
  r.Outcome = std::move(outcome);
  return r;
}

// Rounding happens in steps, first to whole seconds, then to minutes, and the unit is chosen after
// rounding. So 59.5 s becomes 60 s and prints as "1 min", 59 min 30 s becomes 60 min and prints as
// "1 h", and 1 h 29 min 40 s becomes 90 min. A zero minute part is dropped: 2 h 20 s gives "2 h".
TEST(ScansTest, TookH) {
  const struct {
    std::chrono::nanoseconds d;
    const char* want;
  } cases[] = {
      {0s, "0 s"},
      {59s, "59 s"},
      {59s + 499ms, "59 s"},
      {59s + 500ms, "1 min"},
      {60s, "1 min"},
      {89s + 500ms, "2 min"},  // 90 s, then 1.5 min rounds up
      {59min + 29s, "59 min"},
      {59min + 30s, "1 h"},
      {1h + 1min, "1 h 1 min"},
      {1h + 29min + 40s, "1 h 30 min"},
      {2h + 20s, "2 h"},
  };
  // The cases carry no names, so a failure prints the duration in nanoseconds to identify the row.
  for (const auto& c : cases) EXPECT_EQ(tookH(c.d), c.want) << c.d.count();
}

// The special errors are wrapped in context first, as a caller would do, so runOutcome has to
// recognise them through the wrapping. An error also outranks timed-out directories: cancelled
// with 2 of them stays "cancelled", while no error with 3 gives "timed_out".
TEST(ScansTest, Outcomes) {
  const Error other("open /x: permission denied");
  const Error deferred = errScanDeferred().Wrap("scan");
  const Error cancelled = scan::Canceled().Wrap("walk");
  const Error stalled =
      scan::StalledError{{"/data/slow"}, "no answer", std::nullopt}
          .AsError()
          .Wrap("scan");
  const struct {
    const Error* err;
    std::int64_t timed_out;
    const char* want;
  } cases[] = {
      {nullptr, 0, "done"},         {nullptr, 3, "timed_out"},
      {&deferred, 0, "deferred"},   {&cancelled, 0, "cancelled"},
      {&cancelled, 2, "cancelled"}, {&stalled, 0, "stalled"},
      {&other, 0, "error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runOutcome(c.err, c.timed_out), c.want) << c.want;
  }
}

TEST(ScansTest, CompleteRunTakesDifferencesAndCounters) {
  history::Run run = MakeRun("full", "25", 0, 0, "");
  // The figures are picked so that each difference is distinct: CPU 5.5 - 2 = 3.5 s, read 4096 -
  // 1000 = 3096, written 150 - 50 = 100, logical 270 - 70 = 200. Swapped counters would therefore
  // show up.
  bridge::Usage start{2s, 1000, 50, 70, true};
  bridge::Usage end{5s + 500ms, 4096, 150, 270, true};
  scan::Stats stats;
  stats.Dirs = 10;
  stats.Entries = 500;
  stats.TimedOut = 2;
  stats.Paced = 1500ms;
  stats.RefsPath = "/tmp/refs";
  // The end time is passed in, so the duration must come out as 90 s whatever MakeRun put there.
  completeRun(run, start, end, run.Start + 90s, &stats, nullptr);
  EXPECT_DOUBLE_EQ(run.DurationS, 90);
  EXPECT_DOUBLE_EQ(run.CPUS, 3.5);
  EXPECT_EQ(run.DiskReadBytes, 3096u);
  EXPECT_EQ(run.DiskWrittenBytes, 100u);
  EXPECT_EQ(run.LogicalWrittenBytes, 200u);
  EXPECT_EQ(run.Dirs, 10);
  EXPECT_EQ(run.Entries, 500);
  EXPECT_EQ(run.TimedOutDirs, 2);
  EXPECT_DOUBLE_EQ(run.PacedS, 1.5);
  EXPECT_EQ(run.RefsPath, "/tmp/refs");
  // No error was given; the two timed-out directories alone decide this outcome.
  EXPECT_EQ(run.Outcome, "timed_out");
  EXPECT_EQ(run.Error, "");

  // Write counters missing at the start: both stay absent.
  history::Run failed = MakeRun("full", "none", 0, 0, "");
  // Only the start lacks its counters while the end still has them. A difference needs both sides,
  // so absent is expected rather than the end's total or a zero.
  start.DiskOK = false;
  const Error err("bvx: write: no space left on device");
  completeRun(failed, start, end, failed.Start + 1s, nullptr, &err);
  EXPECT_FALSE(failed.DiskWrittenBytes);
  EXPECT_FALSE(failed.LogicalWrittenBytes);
  EXPECT_EQ(failed.Outcome, "error");
  EXPECT_EQ(failed.Error, "bvx: write: no space left on device");

  // A cancellation is not reported as a failure: the outcome tells it and the error text stays
  // empty, although an error was passed in.
  history::Run cancelled = MakeRun("full", "none", 0, 0, "");
  const Error stop = scan::Canceled();
  completeRun(cancelled, start, end, cancelled.Start, nullptr, &stop);
  EXPECT_EQ(cancelled.Outcome, "cancelled");
  EXPECT_EQ(cancelled.Error, "");
}

TEST(ScansTest, RecordRunAppendsEvenWithInvalidUTF8) {
  TempDir dir;
  history::Run run = MakeRun("full", "none", 0, 0, "");
  // The bytes ff and fe cannot occur in valid UTF-8, yet file names may contain them. The record
  // must still be written as JSON, and the root must read back byte for byte because it identifies
  // the history.
  run.Root = "/data/\xff\xfe";
  // recordRun takes the end from the real clock, so a start derived from kNow would give a
  // meaningless duration. Two seconds back makes the lower bound of 2 below hold however fast the
  // test runs.
  run.Start = cli::RealNow() - 2s;
  const Error err("scan root /data/\xff\xfe: input/output error");
  ASSERT_TRUE(recordRun(dir.path(), bridge::SelfUsage(), nullptr, &err, run));
  EXPECT_EQ(run.Outcome, "error");  // the completed run comes back
  EXPECT_GE(run.DurationS, 2);
  history::Runs got =
      history::Read(dir.path(), store::RootKey("/data/\xff\xfe"));
  ASSERT_TRUE(got.status);
  ASSERT_EQ(got.runs.size(), 1u);
  EXPECT_EQ(got.runs[0].Root, "/data/\xff\xfe") << "the root keeps its bytes";
  EXPECT_EQ(got.runs[0].Outcome, "error");
  // Unlike the root, the error is only text for people, so each bad byte is replaced by U+FFFD (ef
  // bf bd), two of them here.
  EXPECT_EQ(got.runs[0].Error,
            "scan root /data/\xef\xbf\xbd\xef\xbf\xbd: input/output error");

  const Error deferred = errScanDeferred();
  history::Run later = MakeRun("incremental", "10", 0, 0, "");
  // The same root gives the same key, so this run lands behind the first in one history; Read
  // returns them oldest first.
  later.Root = run.Root;
  ASSERT_TRUE(
      recordRun(dir.path(), bridge::SelfUsage(), nullptr, &deferred, later));
  got = history::Read(dir.path(), store::RootKey(run.Root));
  ASSERT_EQ(got.runs.size(), 2u);
  EXPECT_EQ(got.runs[1].Outcome, "deferred");
  // A deferred scan counts as a success of the command, so its error text is not kept.
  EXPECT_EQ(got.runs[1].Error, "");
}

TEST(ScansTest, TypicalDurationCountsEveryFinishedRun) {
  const std::vector<history::Run> runs = {
      MakeRun("full", "none", 0, 100),  // counts despite its zero duration
      MakeRun("full", "none", 30, 100),
      MakeRun("full", "none", 999, 100, "cancelled"),
  };
  // The finished runs last 0 s and 30 s. With an even count the median is the mean of the middle
  // two, 15 s; the cancelled 999 s run counts neither in the median nor in the number.
  auto [d, n] = typicalDuration(runs, "full");
  EXPECT_EQ(n, 2);
  EXPECT_EQ(d, 15s);
  EXPECT_EQ(typicalDuration(runs, "incremental"),
            std::make_pair(std::chrono::nanoseconds(0), 0));
}

TEST(ScansTest, EtaDoc) {
  EXPECT_TRUE(etaDoc(std::nullopt).is_null());
  history::ETAMap m;
  // One estimate is enough to show that the other four levels still appear, as null. 400 s is 6.67
  // minutes, hence "about 7 minutes".
  m["25"] = {400, "history", 1};
  const nlohmann::json doc = etaDoc(m);
  EXPECT_EQ(cli::DumpJSON(doc),
            R"({"10":null,"25":{"runs":1,"seconds":400,"source":"history",)"
            R"("text":"about 7 minutes"},"50":null,"75":null,"none":null})");
}

TEST(ScansTest, ScansDocFromAHistory) {
  TempDir dir;
  const std::string root = "/data";
  const std::string key = store::RootKey(root);
  // A run with timed-out directories still went through to its end, so it feeds the typical
  // duration and the estimates.
  history::Run timed_out = MakeRun("full", "25", 400, 1000000, "timed_out");
  timed_out.Bytes = 2048;
  timed_out.DiskWrittenBytes = 0;
  timed_out.LogicalWrittenBytes = 1024;
  timed_out.RowsPath = "/tmp/rows";
  ASSERT_TRUE(history::Append(dir.path(), key, timed_out));
  // Both runs have the same Start, so only the order of appending makes this one the later.
  history::Run cancelled = MakeRun("full", "none", 5, 10, "cancelled");
  cancelled.Error = "";
  ASSERT_TRUE(history::Append(dir.path(), key, cancelled));

  // The second root has no history and a name that is not valid UTF-8, which covers the null
  // members and the encoded name at once.
  const std::vector<std::string> roots = {root, "/nothing/\xff"};
  const std::vector<nlohmann::json> docs = scansDoc(dir.path(), roots, kNow);
  ASSERT_EQ(docs.size(), 2u);

  const nlohmann::json& d = docs[0];
  EXPECT_EQ(d["root"], "/data");
  // The cancelled run is the latest, but only the timed-out one counts.
  const nlohmann::json& last = d["last"]["full"];
  EXPECT_EQ(last["outcome"], "cancelled");
  // A figure that was never set shows as null, unlike a measured zero. Other members, such as
  // paced_s and rows_path below, are left out entirely when there is nothing to show.
  EXPECT_TRUE(last["disk_written_bytes"].is_null());
  EXPECT_TRUE(last["disk_written_bytes_h"].is_null());
  EXPECT_TRUE(last["error"].is_null());
  EXPECT_TRUE(last["full_reason"].is_null());
  EXPECT_FALSE(last.contains("paced_s"));
  EXPECT_FALSE(last.contains("rows_path"));
  EXPECT_TRUE(d["last"]["incremental"].is_null());
  EXPECT_EQ(d["typical"]["full"],
            nlohmann::json(
                {{"duration_s", 400.0}, {"duration_h", "7 min"}, {"runs", 1}}));
  EXPECT_TRUE(d["typical"]["incremental"].is_null());
  EXPECT_EQ(d["eta"]["full"]["25"]["source"], "history");
  // The only run at level "none" was cancelled, so its estimate is derived from the finished run
  // at "25" instead of being measured.
  EXPECT_EQ(d["eta"]["full"]["none"]["source"], "curve");
  EXPECT_EQ(d["eta"]["full"]["10"]["text"], "about 13 minutes");
  EXPECT_TRUE(d["eta"]["incremental"].is_null());

  // The document as written: keys in byte order.
  const std::string text = cli::DumpJSON(d["last"]["full"]);
  // 43 is the length of the expected prefix; change both together.
  EXPECT_EQ(text.substr(0, 43),
            R"({"bytes":0,"bytes_h":"0 B","cpu_s":0,"dirs")");

  const nlohmann::json& none = docs[1];
  // Such a name cannot be a JSON string, so its raw bytes are given in base64 inside an object.
  EXPECT_EQ(none["root"], nlohmann::json({{"b64", "L25vdGhpbmcv/w=="}}));
  EXPECT_TRUE(none["last"]["full"].is_null());
  EXPECT_TRUE(none["typical"]["full"].is_null());
  EXPECT_TRUE(none["eta"]["full"].is_null());
}

TEST(ScansTest, RunDocFields) {
  history::Run run = MakeRun("full", "25", 5400, 1000, "timed_out");
  run.Bytes = 1536;
  run.DiskReadBytes = 2048;
  run.DiskWrittenBytes = 0;
  run.LogicalWrittenBytes = 1024;
  run.FullReason = "no previous index of the root";
  run.RefsPath = "/tmp/refs";
  const nlohmann::json doc = runDoc(kNow, run);
  EXPECT_EQ(doc["duration_h"], "1 h 30 min");
  EXPECT_EQ(doc["start"], "2026-03-01T11:00:00Z");
  EXPECT_EQ(doc["start_age_s"], 3600);
  EXPECT_EQ(doc["bytes_h"], "1.5 KiB");
  EXPECT_EQ(doc["disk_read_bytes_h"], "2.0 KiB");
  EXPECT_EQ(doc["disk_written_bytes"], 0);  // a known zero
  EXPECT_EQ(doc["disk_written_bytes_h"], "0 B");
  EXPECT_EQ(doc["logical_written_bytes_h"], "1.0 KiB");
  EXPECT_EQ(doc["full_reason"], "no previous index of the root");
  EXPECT_EQ(doc["refs_path"], "/tmp/refs");
  EXPECT_FALSE(doc.contains("rows_path"));
  // Fixes the number of members, refs_path included and rows_path not. A member added to runDoc
  // must be counted here too.
  EXPECT_EQ(doc.size(), 25u);
}

TEST(ScansTest, StartAgeFollowsTheFakeClock) {
  ::setenv("BREVANE_FAKE_NOW", "2026-03-01T13:00:00Z", 1);
  // The variable is read here and unset right after, so the fake time cannot leak into later
  // tests. From 11:00 to 13:00 is 7200 s.
  const cli::Time now = cli::clockNow();
  ::unsetenv("BREVANE_FAKE_NOW");
  const nlohmann::json doc =
      runDoc(now, MakeRun("full", "none", 1, 1));  // started 11:00
  EXPECT_EQ(doc["start_age_s"], 7200);
}

}  // namespace
}  // namespace brevane::status
