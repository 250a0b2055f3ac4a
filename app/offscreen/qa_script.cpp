/*
 * Plays a list of textual steps against an app model built from a fixture, printing the model's
 * state on standard output at the start and after each step that succeeds. The list comes from a
 * comma-separated option or from a JSON array, given inline or as a file, and is read in full
 * before the first step runs. One driver owns the model for the whole run, so each step acts on
 * what the earlier ones left behind. After a step the event loop gets a short turn, and only then
 * is the state read. The first failing step ends the run without a state line of its own.
 */
#include "app/offscreen/qa_script.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/bundle/update_log.h"
#include "app/entry/command_line_arguments.h"
#include "app/entry/offscreen_checks.h"
#include "app/format/number_text.h"
#include "app/history/compare_text.h"
#include "app/history/history_text.h"
#include "app/offscreen/main_loop_slice.h"
#include "app/offscreen/offscreen_model.h"
#include "app/offscreen/state_line.h"
#include "app/privacy/folder_probe.h"

namespace brevane::ui::Offscreen {
namespace {

using kit::CommandLineArguments::has;
using kit::CommandLineArguments::value;

// 16 × 2^20 = 16,777,216 bytes; a script of exactly this size is still read.
constexpr std::uintmax_t kScriptLimit = 16u << 20;
// Serves both as the model's last size and as the frame for hover points, so that script
// coordinates refer to one fixed geometry.
constexpr QSizeF kQACanvas(1200, 700);

// Flushed line by line, since output into a pipe is otherwise held back until a buffer fills and a
// reader couldn't follow the steps.
void Emit(const kit::Json& line) {
  std::printf("%s\n", stateLine(line).c_str());
  std::fflush(stdout);
}

// Empty pieces are dropped: "a,,b," gives "a" and "b", and empty text gives no pieces at all.
std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    // With no separator left, find gives npos and min turns that into the text's end; start then
    // moves past the size and the loop stops.
    const std::size_t end = std::min(text.find(at, start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

// Scales the whole subtree. A node without growth stays without it, and fractions are cut towards
// zero, so -5 at 0.5 becomes -2.
kit::TreeNode scaledGrowth(kit::TreeNode node, double factor) {
  if (node.growth) {
    node.growth = static_cast<std::int64_t>(
        std::trunc(static_cast<double>(*node.growth) * factor));
  }
  for (kit::TreeNode& child : node.children)
    child = scaledGrowth(std::move(child), factor);
  return node;
}

namespace {

// The past stops of --stops and their trees, the fixture's tree the
// present.
void SyntheticStops(model::AppModel& m, const Fixture& fixture,
                    const Args& args) {
  // Without the option the model keeps the history it was built with.
  const std::optional<std::string> given = value(args, "--stops");
  if (!given) return;
  const kit::Time now =
      OffscreenClock::now(args).value_or(OffscreenClock::fixed());
  // Filled in step: the reply at an index is the tree of the stop at the same index, so whatever
  // is added to one list must be added to the other.
  std::vector<model::Stop> stops;
  std::vector<kit::TreeNode> replies;
  for (const std::string& item : Split(*given, ',')) {
    // The last character is dropped as the unit without being looked at, and the number counts as
    // hours: "6h" is 6. Split yields no empty items, so size() - 1 can't wrap.
    const std::optional<double> read =
        kit::NumberText::read(item.substr(0, item.size() - 1));
    const double hours = read && std::isfinite(*read) ? *read : 24;
    const auto ago = std::chrono::duration_cast<kit::Time::duration>(
        std::chrono::duration<double>(hours * 3600));
    stops.push_back({item, model::AppModel::age(hours * 3600), now - ago});
    // Growth is taken as proportional to the time covered, up to a day: 6 hours keep a quarter of
    // it, 48 hours are capped at all of it. An unreadable number counts as 24 hours at full
    // growth.
    const double factor =
        read && std::isfinite(*read) ? std::min(hours / 24, 1.0) : 1;
    replies.push_back(scaledGrowth(fixture.node, factor));
  }
  // The present goes last in both lists, with its growth unscaled.
  stops.push_back(model::Stop::now());
  replies.push_back(fixture.node);
  m.setStops(stops);
  kit::VTree tree = kit::VTree::serve(replies);
  // Copied before the tree is moved away, because the focus is set afterwards.
  const std::string root = tree.root;
  m.setTree(std::move(tree));
  m.setFocusID(root);
  // Points at the last stop, the present: "6h,24h" makes three stops and the position 2.
  m.setT(static_cast<double>(stops.size() - 1));
}

// Turns away infinities and NaN. The callers' range checks depend on that, as NaN is neither below
// the lower bound nor above the upper one and would pass them.
std::optional<double> Number(const std::string& text) {
  const std::optional<double> n = kit::NumberText::read(text);
  if (!n || !std::isfinite(*n)) return std::nullopt;
  return n;
}

// Stands in for opening a folder: it notes the path and answers with the scripted outcome,
// touching no disk. The list is shared by value, so it lives as long as a suspended probe does.
model::Task<kit::FolderOpening> Probe(
    std::shared_ptr<std::vector<std::string>> probed, bool allow,
    std::string path) {
  probed->push_back(std::move(path));
  co_return kit::FolderOpening{allow ? kit::FolderOpening::Outcome::opened
                                     : kit::FolderOpening::Outcome::refused,
                               allow ? "" : "Operation not permitted"};
}

// Takes its vectors by value because it can outlast the call that started it. The model is a bare
// pointer and must live until the task has ended.
model::Task<void> Drag(model::AppModel* m, std::vector<double> xs,
                       std::vector<double> positions) {
  for (double x : xs) {
    m->lastDrag = model::AppModel::DragPoint{x, positions};
    // Waits for each position before moving to the next, so the drag's points are handled in the
    // given order.
    co_await m->dragShowing(x, positions);
  }
  co_await m->endDragShowing();
}

constexpr char kProtected[] =
    "rescan: scan /Users/jorvin/Documents: /Users/jorvin/Documents is "
    "privacy-protected: it needs Full Disk Access (without it macOS would ask "
    "for permission); pass --include-protected to scan it anyway";
constexpr char kCloud[] =
    "rescan: scan /Users/jorvin/Library/CloudStorage/x: "
    "/Users/jorvin/Library/CloudStorage is a cloud folder: scanning it could "
    "download files; pass --include-protected to scan it anyway";

// One script run: the model, the folders its probes opened, the drag.
class Driver {
 public:
  // Keeps a reference to the fixture, which must therefore outlive the driver.
  Driver(const Fixture& fixture, const Args& args)
      : fixture_(fixture), m_(model(fixture, args)) {
    SyntheticStops(*m_, fixture, args);
    m_->lastSize = kQACanvas;
  }

  void print(const std::string& step) { Emit(qaState(*m_, step, *probed_)); }

  Status step(const std::string& text);

  // Lets queued work run for 50 ms before the state is printed. Unless the model has a history
  // selector, it also sets pastDrawn here: true when the stop showing isn't the present one, or
  // when there is no present stop.
  void settle() {
    runMainLoopFor(0.05);
    if (!m_->historySelector && m_->history()) {
      const kit::HistoryBar& bar = *m_->history();
      const std::optional<int> now = bar.nowIndex();
      m_->pastDrawn = !now || bar.showing != *now;
    }
  }

 private:
  // Changes a copy and hands it back through setHistory, so the model gets the new bar as one
  // update.
  void stepCompare(int delta) {
    if (!m_->history()) return;
    kit::HistoryBar bar = *m_->history();
    bar.stepCompare(delta);
    m_->setHistory(std::move(bar));
  }
  void onReview(const std::function<void(kit::PrivacyReview&)>& change) {
    std::optional<kit::PrivacyReview> review = m_->review();
    if (review) change(*review);
    m_->setReview(std::move(review));
  }
  // Poses a privacy reply by altering the current document; without one there is nothing to alter.
  // A known answer sets the document's known flag, while an unknown one clears the reply's flag
  // and leaves the document's as it was.
  void fullDiskAccess(bool on, bool known) {
    if (!m_->privacy()) return;
    kit::Response reply = kit::Response::empty();
    kit::PrivacyDoc doc = *m_->privacy();
    doc.fullDiskAccess = on;
    if (known) doc.fullDiskAccessKnown = true;
    reply.privacy = std::move(doc);
    reply.fullDiskAccess = on;
    if (!known) reply.fullDiskAccessKnown = false;
    m_->updatePrivacy(reply);
  }
  Status drag(const std::string& rest);

  const Fixture& fixture_;
  std::unique_ptr<model::AppModel> m_;
  // Shared because the folder probe installed by allow or deny, and its running tasks, hold the
  // list too.
  std::shared_ptr<std::vector<std::string>> probed_ =
      std::make_shared<std::vector<std::string>>();
  // Declared after the model and so destroyed before it, as the drag task works through a bare
  // pointer to the model.
  std::optional<model::TaskHandle> dragTask_;
};

Status Driver::drag(const std::string& rest) {
  // Checked before use, with or without a history.
  std::vector<double> xs;
  for (const std::string& part : Split(rest, ' ')) {
    const std::optional<double> x = Number(part);
    // Positions are fractions of the track, from 0 to 1 inclusive; a single bad one rejects the
    // drag before the model is touched.
    if (!x || *x < 0 || *x > 1) return Fail("invalid drag positions");
    xs.push_back(*x);
  }
  if (!m_->history()) return {};
  const kit::HistoryBar& bar = *m_->history();
  const std::optional<int> now = bar.nowIndex();
  // The positions are laid out relative to the present stop's time, or to the model's clock if the
  // history has no such stop.
  const kit::Time reference = now ? bar.stops[*now].at : m_->clock()->now();
  std::vector<double> positions =
      kit::HistoryText::positions(bar.stops, reference);
  m_->beginDragShowing();
  dragTask_ = m_->run(Drag(m_.get(), std::move(xs), std::move(positions)));
  // Gives the task 0.3 s of event loop to work through its points before the step returns.
  runMainLoopFor(0.3);
  return {};
}

Status Driver::step(const std::string& text) {
  // The word ends at the first space after the leading ones.
  const std::size_t begin = text.find_first_not_of(' ');
  const std::size_t space =
      begin == std::string::npos ? std::string::npos : text.find(' ', begin);
  // Without a space after the word, npos - begin is still larger than what remains, and substr
  // stops at the end of the text.
  const std::string word =
      begin == std::string::npos ? "" : text.substr(begin, space - begin);
  // Drops just the one space that ends the word; further spaces remain part of the argument.
  const std::string arg =
      space == std::string::npos ? "" : text.substr(space + 1);
  model::AppModel& m = *m_;

  if (text.starts_with("key ")) {
    const std::string c = text.substr(4);
    // Each key runs the step of the matching word, so both forms share one behaviour.
    if (c == "[") return step("earlier");
    if (c == "]") return step("later");
    if (c == "{") return step("compare-earlier");
    if (c == "}") return step("compare-later");
    return Fail("--qa-script: key takes [ ] { or }");
  }
  if (text.starts_with("drag ")) return drag(text.substr(5));
  // Reached by a bare "drag" or one with leading spaces, neither of which matches the prefix test
  // above.
  if (word == "drag") return Fail("invalid drag positions");

  if (word == "scrub") {
    const int count = static_cast<int>(m.stops().size());
    const std::optional<long long> n = kit::NumberText::readWhole(arg);
    if (!n || *n < 0 || *n >= count) return Fail("invalid scrub index");
    // Turns the index into a point on a track 1,000 wide, which dragIndex maps back to a stop:
    // index 2 of 5 gives 2 / 4 × 1000 = 500. The max avoids dividing by zero when there is a
    // single stop.
    const double x = static_cast<double>(*n) / std::max(count - 1, 1) * 1000;
    if (const std::optional<int> i =
            kit::CompareText::dragIndex(x, 1000, count))
      m.compare(*i);
  } else if (word == "compare") {
    if (const std::optional<long long> n = kit::NumberText::readWhole(arg)) {
      // Clamped first because a plain cast could wrap into a valid index: 4,294,967,297 would turn
      // into 1.
      m.compare(
          static_cast<int>(std::clamp<long long>(n.value(), INT_MIN, INT_MAX)));
    } else {
      const std::vector<model::Stop>& stops = m.stops();
      // Text that isn't a whole number is matched against the stops' base, the first match
      // winning; an unknown one changes nothing.
      for (std::size_t i = 0; i < stops.size(); ++i) {
        if (stops[i].base != arg) continue;
        m.compare(static_cast<int>(i));
        break;
      }
    }
  } else if (word == "mode") {
    // Checked before the conversion, whose result is dereferenced; other names are ignored without
    // an error.
    if (arg == "flame" || arg == "rings" || arg == "blocks")
      m.setMode(*kit::Instrument::ModeFromRaw(arg));
  } else if (word == "zoom") {
    if (m.plotUsable()) {
      if (const std::optional<std::string> id = m.node(Split(arg, '/')))
        m.zoom(*id);
    }
  } else if (word == "zoom-out") {
    m.zoomOut();
  } else if (word == "hover") {
    std::vector<double> numbers;
    for (const std::string& part : Split(arg, ',')) {
      if (const std::optional<double> n = kit::NumberText::read(part))
        numbers.push_back(*n);
    }
    // Exactly two readable numbers make a point, as in "10,20". Anything else, such as "10,abc",
    // is taken whole as a path of names separated by slashes.
    if (numbers.size() == 2) {
      for (double n : numbers) {
        if (!std::isfinite(n) || std::abs(n) > 1'000'000)
          return Fail("invalid hover coordinates");
      }
      // The point is tested against a frame built for this moment, so it meets the plot as the
      // earlier steps left it.
      const std::optional<model::DrawFrame> frame =
          m.frame(kQACanvas, m.clock()->monotonic());
      m.setHover(model::AppModel::hit({numbers[0], numbers[1]}, frame));
    } else {
      m.setHover(m.node(Split(arg, '/')));
    }
  } else if (word == "scan-now") {
    // With the variable set the model runs its own rescan; otherwise it is simply given the state
    // of a scan in progress on the fixture's root.
    if (kit::processEnv("BREVANE_FAKE_SCAN")) {
      m.rescan(std::nullopt, kit::Throttle::none, false);
    } else {
      m.setScan(minuteIntoScan(fixture_.root));
    }
  } else if (word == "cancel") {
    m.cancelScan();
  } else if (word == "wait") {
    const std::optional<double> s = Number(arg);
    if (!s || *s < 0 || *s > 3600) return Fail("invalid wait duration");
    runMainLoopFor(*s);
  } else if (word == "earlier") {
    m.stepShowing(-1);
  } else if (word == "later") {
    m.stepShowing(1);
  } else if (word == "compare-earlier") {
    stepCompare(-1);
  } else if (word == "compare-later") {
    stepCompare(1);
  } else if (word == "back-to-now") {
    m.backToNow();
  } else if (word == "review") {
    m.openReview();
  } else if (word == "review-fda" || word == "review-folders") {
    const auto route = word == "review-fda"
                           ? kit::PrivacyReview::Route::fullDiskAccess
                           : kit::PrivacyReview::Route::folders;
    onReview([route](kit::PrivacyReview& r) { r.begin(route); });
  } else if (word == "allow" || word == "deny") {
    const bool allow = word == "allow";
    // The probe captures the answer and its own share of the list, and stays installed after this
    // step until another allow or deny replaces it. It must be in place before allowStep, and the
    // loop then runs so that its answer can arrive.
    m.folderProbe = [probed = probed_, allow](std::string path) {
      return Probe(probed, allow, std::move(path));
    };
    m.allowStep();
    runMainLoopFor(0.1);
  } else if (word == "skip" || word == "next") {
    const bool skip = word == "skip";
    onReview([skip](kit::PrivacyReview& r) { r.next(skip); });
  } else if (word == "fda-on" || word == "fda-off") {
    fullDiskAccess(word == "fda-on", true);
  } else if (word == "fda-unknown") {
    fullDiskAccess(false, false);
  } else if (word == "snooze") {
    // The snooze is recorded only if the model has a privacy memory; the banner goes away in
    // either case.
    if (m.privacyMemory) {
      const double now =
          std::chrono::duration<double>(m.clock()->now().time_since_epoch())
              .count();
      m.privacyMemory->snooze(model::AppModel::privacyIdentity(), now);
    }
    m.setPrivacyBanner(false);
  } else if (word == "rescan") {
    m.rescan(std::nullopt, kit::Throttle::none, false);
  } else if (word == "refused-protected") {
    // Poses the refusal by passing its message straight to the model, with no scan run.
    m.privacyRefusal(kProtected);
    runMainLoopFor(0.1);
  } else if (word == "refused-cloud") {
    m.privacyRefusal(kCloud);
  } else if (word == "close-review") {
    m.closeReview();
  } else if (word == "close-helper") {
    m.fdaHelperEvent(kit::FDADragHelper::Event::closed);
  } else {
    return Fail("--qa-script: unknown step " + text);
  }
  return {};
}

Result<std::string> ReadScript(const std::string& path) {
  std::error_code error;
  // The size is checked before opening, so an oversized script is never loaded into memory.
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return Fail("cannot read " + path + ": " + error.message());
  if (size > kScriptLimit)
    return Fail("--qa-script: " + path + " is larger than 16 MiB");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot read " + path + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

Result<std::vector<std::string>> qaSteps(const Args& args) {
  // This option wins over --qa-script. Colons become spaces, so "zoom:a/b,wait:1" gives "zoom a/b"
  // and "wait 1". Commas always separate steps here, so an argument containing one needs the JSON
  // form.
  if (has(args, "--interact")) {
    std::vector<std::string> steps;
    for (std::string piece :
         Split(value(args, "--interact").value_or(""), ',')) {
      std::replace(piece.begin(), piece.end(), ':', ' ');
      steps.push_back(std::move(piece));
    }
    return steps;
  }
  std::string text = value(args, "--qa-script").value_or("");
  // Only a regular file is read: a FIFO or a device could block the run.
  struct stat st {};
  // The option holds either a path or the JSON itself: text that doesn't name a regular file is
  // parsed as it stands.
  if (::stat(text.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    Result<std::string> read = ReadScript(text);
    if (!read) return std::unexpected(read.error());
    text = std::move(*read);
  }
  // With exceptions turned off, malformed text comes back as a discarded value, which the next
  // check reports as an ordinary error.
  const kit::Json parsed = kit::Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return Fail("--qa-script: not valid JSON");
  if (!parsed.is_array()) return Fail("--qa-script: a JSON array of steps");
  std::vector<std::string> steps;
  for (const kit::Json& item : parsed) {
    // One item that isn't a string rejects the whole list, so no step of a malformed script runs.
    if (!item.is_string()) return Fail("--qa-script: a JSON array of steps");
    steps.push_back(item.get<std::string>());
  }
  return steps;
}

Status interact(const Fixture& fixture, const std::vector<std::string>& steps,
                const Args& args) {
  Driver driver(fixture, args);
  driver.print("start");
  for (const std::string& text : steps) {
    if (Status ok = driver.step(text); !ok) return ok;
    driver.settle();
    driver.print(text);
  }
  return {};
}

}  // namespace brevane::ui::Offscreen
