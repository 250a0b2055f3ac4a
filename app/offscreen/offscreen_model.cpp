/*
 * Turns a fixture and an argument list into a model that can be rendered straight away. model()
 * copies the fixture's node, pins the label clock, sets the stops and the tree, and then applies
 * the options as numbered steps to that one model, so a later step wins where two set the same
 * thing. ApplyHistoryStops() and ApplyPrivacy() return before touching the model when their file
 * can't be read or decoded. The order matters: the fill level works on the capacity and forecast
 * set before it, and a first run removes the tree that earlier steps filled in.
 */
#include "app/offscreen/offscreen_model.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>

#include "app/bundle/update_log.h"
#include "app/chart/instrument.h"
#include "app/chart/voxel_pig.h"
#include "app/client/response.h"
#include "app/entry/command_line_arguments.h"
#include "app/entry/offscreen_checks.h"
#include "app/format/humanize.h"
#include "app/format/number_text.h"
#include "app/history/compare_text.h"
#include "app/history/history_bar.h"
#include "app/history/stops_doc.h"
#include "app/model/agent_controller.h"
#include "app/model/testing/headless_surroundings.h"
#include "app/privacy/privacy_memory.h"
#include "app/privacy/privacy_review.h"
#include "app/tasks/clock.h"
#include "app/tree/vtree.h"
#include "app/ui/explain/explain_panel.h"

