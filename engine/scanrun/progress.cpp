/*
 * Turns the counters of a running scan into progress events and writes them as JSON lines or as
 * one redrawn terminal line. newScanProgress chooses where the expected folder count comes from,
 * the previous index or the volume's used inodes; event() feeds the estimator and fills a
 * progressEvent, which json, wire and line render and the sinks write out. One mutex guards the
 * estimator, the last counters and the mode, and each sink has its own, so events may come from
 * several threads.
 */
#include "scanrun/progress.h"

#include <fmt/format.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>

#include "bridge/volume.h"
#include "bvx/reader.h"
#include "cli/json.h"
#include "cli/json_parse.h"
#include "cli/names.h"
#include "cli/sizes.h"
#include "cli/utf8.h"
#include "files/temp_file.h"
#include "scan/bounded.h"
#include "store/store.h"

namespace brevane::scanrun {
namespace {

constexpr auto kStatfsBound = std::chrono::seconds(5);
// Goes back to the first column and erases to the end of the line, so a shorter text leaves no
// rest of a longer one.
constexpr std::string_view kClearLine = "\r\x1b[K";

// The code points of a text (an invalid byte counts as one).
std::size_t RuneCount(std::string_view s) {
  std::size_t n = 0;
  while (!s.empty()) {
    // The loop ends because each step removes at least one byte, so DecodeRune must never give a
    // width of 0 for a non-empty text.
    s.remove_prefix(cli::DecodeRune(s).width);
    ++n;
  }
  return n;
}

// The first n code points.
std::string_view FirstRunes(std::string_view s, std::size_t n) {
  std::size_t bytes = 0;
  for (; n > 0 && bytes < s.size(); --n) {
    bytes += cli::DecodeRune(s.substr(bytes)).width;
  }
  return s.substr(0, bytes);
}

// The last n code points.
std::string_view LastRunes(std::string_view s, std::size_t n) {
  const std::size_t total = RuneCount(s);
  // Both counts are unsigned, so total - n would wrap round if n were the larger.
  if (n >= total) return s;
  return s.substr(FirstRunes(s, total - n).size());
}

// "12.3" from 12.34, "10" from 10.0: one decimal, a trailing ".0" dropped.
std::string OneDecimal(double v) {
  // Rounding comes before the check for ".0", so 9.96 becomes "10.0" and then "10".
  std::string text = fmt::format("{:.1f}", v);
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text;
}

template <class Json, class T>
Json OrNull(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// What the root's newest index says of the scan that wrote it.
struct PreviousIndex {
  double dirs = 0;
  double elapsed_ns = 0;
};

// A missing key or a value that isn't a number gives 0, which newScanProgress takes as not known.
double NumberOr0(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_number() ? it->get<double>() : 0;
}

// Each failure on the way, from no index to stats of another shape, gives zeros instead of an
// error: the scan then runs with a poorer estimate.
PreviousIndex ReadPreviousIndex(const std::string& index_store_dir,
                                const std::string& root) {
  store::Store st{index_store_dir};
  auto latest = st.Latest(root);
  if (!latest) return {};
  auto index = bvx::Index::Open(*latest);
  if (!index) return {};
  auto meta = index->Meta();
  (void)index->Close();
  if (!meta) return {};
  auto parsed = cli::ParseJSON(meta->Stats);
  if (!parsed || !parsed->is_object()) return {};
  const nlohmann::json& doc = *parsed;
  auto scan = doc.find("scan");
  if (scan == doc.end() || !scan->is_object()) return {};
  return {NumberOr0(*scan, "Dirs"), NumberOr0(*scan, "Elapsed")};
}

}  // namespace

nlohmann::ordered_json progressEvent::json() const {
  using J = nlohmann::ordered_json;
  J obj = J::object();
  obj["event"] = Event;
  obj["dirs"] = Dirs;
  obj["entries"] = Entries;
  obj["bytes"] = Bytes;
  obj["bytes_h"] = BytesH;
  obj["dirs_done"] = DirsDone;
  obj["entries_done"] = EntriesDone;
  obj["estimated_total"] = OrNull<J>(EstimatedTotal);
  obj["estimated_total_source"] = TotalSource;
  obj["eta_seconds"] = OrNull<J>(ETASeconds);
  obj["eta_h"] = ETAH;
  obj["rate"] = OrNull<J>(Rate);
  obj["stalled"] = Stalled;
  obj["elapsed_s"] = ElapsedS;
  obj["current_path"] = J(CurrentPath);
  obj["phase"] = Phase;
  obj["mode"] = Mode;
  return obj;
}

// The fields of json() plus the root. The plain json type sorts its keys, so the order json()
// gives them is lost here.
nlohmann::json progressEvent::wire(std::string_view root) const {
  const nlohmann::ordered_json fields = json();
  nlohmann::json obj = nlohmann::json::object();
  for (const auto& [key, value] : fields.items()) {
    obj[key] = nlohmann::json(value);
  }
  obj["root"] = cli::encodeName(root);
  return obj;
}

// Fits the line into width - 1 columns, counting one column per code point. With width 80 and 40
// code points of figures, room is 40 and fit is 37; a path of 50 keeps its first 18 and last 18
// around the ellipsis, and the whole is 79 long. With fit under 12 the path is left out.
std::string progressEvent::line(int width) const {
  const std::string folders =
      EstimatedTotal ? fmt::format("{} of ~{} folders", countH(DirsDone),
                                   countH(*EstimatedTotal))
                     : fmt::format("{} folders", countH(DirsDone));
  const std::string time = ETASeconds ? ETAH + " left" : ETAH;
  std::string out = fmt::format("Scanning: {}, {}; {}", folders, BytesH, time);

  const long long w = width;
  if (CurrentPath.is_string()) {
    const std::string& path = CurrentPath.get_ref<const std::string&>();
    const long long room = w - static_cast<long long>(RuneCount(out));
    const long long fit = room - 3;  // two blanks, and the last column
    if (fit >= 12) {
      out += "  ";
      if (static_cast<long long>(RuneCount(path)) <= fit) {
        out += path;
      } else {
        const auto head = static_cast<std::size_t>((fit - 1) / 2);
        const auto tail = static_cast<std::size_t>(fit - 1) - head;
        out += FirstRunes(path, head);
        out += "…";
        out += LastRunes(path, tail);
      }
    }
  }
  // Text in the last column could wrap, and the carriage return would then reach only the start of
  // the second row. A width of 0 or 1 gives an empty line.
  const long long max = w < 2 ? 0 : w - 1;
  if (static_cast<long long>(RuneCount(out)) > max) {
    out.resize(FirstRunes(out, static_cast<std::size_t>(max)).size());
  }
  return out;
}

// Precision falls as the count grows: 1005 gives "1,005", 12345 "12.3 K", 123456 "123 K" and
// 1234567 "1.2 M". The integer branch adds 500 to round to the nearest thousand.
std::string countH(std::int64_t count) {
  if (count < 1000) return fmt::format("{}", count);
  if (count < 10000) {
    return fmt::format("{},{:03d}", count / 1000, count % 1000);
  }
  if (count < 100000) {
    return OneDecimal(static_cast<double>(count) / 1000) + " K";
  }
  if (count < 1000000) return fmt::format("{} K", (count + 500) / 1000);
  return OneDecimal(static_cast<double>(count) / 1e6) + " M";
}

// 0 means that fd is no terminal or its size can't be read; a terminal that reports no columns
// counts as 80 wide.
int terminalWidthOf(int fd) {
  struct winsize ws {};
  if (::isatty(fd) == 0 || ::ioctl(fd, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col == 0 ? 80 : ws.ws_col;
}

int terminalWidth() { return terminalWidthOf(STDERR_FILENO); }

// statvfs gives the inode counts but not where the volume is mounted, so the mount is looked up in
// mountinfo by the device number from stat and the path.
Result<VolumeInodes> statVolume(const std::string& path) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) {
    return FailErrno(errno, "statfs " + path);
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FailErrno(errno, "stat " + path);
  auto text = files::ReadFile("/proc/self/mountinfo");
  if (!text) return std::unexpected(text.error());
  const auto mounts = bridge::ParseMountInfo(*text);
  const bridge::MountEntry* mount =
      bridge::FindMount(mounts, static_cast<std::uint64_t>(st.st_dev), path);
  if (mount == nullptr) return Fail("statfs " + path + ": no mount holds it");
  return VolumeInodes{mount->mount_point, vfs.f_files, vfs.f_ffree};
}

scanProgress::scanProgress(cli::Time start, std::optional<eta::Previous> prev,
                           double total, std::string source, double inodes)
    : est_(prev, total),
      start_(start),
      source_(std::move(source)),
      inodes_(inodes),
      prev_(prev),
      total_(total) {}

progressEvent scanProgress::event(std::int64_t dirs, std::int64_t entries,
                                  std::uint64_t bytes, int shared,
                                  std::optional<std::string> path,
                                  std::string_view phase, cli::Time now) {
  std::lock_guard lock(mu_);
  // A call without a path keeps showing the last one given, until fallback clears it.
  if (!path) path = last_.path;
  last_ = {dirs, entries, bytes, shared, std::move(path)};
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // Used inodes count files as well as folders, so they are scaled by the share of folders seen so
  // far: 1,000,000 inodes with 200 folders among 1,000 entries give a total of 200,000 folders.
  // The figure is worked out again at each event, and no entries yet would mean dividing by zero.
  if (inodes_ > 0 && entries > 0) {
    est_.setTotal(inodes_ * static_cast<double>(dirs) /
                  static_cast<double>(entries));
  }
  const bool scanning = phase == kPhaseScanning;
  // Only the scanning phase is sampled, so the time spent saving the index doesn't count in the
  // rate.
  if (scanning) est_.Sample(elapsed, static_cast<double>(dirs));

  progressEvent ev;
  ev.Dirs = ev.DirsDone = dirs;
  ev.Entries = ev.EntriesDone = entries;
  ev.Bytes = bytes;
  ev.BytesH = cli::human(bytes);
  ev.ElapsedS = elapsed;
  ev.Phase = std::string(phase);
  ev.TotalSource = source_;
  ev.Mode = mode_;
  ev.Rate = est_.Rate();
  // With nothing expected the total stays unset, which json() shows as null and line() as a folder
  // count without "of".
  if (const double expected = est_.Expected(); expected > 0) {
    ev.EstimatedTotal = static_cast<std::int64_t>(expected);
  }
  if (last_.path) ev.CurrentPath = cli::encodeName(*last_.path);
  if (scanning) {
    ev.Stalled = est_.Stalled();
    ev.ETASeconds = est_.Seconds();
    ev.ETAH = est_.Text();
  } else {
    ev.ETAH = "saving the index";
  }
  return ev;
}

void scanProgress::setMode(std::string mode) {
  std::lock_guard lock(mu_);
  mode_ = std::move(mode);
}

// Starts the estimate over for a full scan: the clock, the counters and the samples go back to the
// beginning, while prev_ and total_ were kept to build the same estimator again. The source and
// the inode count stay as they are.
void scanProgress::fallback(cli::Time now) {
  std::lock_guard lock(mu_);
  mode_ = "full";
  start_ = now;
  last_ = {};
  est_ = eta::Estimator(prev_, total_);
}

// Picks the best base for the estimate: folders and time of the previous scan, else its folder
// count alone, else the used inodes. If none is found, source stays empty and the total unknown.
std::unique_ptr<scanProgress> newScanProgress(
    const std::string& index_store_dir, const std::string& root,
    cli::Time start, const VolumeProbe& probe) {
  std::optional<eta::Previous> prev;
  double total = 0;
  std::string source;
  double inodes = 0;
  const PreviousIndex previous = ReadPreviousIndex(index_store_dir, root);
  if (previous.dirs > 0 && previous.elapsed_ns > 0) {
    // Nanoseconds become seconds here: 1.2e10 gives 12.
    prev = eta::Previous{previous.elapsed_ns / 1e9, previous.dirs};
    source = "previous_scan";
  } else if (previous.dirs > 0) {
    total = previous.dirs;
    source = "previous_index";
  }
  if (source.empty() && probe) {
    // The closure holds its own copies of probe and root, so a call that outlasts the wait doesn't
    // depend on this function's arguments.
    auto volume = scan::BoundedValue<VolumeInodes>(
        kStatfsBound, "statfs " + root,
        [probe, root]() { return probe(root); });
    // The inode counts are for the whole volume, so they say nothing of a root below the mount
    // point. The comparison keeps the unsigned difference from wrapping and drops a file system
    // that reports 0 inodes.
    if (volume && volume->MountPoint == root &&
        volume->FreeInodes < volume->Inodes) {
      inodes = static_cast<double>(volume->Inodes - volume->FreeInodes);
      source = "used_inodes";
    }
  }
  return std::make_unique<scanProgress>(start, prev, total, std::move(source),
                                        inodes);
}

namespace {

// Writes one JSON object per line and flushes it, so a reader of a pipe sees each event as it
// comes. The lock keeps lines from different threads apart.
class jsonSink : public progressSink {
 public:
  explicit jsonSink(std::FILE* out) : out_(out) {}
  void send(const progressEvent& ev) override {
    std::lock_guard lock(mu_);
    const std::string line = cli::DumpJSON(ev.json()) + "\n";
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
  }

 private:
  std::mutex mu_;
  std::FILE* out_;
};

// Redraws one terminal line in place. After finish() has cleared it, later events are dropped, so
// a late one can't write over the output that follows; a second finish() does nothing.
class liveSink : public progressSink {
 public:
  liveSink(std::FILE* out, int width) : out_(out), width_(width) {}
  void send(const progressEvent& ev) override {
    std::lock_guard lock(mu_);
    if (finished_) return;
    const std::string text = std::string(kClearLine) + ev.line(width_);
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
  }
  void finish() override {
    std::lock_guard lock(mu_);
    if (finished_) return;
    finished_ = true;
    std::fwrite(kClearLine.data(), 1, kClearLine.size(), out_);
    std::fflush(out_);
  }

 private:
  std::mutex mu_;
  std::FILE* out_;
  int width_;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<progressSink> jsonProgressSink(std::FILE* out) {
  return std::make_unique<jsonSink>(out);
}

std::unique_ptr<progressSink> liveProgressSink(std::FILE* out, int width) {
  return std::make_unique<liveSink>(out, width);
}

}  // namespace brevane::scanrun
