/*
 * Pins down what a scan reports about its progress, from the estimate behind an event to the bytes
 * a sink writes. The state tests build a progress object over a temporary store, feed it walk
 * reports and check the event that comes back. Start and report times are passed in as offsets
 * from one fixed instant, and the volume probe is injected, so results depend neither on the clock
 * nor on the machine's disks. Reports build on earlier ones, so their order within a test matters.
 * The line and sink tests fill in events by hand and need no store.
 */
#include "scanrun/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "bvx/writer.h"
#include "cli/json.h"
#include "store/store.h"
#include "store/test_index.h"

namespace brevane::scanrun {
namespace {

using namespace std::chrono_literals;
using store::testing::TempDir;

const cli::Time kStart = *cli::ParseRFC3339("2026-03-01T12:00:00Z");

// A probe for a root that is not a volume's mount point.
Result<VolumeInodes> NotAVolume(const std::string&) {
  // The tests scan /data, so a mount point of "/" rules out the inode estimate although the
  // figures would give 600 used inodes.
  return VolumeInodes{"/", 1000, 400};
}

// Saves an index of root in the store with the given statistics document.
void SaveIndex(const std::string& base, const std::string& root,
               const std::string& stats) {
  // The index is dated one hour before kStart, both in its store path and in its metadata, so it
  // counts as an earlier scan of the root.
  store::Store st{base};
  auto path = st.NewPath(root, kStart - 1h, {});
  ASSERT_TRUE(path) << path.error().message();
  bvx::Meta meta;
  meta.Root = root;
  meta.Created = (kStart - 1h).time_since_epoch().count();
  auto w = bvx::Writer::Create(*path, meta);
  ASSERT_TRUE(w) << w.error().message();
  // A single folder is written, so the totals of 1000 and 300 expected later can only come from
  // the statistics document.
  bvx::Dir d;
  d.Name = bvx::Bytes(reinterpret_cast<const std::uint8_t*>(root.data()),
                      root.size());
  ASSERT_TRUE(w->Add(d));
  w->SetStats(stats);
  ASSERT_TRUE(w->Close());
}

TEST(ScanProgressTest, FirstScanLineHasExactKeysAndWaits) {
  TempDir dir;
  auto p = newScanProgress(dir.path() + "/index", "/data", kStart, NotAVolume);
  const progressEvent ev =
      p->event(10, 100, 4096, 0, "/data/a", kPhaseScanning, kStart + 1s);
  EXPECT_EQ(cli::DumpJSON(ev.json()),
            R"({"event":"progress","dirs":10,"entries":100,"bytes":4096,)"
            R"("bytes_h":"4.0 KiB","dirs_done":10,"entries_done":100,)"
            R"("estimated_total":null,"estimated_total_source":"",)"
            R"("eta_seconds":null,"eta_h":"estimating…","rate":null,)"
            R"("stalled":false,"elapsed_s":1,"current_path":"/data/a",)"
            R"("phase":"scanning","mode":"full"})");
  // The folder count stands still for more than ten seconds.
  const progressEvent late =
      p->event(10, 120, 4096, 0, std::nullopt, kPhaseScanning, kStart + 12s);
  // The count stays at 10 from second 1 to second 12, which is 11 seconds. Entries grew from 100
  // to 120 meanwhile, so new entries alone do not end a stall.
  EXPECT_TRUE(late.Stalled);
  EXPECT_EQ(late.ETAH, "taking longer than usual");
  EXPECT_EQ(late.CurrentPath, "/data/a");  // the last reported folder
  // Its ten-second window holds no earlier sample to measure a rate.
  EXPECT_FALSE(late.Rate);
}

TEST(ScanProgressTest, WireAddsTheRootAndSortsKeys) {
  progressEvent ev;
  ev.CurrentPath = nlohmann::json{{"b64", "/w=="}};
  ev.Phase = "scanning";
  ev.Mode = "full";
  // The byte 0xff is not valid UTF-8, so the root travels as base64: "L2RhdGEv" is "/data/" and
  // "/w==" is the last byte.
  const nlohmann::json wire = ev.wire("/data/\xff");
  EXPECT_EQ(wire.size(), 18u);
  EXPECT_EQ(wire["event"], "progress");
  EXPECT_EQ(wire["root"], nlohmann::json({{"b64", "L2RhdGEv/w=="}}));
  const std::string text = cli::DumpJSON(wire);
  // In field order "event" would come first; a text that opens with "bytes" shows the sorted keys.
  EXPECT_EQ(text.substr(0, 54),
            R"({"bytes":0,"bytes_h":"","current_path":{"b64":"/w=="},)");
}

TEST(ScanProgressTest, PreviousScanGivesTheEstimate) {
  TempDir dir;
  const std::string base = dir.path() + "/index";
  // Elapsed is in nanoseconds: 1000 folders in 600 seconds.
  SaveIndex(base, "/data", R"({"scan":{"Dirs":1000,"Elapsed":600000000000}})");
  // The probe is an empty function, and calling it would throw. The test therefore also requires
  // that a usable previous scan settles the estimate without asking the volume.
  auto p = newScanProgress(base, "/data", kStart, nullptr);
  progressEvent ev;
  // Steady progress of 10 folders a second, from 200 folders at 100 s to 500 at 130 s.
  for (int t = 0; t <= 30; ++t) {
    ev = p->event(200 + 10 * t, 1000, 0, 0, "/data/x", kPhaseScanning,
                  kStart + 100s + std::chrono::seconds(t));
  }
  EXPECT_EQ(ev.TotalSource, "previous_scan");
  EXPECT_EQ(ev.EstimatedTotal, 1000);
  ASSERT_TRUE(ev.ETASeconds);
  // With 500 folders left, the current rate alone would give 50 s and the previous scan's average
  // pace 300 s; the expected value lies between them. 165 s is 2.75 minutes, worded as "about 3
  // minutes".
  EXPECT_DOUBLE_EQ(*ev.ETASeconds, 165);
  EXPECT_EQ(ev.ETAH, "about 3 minutes");
  EXPECT_EQ(ev.line(200),
            "Scanning: 500 of ~1,000 folders, 0 B; about 3 minutes left  "
            "/data/x");
}

TEST(ScanProgressTest, FallbacksForTheExpectedTotal) {
  // The sources in order of preference: a folder count without a duration still serves as the
  // total, while statistics that cannot be parsed count as no previous index and leave the choice
  // to the volume.
  const struct {
    const char* name;
    const char* stats;  // nullptr: no previous index
    std::string mount;  // the probe's mount point
    const char* source;
    std::optional<std::int64_t> total;
  } cases[] = {
      {"previous index without elapsed", R"({"scan":{"Dirs":300}})", "/",
       "previous_index", 300},
      {"unparsable statistics", "{not json", "/data", "used_inodes", 60},
      {"whole volume", nullptr, "/data", "used_inodes", 60},
      {"not a whole volume", nullptr, "/", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string base = dir.path() + "/index";
    if (c.stats != nullptr) SaveIndex(base, "/data", c.stats);
    const std::string mount = c.mount;
    auto probe = [mount](const std::string&) -> Result<VolumeInodes> {
      return VolumeInodes{mount, 1000, 400};  // 600 used
    };
    auto p = newScanProgress(base, "/data", kStart, probe);
    // 10 folders per 100 entries: 600 used inodes suggest 60 folders.
    const progressEvent ev =
        p->event(10, 100, 0, 0, std::nullopt, kPhaseScanning, kStart + 1s);
    EXPECT_EQ(ev.TotalSource, c.source);
    EXPECT_EQ(ev.EstimatedTotal, c.total);
    EXPECT_TRUE(ev.CurrentPath.is_null());
  }
}

TEST(ScanProgressTest, ProbeErrorsAreIgnored) {
  TempDir dir;
  auto p = newScanProgress(
      dir.path() + "/index", "/data", kStart,
      [](const std::string&) -> Result<VolumeInodes> { return Fail("nope"); });
  // The report comes at the start instant itself, so no time has passed yet.
  const progressEvent ev =
      p->event(1, 1, 0, 0, std::nullopt, kPhaseScanning, kStart);
  EXPECT_EQ(ev.TotalSource, "");
}

TEST(ScanProgressTest, WritingIndexEventAndModes) {
  TempDir dir;
  auto p = newScanProgress(dir.path() + "/index", "/data", kStart, NotAVolume);
  p->setMode("incremental");
  p->event(5, 50, 0, 0, "/data/last", kPhaseScanning, kStart + 1s);
  // The folder count has stood still for 29 seconds, which would be a stall while scanning; in
  // this phase it is not, and no time left is given.
  const progressEvent w =
      p->event(5, 50, 0, 0, std::nullopt, kPhaseWritingIndex, kStart + 30s);
  EXPECT_EQ(w.Phase, "writing index");
  EXPECT_EQ(w.Mode, "incremental");
  EXPECT_EQ(w.CurrentPath, "/data/last");
  EXPECT_FALSE(w.Stalled);
  EXPECT_FALSE(w.ETASeconds);
  EXPECT_EQ(w.ETAH, "saving the index");

  // The fallback restarts the clock at 40 s, so the report at 42 s has 2 s elapsed. It also
  // forgets the last folder, which is why a report without a path now yields null.
  p->fallback(kStart + 40s);
  const progressEvent f =
      p->event(1, 2, 0, 0, std::nullopt, kPhaseScanning, kStart + 42s);
  EXPECT_EQ(f.Mode, "full");
  EXPECT_DOUBLE_EQ(f.ElapsedS, 2);
  EXPECT_TRUE(f.CurrentPath.is_null());
  EXPECT_FALSE(f.Stalled);
}

TEST(ScanProgressTest, InvalidPathIsEncoded) {
  TempDir dir;
  auto p = newScanProgress(dir.path() + "/index", "/data", kStart, NotAVolume);
  const progressEvent ev =
      p->event(1, 1, 0, 0, "/data/\xff", kPhaseScanning, kStart);
  ASSERT_TRUE(ev.CurrentPath.is_object());
  // By default nlohmann's dump throws on a string that is not valid UTF-8, so the raw path must
  // not reach the document.
  EXPECT_NO_THROW(cli::DumpJSON(ev.json()));
  // Not a plain string: the live line leaves it out.
  EXPECT_EQ(ev.line(200), "Scanning: 1 folders, 0 B; estimating…");
}

// Leaves the total and the seconds left unset, so the line shows neither "of ~" nor "left".
progressEvent LineEvent(std::string path) {
  progressEvent ev;
  ev.DirsDone = 1234;
  ev.BytesH = "1.0 MiB";
  ev.ETAH = "estimating…";
  ev.CurrentPath = std::move(path);
  return ev;
}

TEST(ProgressLineTest, WidthsAndShortening) {
  // The status text is 45 code points.
  const std::string status = "Scanning: 1,234 folders, 1.0 MiB; estimating…";
  // The line may fill width - 1 columns. At width 60 that leaves 60 - 1 - 45 - 2 = 12 for the path
  // after two spaces, and with less than that even a short path is dropped. Shortening to 12 keeps
  // 5 code points, the ellipsis and 6 more, the longer part at the end. The accented path shows
  // that code points are counted, not bytes.
  const struct {
    int width;
    std::string path;
    std::string want;
  } cases[] = {
      {0, "/p", ""},
      {1, "/p", ""},
      {2, "/p", "S"},
      {40, "/p", "Scanning: 1,234 folders, 1.0 MiB; estim"},  // 39 columns
      {59, "/a/b", status},             // room 14: no path
      {60, "/a/b", status + "  /a/b"},  // room 15: the path fits
      {60, "/abcdefghijklmnop", status + "  /abcd…klmnop"},
      {61, "/abcdefghijklmnop", status + "  /abcde…klmnop"},
      {60, "/äöüßéèêëïîôûçñ/xyz", status + "  /äöüß…çñ/xyz"},
      {100, "/abcdefghijklmnop", status + "  /abcdefghijklmnop"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LineEvent(c.path).line(c.width), c.want) << c.width << c.path;
  }
}

TEST(ProgressLineTest, TotalsAndTimeLeft) {
  progressEvent ev;
  ev.DirsDone = 20000;
  ev.EstimatedTotal = 2000000;
  ev.BytesH = "3.5 GiB";
  // Having a value here is what adds "left"; the wording itself is taken from ETAH.
  ev.ETASeconds = 4200;
  ev.ETAH = "about 1 hour 10 minutes";
  EXPECT_EQ(ev.line(120),
            "Scanning: 20 K of ~2 M folders, 3.5 GiB; about 1 hour 10 minutes "
            "left");
}

TEST(ProgressLineTest, CountH) {
  // Digits are grouped up to 9,999. Units then carry one decimal, dropped when it is zero, and
  // from 100 K none. The unit is chosen before rounding, so 999,999 becomes "1000 K" and not "1
  // M".
  const struct {
    std::int64_t n;
    const char* want;
  } cases[] = {
      {0, "0"},          {999, "999"},       {1000, "1,000"},
      {1234, "1,234"},   {9999, "9,999"},    {10000, "10 K"},
      {12345, "12.3 K"}, {20000, "20 K"},    {99940, "99.9 K"},
      {100000, "100 K"}, {123456, "123 K"},  {999999, "1000 K"},
      {1000000, "1 M"},  {1234567, "1.2 M"}, {2000000, "2 M"},
  };
  for (const auto& c : cases) EXPECT_EQ(countH(c.n), c.want) << c.n;
}

TEST(ProgressLineTest, TerminalWidth) {
  // A pipe is a valid descriptor but no terminal, hence 0.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(terminalWidthOf(fds[0]), 0);
  ::close(fds[0]);
  ::close(fds[1]);

  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  // The slave side can be opened only after grantpt and unlockpt.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminals here";
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  struct winsize ws {};
  ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &ws), 0);
  EXPECT_EQ(terminalWidthOf(slave), 80);  // no width reported
  ws.ws_col = 132;
  ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &ws), 0);
  EXPECT_EQ(terminalWidthOf(slave), 132);
  ::close(slave);
  ::close(master);
}

// Returns the whole file from its beginning. The flush and rewind also matter because C requires
// one of them between writing and reading on the same stream.
std::string Drain(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
    out.append(buf, n);
  }
  return out;
}

TEST(ProgressSinkTest, JsonLinesAndLiveLine) {
  progressEvent ev = LineEvent("/a");
  ev.Phase = "scanning";
  ev.Mode = "full";

  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  auto js = jsonProgressSink(out);
  js->send(ev);
  js->send(ev);
  // Adds nothing to the JSON output: the two lines sent are the entire file.
  js->finish();
  const std::string line = cli::DumpJSON(ev.json()) + "\n";
  EXPECT_EQ(Drain(out), line + line);
  std::fclose(out);

  std::FILE* tty = std::tmpfile();
  ASSERT_NE(tty, nullptr);
  auto live = liveProgressSink(tty, 60);
  live->send(ev);
  live->finish();
  live->finish();
  live->send(ev);  // after the end: nothing
  // One clear before the line and one from the first finish; the second finish and the late send
  // leave no trace.
  EXPECT_EQ(Drain(tty), "\r\x1b[K" + ev.line(60) + "\r\x1b[K");
  std::fclose(tty);
}

}  // namespace
}  // namespace brevane::scanrun