namespace brevane::ui::Offscreen {
namespace {

using kit::CommandLineArguments::has;
using kit::CommandLineArguments::value;
using std::chrono::seconds;

// The build products folder of the scanning state's current path.
constexpr char kScanningPath[] =
    "/Library/Developer/Xcode/DerivedData/Brevane-fqzkwpxhbcmtjd/Build";

// The node gets no size and no children, just a handle and one flag. The tree built from it marks
// such a node as unmeasured.
kit::TreeNode Unmeasured(const char* name, const char* handle,
                         const char* flag) {
  kit::TreeNode node;
  node.name = kit::NodeName(name);
  node.kind = kit::NodeKind::dir;
  node.handle = handle;
  node.flags = std::vector<std::string>{flag};
  return node;
}

// Gives nothing when the file can't be opened or a read fails. An empty file still gives an empty
// text: inserting no characters sets the failbit of the string stream, which is not looked at, and
// not that of the file.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

// The cast is needed where the system clock ticks finer than kit::Time, since a finer duration
// does not convert to a coarser one by itself.
kit::Time RealNow() {
  return std::chrono::time_point_cast<kit::Time::duration>(
      std::chrono::system_clock::now());
}

model::AgentController::Preview NewAgentCard() {
  return {.card = true, .status = model::AgentController::Status{}};
}

// Step 13: a minute into the scan, in the build products folder.
model::ScanState Scanning(const std::string& root, const Args& args) {
  model::ScanState scan = minuteIntoScan(root);
  scan.currentPath = root + kScanningPath;
  scan.phase = "scanning";
  // Without --scan-mode the mode stays empty.
  scan.mode = value(args, "--scan-mode");
  return scan;
}

// Step 20: the history bar of a stops reply, with its compare and shown
// stops moved as asked.
void ApplyHistoryStops(model::AppModel& m, const Args& args) {
  const std::optional<std::string> file = value(args, "--history-stops");
  if (!file) return;
  const std::optional<std::string> text = ReadFile(*file);
  if (!text) return;
  Result<kit::StopsDoc> doc = kit::StopsDoc::decode(*text);
  if (!doc) return;
  std::optional<kit::HistoryBar> bar = kit::HistoryBar::initial(doc->bar());
  if (!bar) return;
  const std::optional<int> nowIndex = bar->nowIndex();
  // The bar's own now stop dates the history. The real clock stands in when the bar has no now
  // index or the stop at that index is not marked as now.
  m.historyNow = nowIndex && bar->stops[*nowIndex].now
                     ? bar->stops[*nowIndex].at
                     : RealNow();
  const std::vector<int> treeStops = bar->treeStops();
  // An option counts when it reads as a whole number and names one of treeStops. The search
  // compares as long long, so a number past int's range matches nothing and the cast at the end
  // can't cut it short.
  const auto treeStop = [&](const char* option) -> std::optional<int> {
    const std::optional<std::string> given = value(args, option);
    if (!given) return std::nullopt;
    const std::optional<long long> n = kit::NumberText::readWhole(*given);
    if (!n ||
        std::find(treeStops.begin(), treeStops.end(), *n) == treeStops.end()) {
      return std::nullopt;
    }
    return static_cast<int>(*n);
  };
  int compare = bar->compare;
  int showing = bar->showing;
  // --compared-with is tested against the showing stop the bar came with, and --showing then
  // against the compare stop just moved, so a move never puts compare at or past showing. If
  // compare is 2 and showing 3, asking for 1 and 2 gives 1 and 2. In the other order the 2 would
  // be refused, as it does not lie above the old compare stop.
  if (const auto n = treeStop("--compared-with"); n && *n < showing)
    compare = *n;
  if (const auto n = treeStop("--showing"); n && compare < *n) {
    // Holds the compare stop as --compared-with left it, and is set just when --showing is
    // accepted.
    m.compareBeforeScrub = compare;
    showing = *n;
  }
  bar->compare = compare;
  bar->showing = showing;
  m.storeHistory(std::move(bar));
}

// Step 21: the free space of a disk that full, and the forecast's urgency.
void ApplyFill(model::AppModel& m, double percent) {
  // Clamped at both ends: 0 or less leaves the whole capacity free, 100 or more leaves nothing.
  // Without the upper clamp 120 would give -0.2, and casting a negative product to an unsigned
  // integer is undefined. 97 gives 0.03, so a capacity of 1,000,000,000,000 leaves 30,000,000,000.
  const double fraction = percent <= 0 ? 1 : 1 - std::min(percent, 100.0) / 100;
  const double capacity = static_cast<double>(m.capacity().value_or(0));
  m.setAvail(static_cast<std::uint64_t>(capacity * fraction));
  std::optional<kit::Forecast> forecast = m.forecast();
  // The free space has changed by now even if there is no forecast to adjust.
  if (!forecast) return;
  // Exactly 95 belongs to the next branch, which covers 90 through 95. From 60 up to 90 the
  // forecast stays as the fixture gave it.
  if (percent > 95) {
    forecast->severity = 3;
    // A sooner estimate is kept, while a later or missing one becomes 72,000: 500,000 turns into
    // 72,000 and 50,000 stays.
    forecast->etaFullS =
        std::min(forecast->etaFullS.value_or(86'400), 72'000.0);
  } else if (percent >= 90) {
    forecast->severity = 2;
    forecast->etaFullS = 207'360;
  } else if (percent < 60) {
    forecast->severity = 0;
    forecast->etaFullS = 3'542'400;
  } else {
    return;
  }
  m.setForecast(std::move(forecast));
}

// Step 23: a privacy document from a status reply, with its answers kept
// in memory only, and the review at the stage asked for.
void ApplyPrivacy(model::AppModel& m, const Args& args) {
  const std::optional<std::string> file = value(args, "--privacy");
  if (!file) return;
  const std::optional<std::string> text = ReadFile(*file);
  if (!text) return;
  Result<kit::Response> reply = kit::DecodeResponse(*text);
  // The returns up to here come before the first change to m, so snapshotOnly too keeps its value
  // when the reply has no privacy document.
  if (!reply || !reply->privacy) return;
  m.snapshotOnly = true;
  m.privacyMemory.emplace(m.surroundings().env, kit::UserDefaults::inMemory());
  m.setPrivacy(reply->privacy);
  m.setPrivacyBanner(true);
  m.privacyLostPreview = has(args, "--lost");
  m.agentFullDiskAccessPreview = has(args, "--agent-fda");
  m.noAgentPreview = has(args, "--no-agent");
  // Takes out again what the fixture put in: tree, culprits and count. It has to run after
  // setTree(), or the fixture's tree would come back. --undecided-lost is looked at just when
  // --first-run is absent.
  if (has(args, "--first-run")) {
    m.setNoIndex(true);
    m.setTree(std::nullopt);
    m.setCulprits({});
    m.indexCount = 0;
    m.beginDeciding();
  } else if (has(args, "--undecided-lost")) {
    m.privacyLostPreview = true;
    m.beginDeciding();
  }
  const std::optional<std::string> stage = value(args, "--review");
  if (!stage) return;
  using Review = kit::PrivacyReview;
  // The review is walked to the stage through its own calls, in the order a person's answers would
  // make them, instead of having the stage written into it. A value that names none of the stages
  // below leaves it as constructed.
  Review review(*reply->privacy, kit::Labels{"~/Desktop"}, kit::Labels{});
  if (*stage == "fda-waiting" || *stage == "fda-granted") {
    review.begin(Review::Route::fullDiskAccess);
    review.record(Review::State::waiting);
    if (*stage == "fda-granted") review.fullDiskAccess(true);
  } else if (*stage == "folder-step" || *stage == "folder-denied" ||
             *stage == "summary") {
    review.begin(Review::Route::folders);
    review.record(Review::State::granted);
    review.next(false);
    // folder-step stops right after the first next(), folder-denied records a refusal there, and
    // summary records the same refusal and moves on once more.
    if (*stage != "folder-step") review.record(Review::State::denied);
    if (*stage == "summary") review.next(false);
  }
  m.setReview(std::move(review));
}

}  // namespace

model::ScanState minuteIntoScan(const std::string& root) {
  // The samples rise evenly by 20,000 a second, from 0 to 60 * 20,000 = 1,200,000 at second 60.
  // That is also the done count set below, so the two must change together or the estimate no
  // longer fits the count.
  kit::ScanETA eta(std::nullopt, 4'100'000);
  eta.sample(0, 0, std::nullopt);
  for (int s = 1; s <= 60; ++s) eta.sample(s, 20'000.0 * s, std::nullopt);
  model::ScanState scan;
  scan.root = root;
  // Counted back from the real clock, not from the run's instant, by as many seconds as the last
  // sample has.
  scan.started = RealNow() - seconds(60);
  scan.eta = std::move(eta);
  scan.done = 1'200'000;
  scan.throttle = kit::Throttle::none;
  return scan;
}

// The cast to seconds drops any fraction, so the text has whole seconds, and gmtime gives UTC,
// which the closing Z states.
std::string InstantText(kit::Time t) {
  const std::time_t whole =
      std::chrono::duration_cast<seconds>(t.time_since_epoch()).count();
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(whole));
}

std::unique_ptr<model::AppModel> model(const Fixture& fixture,
                                       const Args& args) {
  // 1. The tree, with three unmeasured folders in front when asked.
  kit::TreeNode node = fixture.node;
  if (value(args, "--state") == "unmeasured") {
    // Goes in front as Mail, Parallels, Backups and is then reversed, so Backups ends up first.
    // The range of three is valid even for a folder that had no children, because three were just
    // inserted.
    node.children.insert(node.children.begin(),
                         {Unmeasured("Mail", "9:1", "inaccessible"),
                          Unmeasured("Parallels", "9:2", "incomplete"),
                          Unmeasured("Backups", "9:3", "excluded")});
    std::reverse(node.children.begin(), node.children.begin() + 3);
  }
  // 3. The run's instant.
  const kit::Time now =
      OffscreenClock::now(args).value_or(OffscreenClock::fixed());

  // 4. No engine; only BREVANE_FAKE_SCAN of the environment.
  model::AppModel::Surroundings surroundings =
      model::HeadlessSurroundings(std::make_shared<model::SystemClock>());
  // Other variables read as unset through this hook, so the shell that starts a run can't change
  // the model by it.
  surroundings.env = [](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) != "BREVANE_FAKE_SCAN") return std::nullopt;
    return kit::processEnv(name);
  };
  surroundings.arguments = args;
  auto m = std::make_unique<model::AppModel>(nullptr, fixture.root,
                                             std::move(surroundings));
  m->setAvail(fixture.avail);
  m->setCapacity(fixture.capacity);
  m->setForecast(fixture.forecast);
  m->setCulprits(fixture.culprits.value_or(
      std::map<std::string, kit::GrowthReport>{}));  // 2.

  // 5. A stop a day back when anything grew.
  std::vector<model::Stop> stops;
  if (model::AppModel::fixtureGrew(node))
    stops.push_back({"24h", "24 h ago", now - seconds(86'400)});
  // Now has to come last: setT() below picks the last stop by index, and step 18 skips the last
  // stop as the one that is no base.
  stops.push_back(model::Stop::now());
  m->setStops(stops);

  // 6. The tree, one copy of the node per stop.
  const std::vector<kit::TreeNode> replies(stops.size(), node);
  kit::VTree tree = kit::VTree::serve(replies);
  // Copied here because the tree is moved into the model before setFocusID() needs its root.
  const std::string rootID = tree.root;
  // Must be set before step 8, which reads it back.
  m->setDiskView(node.kind == kit::NodeKind::volume);
  m->setTree(std::move(tree));
  m->setFocusID(rootID);
  // The position is an index into stops: 1.0 with the stop a day back, 0.0 without it.
  m->setT(static_cast<double>(stops.size() - 1));
  m->setNeverScanned(
      fixture.neverScanned.value_or(std::vector<kit::NeverScanned>{}));
  // 7.
  m->labelClock = [now] { return now; };
  // 8. The whole disk's root is the first node of the root role.
  if (m->diskView() && m->tree()) {
    // The search ends at the first node of that role even when it has no full path, and the model
    // then keeps the fixture's root. A disk fixture rooted at / whose root node has the path
    // /Users/jo ends up with /Users/jo.
    for (const auto& id : m->tree()->order) {
      const kit::VNode* vnode = m->tree()->nodes.find(id);
      if (vnode == nullptr || vnode->role != kit::DiskRole::root) continue;
      if (vnode->facts->fullPath) m->setRoot(*vnode->facts->fullPath);
      break;
    }
  }
  // 9.
  if (fixture.at) {
    // A time that does not parse leaves diskAt as it was.
    if (Result<kit::Time> at = kit::ParseRFC3339(*fixture.at)) m->diskAt = *at;
  }
  // 10.
  if (has(args, "--history")) {
    const kit::Time start = now - seconds(7'800);
    const std::optional<std::string> outcome = value(args, "--last-outcome");
    m->setScanHistory(syntheticHistory(start, fixture.root, true, outcome));
    // A deferred run does not count as the last scan, which then lies 3,600 s before that run's
    // start: 7,800 + 3,600 = 11,400 s before the run's instant.
    m->setLastScan(outcome == "deferred" ? start - seconds(3'600) : start);
  }
  const std::optional<std::string> state = value(args, "--state");
  // 11.
  if (state == "agent-card" && m->agent) m->agent->preview = NewAgentCard();
  // 12.
  if (state == "empty") {
    m->setTree(std::nullopt);
    m->setNoIndex(true);
  }
  // 13.
  if (state == "scanning") m->setScan(Scanning(fixture.root, args));
  // 14.
  if (const std::optional<std::string> view = value(args, "--view")) {
    // A view that is not a mode leaves the mode alone. wump is tested separately, whether or not
    // it is also a mode.
    if (auto mode = kit::Instrument::ModeFromRaw(*view)) m->storeMode(*mode);
    if (*view == "wump") m->setShowWump(true);
  }
  // 15.
  if (const std::optional<std::string> horizon = value(args, "--horizon")) {
    // Labels lose their spaces before the comparison, so an option can give one as a single word:
    // 3d sets 72 hours. With no match the horizon stays.
    for (const kit::VoxelPig::Horizon& h : kit::VoxelPig::kHorizons) {
      std::string label(h.label);
      std::erase(label, ' ');
      if (label != *horizon) continue;
      m->setWumpHorizon(h.hours);
      break;
    }
  }
  // 16.
  if (const std::optional<std::string> mode = value(args, "--mode")) {
    // Runs after --view, so --view rings with --mode blocks ends in blocks.
    if (auto parsed = kit::Instrument::ModeFromRaw(*mode))
      m->storeMode(*parsed);
  }
  // 17.
  if (const std::optional<std::string> compare = value(args, "--compare"))
    m->setCompareBase(*compare);
  // 18.
  if (const std::optional<std::string> base = value(args, "--base")) {
    const std::vector<model::Stop>& all = m->stops();
    // Stops short of the last entry, the now stop. With no match the base that --compare set in
    // step 17 stays.
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
      // The option is matched against the chips' form of a base, but the stop's own base is what
      // gets stored.
      if (kit::CompareText::chipsBase(all[i].base) != *base) continue;
      m->setCompareBase(all[i].base);
      break;
    }
  }
  // 19.
  if (const std::optional<std::string> focus = value(args, "--focus")) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // Splits at slashes and drops empty pieces, so /a//b gives a and b. A search from the very end
    // finds nothing, min() turns that into the size, and start then steps past it, which ends the
    // loop.
    while (start <= focus->size()) {
      const std::size_t end = std::min(focus->find('/', start), focus->size());
      if (end > start) names.push_back(focus->substr(start, end - start));
      start = end + 1;
    }
    m->focusFixture(names);
  }
  // 20.
  ApplyHistoryStops(*m, args);
  // 21.
  if (const std::optional<std::string> fill = value(args, "--fill")) {
    // NaN would pass through the clamps in ApplyFill() unchanged and reach its cast to an integer,
    // so it is stopped here.
    if (const std::optional<double> pct = kit::NumberText::read(*fill);
        pct && std::isfinite(*pct)) {
      ApplyFill(*m, *pct);
    }
  }
  // 22.
  if (has(args, "--banners") && m->agent && !m->agent->preview)
    m->agent->preview = NewAgentCard();
  // 23.
  ApplyPrivacy(*m, args);
  // A render shows the state the options reach, never a morph towards it
  // (which would run on the real clock and differ from run to run).
  m->setTransition(std::nullopt);
  return m;
}

kit::ScanHistory syntheticHistory(kit::Time start, const std::string& root,
                                  bool incremental,
                                  std::optional<std::string> outcome) {
  // Scaled so that level 50 gives back the typical duration: dividing by 1.1 cancels its factor.
  // Eleven minutes make 660 / 1.1 = 600 for none and 75, 660 for 50, 720 for 25 and 1,380 for 10.
  const auto estimates = [](double minutes) {
    static constexpr std::pair<const char*, double> kFactors[] = {
        {"none", 1.0}, {"75", 1.0}, {"50", 1.1}, {"25", 1.2}, {"10", 2.3}};
    kit::ScanHistory::ETATable table;
    for (const auto& [level, factor] : kFactors) {
      const double s = minutes * 60 / 1.1 * factor;
      // The runs below are at level 50, so that estimate alone is marked as coming from history.
      table[level] = {s, kit::Humanize::duration(s),
                      std::string(level) == "50" ? "history" : "curve", 1};
    }
    return table;
  };
  kit::ScanHistory history;
  history.root = root;
  // Followed by an incremental run, the full one moves 72,000 s back so that it stays the older of
  // the two. Alone, it begins at start itself.
  history.last.full = kit::ScanHistory::Run{
      "full", "schedule",
      "50",   InstantText(incremental ? start - seconds(72'000) : start),
      660,    "11 min",
      "done", std::nullopt};
  history.typical.full = kit::ScanHistory::Typical{660, "11 min", 5};
  history.eta.full = estimates(11);
  if (incremental) {
    // An outcome that was not given reads as done.
    history.last.incremental = kit::ScanHistory::Run{"incremental",
                                                     "schedule",
                                                     "50",
                                                     InstantText(start),
                                                     240,
                                                     "4 min",
                                                     outcome.value_or("done"),
                                                     std::nullopt};
    history.typical.incremental = kit::ScanHistory::Typical{240, "4 min", 5};
    history.eta.incremental = estimates(4);
  }
  return history;
}

// Uses the explain panel's rule, so both write a path the same way.
std::string tildePath(const std::string& path) {
  return ExplainPanel::tilde(path);
}

}  // namespace brevane::ui::Offscreen
