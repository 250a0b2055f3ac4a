// Status refresh, engine events, rescans, forecast series and node paths
// against the scripted engine, for what the real one cannot be made to do
// on cue (a refusal, an end event of another root, a reply without bytes),
// and the manual clock for the refresh loop and the fake scan.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/model/app_model.h"
#include "app/model/fake_scan.h"
#include "app/model/testing/test_support.h"
#include "app/tasks/scripted_engine.h"
#include "app/tree/test_trees.h"

namespace brevane::model {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::App;
using testing::ReplyOf;
using testing::RunToEnd;
using testing::ScriptedEngine;
using testing::SpinUntil;

const kit::Time kStart = *kit::ParseRFC3339("2026-03-01T12:00:00Z");

// Answers status with `status`, refuses everything else.
ScriptedEngine::Script StatusOnly(std::shared_ptr<kit::Json> status) {
  // The script shares the Json instead of copying it, so a test can assign a new value to *status
  // and the next refresh sees it.
  return [status](const ScriptedEngine::Request& r)
             -> std::optional<kit::Engine::Reply> {
    if (r.op == "status") return ReplyOf(*status);
    return testing::Refused("no " + r.op + " here");
  };
}

// Keeps what the model hands to the desktop, in call order, so that a test can compare the exact
// bytes and nothing is opened or copied for real.
class RecordingDesktop : public Desktop {
 public:
  void reveal(const std::string& path) override { revealed.push_back(path); }
  void copy(const std::string& text) override { copied.push_back(text); }
  void openTerminal(const std::string& folder) override {
    terminals.push_back(folder);
  }
  std::vector<std::string> revealed, copied, terminals;
};

// Shared by all the suites below, which are aliases of it. The models it builds use its clock,
// environment map and desktop, so a test steers a model by changing these members, also after the
// model was made. The environment function holds a pointer to the fixture, so a model must not be
// used after its fixture is gone.
struct Fixture : ::testing::Test {
  std::unique_ptr<AppModel> Model(std::shared_ptr<EngineLink> link,
                                  std::string root = "/r") {
    App();
    AppModel::Surroundings s;
    s.clock = clock;
    // The map is read at each call, not copied, so the fake scan tests can set or change their
    // variable between two rescans of one model.
    s.env = [this](const char* name) -> std::optional<std::string> {
      auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    // The process id keeps test processes that run side by side apart. Tests within one process
    // share this file.
    s.defaults = std::make_shared<kit::UserDefaults>(
        (fs::temp_directory_path() /
         ("brevane-events-" + std::to_string(::getpid()) + ".json"))
            .string());
    s.arguments = {"Brevane"};
    s.release = true;
    auto model =
        std::make_unique<AppModel>(std::move(link), std::move(root), s);
    model->desktop = desktop;
    return model;
  }
  // Runs everything the event loop holds now (tasks started, replies).
  void Settle() {
    // Several passes, because work handled in one pass may queue more for the next, as a reply
    // that resumes a task does. It does not wait for anything that takes real time; use SpinUntil
    // where a condition must come true.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStart);
  std::map<std::string, std::string> env;
  std::shared_ptr<RecordingDesktop> desktop =
      std::make_shared<RecordingDesktop>();
  // Declared last and so destroyed first: the tasks' scope goes away while clock, environment and
  // desktop still exist.
  TaskScope scope;
};

// Turns a Json line into the decoded form that handle() takes. A line that does not decode fails
// the test through the expectation and yields an empty response, so the caller never dereferences
// a missing one.
kit::Response Event(const kit::Json& line) {
  kit::Engine::Reply r = ReplyOf(line);
  EXPECT_TRUE(r.has_value());
  return r.value_or(kit::Response{});
}

using StatusTest = Fixture;

TEST_F(StatusTest, FiguresComeFromTheReplyElseItsForecast) {
  auto status = std::make_shared<kit::Json>();
  auto engine = std::make_shared<ScriptedEngine>(StatusOnly(status));
  auto model = Model(engine);
  struct Case {
    kit::Json reply;
    std::optional<std::uint64_t> avail, capacity;
  } cases[] = {
      {{{"avail", 7}, {"capacity", 9}, {"forecast", {{"avail", 5}}}}, 7, 9},
      {{{"forecast", {{"avail", 5}, {"capacity", 10}}}}, 5, 10},
      {kit::Json::object(), std::nullopt, std::nullopt},
  };
  // One model runs through all cases. The first shows that the reply's own 7 wins over the
  // forecast's 5, the second that the forecast fills in, and the third that figures missing from
  // both are cleared instead of kept from the case before.
  for (const Case& c : cases) {
    *status = c.reply;
    ASSERT_TRUE(RunToEnd(scope, model->refreshStatus()));
    EXPECT_EQ(model->avail(), c.avail) << c.reply;
    EXPECT_EQ(model->capacity(), c.capacity) << c.reply;
  }
  EXPECT_FALSE(model->forecast());
  EXPECT_TRUE(model->culprits().empty());
}

TEST_F(StatusTest, LastScanIsTheNewestReadableIndexOfTheShownRoot) {
  auto status = std::make_shared<kit::Json>(kit::Json{
      {"indexes",
       {{{"root", "/r"}, {"path", "a"}, {"created", "2026-03-01T10:00:00.5Z"}},
        {{"root", "/r"}, {"path", "b"}, {"created", "2026-03-01T11:00:00Z"}},
        {{"root", "/other"},
         {"path", "c"},
         {"created", "2026-03-02T00:00:00Z"}},
        {{"root", "/r"}, {"path", "d"}, {"created", "yesterday"}}}}});
  auto engine = std::make_shared<ScriptedEngine>(StatusOnly(status));
  auto model = Model(engine);
  ASSERT_TRUE(RunToEnd(scope, model->refreshStatus()));
  // Entry b wins: a is an hour older, c is newer but belongs to another root, and d has a date
  // that cannot be read.
  EXPECT_EQ(model->lastScan(), kit::ParseRFC3339("2026-03-01T11:00:00Z"));
  // The count takes in all four entries, also the one of another root and the one with the
  // unreadable date.
  EXPECT_EQ(model->indexCount, 4);
  // Without an index list the count stays and the last scan goes.
  *status = {{"avail", 1}};
  ASSERT_TRUE(RunToEnd(scope, model->refreshStatus()));
  EXPECT_EQ(model->indexCount, 4);
  EXPECT_FALSE(model->lastScan());
  // A failed status changes nothing at all.
  auto refusing = std::make_shared<ScriptedEngine>(
      [](const ScriptedEngine::Request&) -> std::optional<kit::Engine::Reply> {
        return testing::Refused("busy");
      });
  auto other = Model(refusing);
  // A value set by hand, to tell a figure left alone from one that was cleared.
  other->setAvail(3);
  ASSERT_TRUE(RunToEnd(scope, other->refreshStatus()));
  EXPECT_EQ(other->avail(), 3u);
}

TEST_F(StatusTest, ScanHistoryMatchesThroughASymbolicLink) {
  const fs::path dir = fs::temp_directory_path() /
                       ("brevane-link-" + std::to_string(::getpid()));
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  // One entry of the status reply's scan list. The mode is also the key under "last", so a test
  // can tell by the filled field which of two entries for the same root was taken.
  auto history = [](const std::string& root, const std::string& mode) {
    return kit::Json{{"root", root},
                     {"last",
                      {{mode,
                        {{"mode", mode},
                         {"start", "2026-03-01T10:00:00Z"},
                         {"duration_s", 1},
                         {"duration_h", "1s"},
                         {"outcome", "done"}}}}},
                     {"typical", kit::Json::object()},
                     {"eta", kit::Json::object()}};
  };
  const std::string real = (dir / "real").string();
  // Two entries match the real folder and differ only in mode, which makes the order of the search
  // visible.
  auto status = std::make_shared<kit::Json>(
      kit::Json{{"scans",
                 {history("/elsewhere", "full"), history(real, "incremental"),
                  history(real, "full")}}});
  // The model is opened by the link while the reply names the real folder. Comparing the two
  // strings would find nothing.
  auto model = Model(std::make_shared<ScriptedEngine>(StatusOnly(status)),
                     (dir / "link").string());
  ASSERT_TRUE(RunToEnd(scope, model->refreshStatus()));
  ASSERT_TRUE(model->scanHistory());
  // The entry keeps the spelling of the reply; it is not rewritten to the link.
  EXPECT_EQ(model->scanHistory()->root, real);
  EXPECT_TRUE(model->scanHistory()->last.incremental) << "the first match";
  fs::remove_all(dir);
}

TEST_F(StatusTest, TheRefreshLoopAsksEvery120Seconds) {
  auto status = std::make_shared<kit::Json>(kit::Json::object());
  auto engine = std::make_shared<ScriptedEngine>(StatusOnly(status));
  auto model = Model(engine);
  ASSERT_TRUE(RunToEnd(scope, model->start()));
  // Counts every status request since the engine was made, including those of start(), so the
  // checks below work with differences.
  auto statuses = [&] {
    const auto ops = engine->ops();
    return std::count(ops.begin(), ops.end(), "status");
  };
  // Lets the requests that belong to start() finish, so that the count taken next is a firm base.
  Settle();
  const auto atStart = statuses();
  // One second short of the interval. The next advance of a single second completes the 120, which
  // pins the interval from both sides.
  clock->advance(119s);
  Settle();
  EXPECT_EQ(statuses(), atStart);
  clock->advance(1s);
  ASSERT_TRUE(SpinUntil([&] { return statuses() >= atStart + 1; }));
  // The loop sleeps again once the refresh is over.
  ASSERT_TRUE(SpinUntil([&] { return clock->scheduled() == 1; }));
  clock->advance(120s);
  ASSERT_TRUE(SpinUntil([&] { return statuses() >= atStart + 2; }));
  Settle();
  // Checked for equality after settling, since the waits above use >= and would also accept a loop
  // that asks too often.
  EXPECT_EQ(statuses(), atStart + 2);
}

using ProgressTest = Fixture;

TEST_F(ProgressTest, TheFirstEventStartsAScanState) {
  // No engine is needed, because the events are passed straight to handle(). The shown root
  // differs from the scanned one to show that the state takes its root from the event.
  auto model = Model(nullptr, "/shown");
  // Stands in for the total as long as the events bring no estimate of their own; the 500 expected
  // below comes from here.
  model->lastIndexDirs = 500;
  model->handle(Event({{"event", "progress"},
                       {"root", "/scanned"},
                       {"dirs", 40},
                       {"current_path", "/scanned/a"},
                       {"phase", "listing"},
                       {"bytes", 1000}}));
  ASSERT_TRUE(model->scan());
  EXPECT_EQ(model->scan()->root, "/scanned");
  EXPECT_EQ(model->scan()->started, kStart);
  EXPECT_EQ(model->scan()->throttle, kit::Throttle::none);
  // The event has no dirs_done, so the plain dirs figure of 40 is used.
  EXPECT_EQ(model->scan()->done, 40);
  EXPECT_EQ(model->scan()->eta.estimatedTotal, 500);

  // A later event keeps root, start and throttle; a missing path and
  // byte count keep theirs, a missing phase clears it.
  clock->advance(5s);
  // Carries both dirs and dirs_done, of which dirs_done wins: 60, not 90. Its own estimate of 700
  // replaces the 500 taken from the last index.
  model->handle(Event({{"event", "progress"},
                       {"root", "/elsewhere"},
                       {"dirs", 90},
                       {"dirs_done", 60},
                       {"estimated_total", 700}}));
  EXPECT_EQ(model->scan()->root, "/scanned");
  EXPECT_EQ(model->scan()->started, kStart);
  EXPECT_EQ(model->scan()->done, 60);
  EXPECT_EQ(model->scan()->currentPath, "/scanned/a");
  EXPECT_EQ(model->scan()->bytes, 1000u);
  EXPECT_EQ(model->scan()->phase, std::nullopt);
  EXPECT_EQ(model->scan()->eta.estimatedTotal, 700);
}

TEST_F(ProgressTest, AnotherModeStartsTheEstimateOver) {
  auto model = Model(nullptr);
  // Sends one sample and then moves the clock, so consecutive samples lie two seconds apart.
  auto at = [&](int done, const char* mode) {
    model->handle(Event({{"event", "progress"},
                         {"root", "/r"},
                         {"dirs_done", done},
                         {"estimated_total", 1000},
                         {"mode", mode}}));
    clock->advance(2s);
  };
  // Six samples from 0 to 500, 100 folders every two seconds: a constant 50 folders per second
  // from which a remaining time can be worked out.
  for (int done = 0; done <= 500; done += 100) at(done, "full");
  ASSERT_TRUE(model->scan()->eta.seconds()) << "a steady pace to go on";
  // The count also falls from 500 to 0 here. Samples of the two modes measure different work, so
  // the old pace must not carry over.
  at(0, "incremental");
  EXPECT_EQ(model->scan()->mode, "incremental");
  EXPECT_FALSE(model->scan()->eta.seconds()) << "one sample: no pace yet";
  // Only the pace starts over; the total is there again at once because this event brings it too.
  EXPECT_EQ(model->scan()->eta.estimatedTotal, 1000);
}

using EndTest = Fixture;

TEST_F(EndTest, EndEventsClearOnlyTheirOwnRootsScan) {
  const fs::path dir =
      fs::temp_directory_path() / ("brevane-end-" + std::to_string(::getpid()));
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  const std::string real = (dir / "real").string();
  const std::string link = (dir / "link").string();
  // Clearing the scan and showing a message are separate decisions: a failure of another root is
  // reported but leaves the running scan alone, while a cancellation of the scan's own root clears
  // it without a word. When both error and stderr are given, stderr is shown without its leading
  // program name. An unhandled event name, or none, changes nothing.
  struct Case {
    kit::Json event;
    bool cleared;
    std::optional<std::string> message;
  } cases[] = {
      {{{"event", "scan_cancelled"}, {"root", "/other"}}, false, std::nullopt},
      {{{"event", "scan_failed"}, {"root", "/other"}, {"error", "disk gone"}},
       false,
       "Scan failed: disk gone"},
      {{{"event", "scan_failed"}, {"root", real}},
       true,
       "Scan failed: unknown error"},
      // An unreadable root, as the engine reports it: its reason, not how
      // the scan's process ended.
      {{{"event", "scan_failed"},
        {"root", real},
        {"error", "scan: exit status 1"},
        {"stderr", "brevane: scan root: open: permission denied"}},
       true,
       "Scan failed: scan root: open: permission denied"},
      {{{"event", "scan_cancelled"}, {"root", real}}, true, std::nullopt},
      {{{"event", "finished"}, {"root", real}}, false, std::nullopt},
      {{{"root", real}}, false, std::nullopt},
  };
  for (const Case& c : cases) {
    // A new model for each case, so neither a message nor a cleared scan can come from the case
    // before.
    auto model = Model(nullptr, "/shown");
    // The scan is started by the link and the events name the real folder, so the end is
    // recognised only if both lead to the same place. The state is set before rescan() returns,
    // hence no settling.
    model->rescan(link, kit::Throttle::p50, true);
    ASSERT_TRUE(model->scan());
    model->handle(Event(c.event));
    EXPECT_EQ(!model->scan(), c.cleared) << c.event;
    EXPECT_EQ(model->message(), c.message) << c.event;
  }
  fs::remove_all(dir);
}

// A root with one folder that has a handle, as the engine would serve it.
kit::VTree Served(const std::string& index) {
  // The index becomes the first part of both handles, and a node's id is "h:" plus its handle:
  // Served("1") has the nodes h:1:0 and h:1:5. Trees of different indexes therefore share no ids
  // although names and sizes agree.
  return kit::VTree::serve(std::vector<kit::TreeNode>{kit::testing::reply(
      R"({"h": ")" + index + R"(:0", "name": "/r", "kind": "dir", "alloc": 100,
          "children": [{"h": ")" +
      index + R"(:5", "name": "sub", "kind": "dir", "alloc": 50}]})")});
}

// Holds the tree request of a graft until the test releases it.
ScriptedEngine::Script HoldGraft() {
  // A script that returns nothing leaves the request held, to be answered later by release(). Only
  // tree requests with a handle are held; a status gets an empty reply and everything else is
  // refused.
  return [](const ScriptedEngine::Request& r)
             -> std::optional<kit::Engine::Reply> {
    if (r.op == "tree" && r.args.contains("h")) return std::nullopt;
    if (r.op == "status") return ReplyOf(kit::Json::object());
    return testing::Refused("no " + r.op + " here");
  };
}

// The same folder with a new size of 60 and a child that Served() does not have, so the arrival of
// h:1:9 shows that the graft took place.
std::optional<kit::Engine::Reply> GraftReply(const ScriptedEngine::Request&) {
  return ReplyOf(kit::Json::parse(R"({"node": {"h": "1:5", "name": "sub",
      "kind": "dir", "alloc": 60, "children": [{"h": "1:9", "name": "deep",
      "kind": "dir", "alloc": 30}]}})"));
}

TEST_F(EndTest, AnIndexOfAnotherRootGraftsIntoTheTreeShownWhenItArrives) {
  auto engine = std::make_shared<ScriptedEngine>(HoldGraft());
  auto model = Model(engine);
  model->setTree(Served("1"));
  model->setFocusID("h:1:5");
  // The other root's index does not replace the tree shown; the model asks again only for the
  // focused folder, by its handle.
  model->handle(Event({{"event", "indexed"}, {"root", "/elsewhere"}}));
  // The task that sends the request runs on the event loop, so it has to be waited for before its
  // arguments can be read.
  ASSERT_TRUE(SpinUntil([&] { return engine->heldCount() == 1; }));
  EXPECT_EQ(engine->requests.back().args["h"], "1:5");
  engine->release(GraftReply);
  ASSERT_TRUE(SpinUntil([&] { return model->tree()->node("h:1:9"); }));
  EXPECT_EQ(model->focusID(), "h:1:5");
  ASSERT_TRUE(model->transition()) << "the grafted folder morphs in";
  EXPECT_DOUBLE_EQ(model->transition()->duration, 0.22);
  EXPECT_FALSE(model->transition()->hoverOnly);

  // Another root loaded, or a past stop drawn, while the reply was on its
  // way: the result is dropped, not grafted into the old tree.
  for (bool past : {false, true}) {
    // The graft before this loop, and the tree put in by its first turn, changed the model. Each
    // turn starts again from a fresh tree, focus and flag.
    model->setTree(Served("1"));
    model->setFocusID("h:1:5");
    model->pastDrawn = false;
    model->handle(Event({{"event", "indexed"}, {"root", "/elsewhere"}}));
    ASSERT_TRUE(SpinUntil([&] { return engine->heldCount() == 1; }));
    // In the past case the tree is the same as before, so the reply would still fit and the flag
    // alone must stop it. In the other case the index differs and the focused handle is gone.
    kit::VTree other = Served(past ? "1" : "2");
    model->setTree(other);
    model->pastDrawn = past;
    engine->release(GraftReply);
    // That something does not happen cannot be waited for, so the loop is run empty before the
    // comparison.
    Settle();
    EXPECT_EQ(*model->tree(), other) << "past " << past;
  }
}

TEST_F(EndTest, AnIndexOfTheShownRootOrInTheDiskViewReloads) {
  // The two reasons to reload, one per turn: the event names the shown root, or the disk view is
  // open and the event names some other root.
  for (bool disk : {false, true}) {
    auto engine = std::make_shared<ScriptedEngine>(HoldGraft());
    auto model = Model(engine);
    model->setTree(Served("1"));
    model->setFocusID("h:1:5");
    model->setDiskView(disk);
    // The running scan is of the shown root in both turns. In the disk turn the event is about
    // another root, so this scan has to survive the reload.
    ScanState running;
    running.root = "/r";
    model->setScan(running);
    Settle();
    // Setting the tree, focus and view may already have sent requests. They are dropped here, so
    // what is checked below was caused by the event.
    engine->requests.clear();
    model->handle(
        Event({{"event", "indexed"}, {"root", disk ? "/elsewhere" : "/r"}}));
    // The status request is the sign that the reload has run; the checks below would prove little
    // before it.
    ASSERT_TRUE(SpinUntil([&] {
      const auto ops = engine->ops();
      return std::find(ops.begin(), ops.end(), "status") != ops.end();
    }));
    EXPECT_EQ(engine->heldCount(), 0u) << "no graft";
    // A request concerns the disk if it is the disk operation itself or another operation with a
    // disk argument, so both forms count.
    const bool diskAsked = std::any_of(
        engine->requests.begin(), engine->requests.end(), [](const auto& r) {
          return r.op == "disk" || r.args.contains("disk");
        });
    EXPECT_EQ(diskAsked, disk);
    EXPECT_EQ(!model->scan(), !disk) << "only the shown root's scan ended";
  }
}

}  // namespace
}  // namespace brevane::model

namespace brevane::model {
namespace {

using RescanTest = Fixture;

// Answers every request with the reply of `op`, or refuses it.
ScriptedEngine::Script Answers(
    std::map<std::string, std::optional<kit::Engine::Reply>> byOp) {
  // The table knows three outcomes: an operation with a reply gets it, one listed without a reply
  // is held until the test releases it, and one not listed is refused.
  return [byOp](const ScriptedEngine::Request& r)
             -> std::optional<kit::Engine::Reply> {
    auto it = byOp.find(r.op);
    if (it == byOp.end()) return testing::Refused("no " + r.op + " here");
    return it->second;
  };
}

// For the shown root a scan is incremental only with an index and a tree to build on. For a root
// given by the caller the model's own index and tree say nothing, so the full flag alone decides:
// "/other" goes incremental even with no index and no tree here.
TEST_F(RescanTest, ArgumentsFollowTheRootAndTheIndex) {
  struct Case {
    std::optional<std::string> root;
    bool full, noIndex, tree;
    kit::Json args;
    std::string mode;
  } cases[] = {
      {std::nullopt,
       false,
       false,
       true,
       {{"root", "/r"}, {"throttle", "50"}, {"incremental", true}},
       "incremental"},
      {std::nullopt,
       false,
       true,
       true,
       {{"root", "/r"}, {"throttle", "50"}},
       "full"},
      {std::nullopt,
       false,
       false,
       false,
       {{"root", "/r"}, {"throttle", "50"}},
       "full"},
      {"/other",
       false,
       true,
       false,
       {{"root", "/other"}, {"throttle", "50"}, {"incremental", true}},
       "incremental"},
      {"/other",
       true,
       false,
       true,
       {{"root", "/other"}, {"throttle", "50"}},
       "full"},
  };
  for (const Case& c : cases) {
    auto engine = std::make_shared<ScriptedEngine>(
        Answers({{"rescan", ReplyOf({{"started", true}})}}));
    auto model = Model(engine);
    model->setNoIndex(c.noIndex);
    if (c.tree) model->setTree(Served("1"));
    model->lastIndexDirs = 1234;
    model->rescan(c.root, kit::Throttle::p50, c.full);
    ASSERT_TRUE(model->scan());
    EXPECT_EQ(model->scan()->mode, c.mode);
    // The folder count of the last index belongs to the shown root, so it serves as the estimate
    // only when no other root is named.
    EXPECT_EQ(model->scan()->eta.estimatedTotal,
              c.root ? std::nullopt : std::optional<double>(1234));
    // The scan state checked above is there at once; the request itself goes out from the event
    // loop.
    Settle();
    ASSERT_FALSE(engine->requests.empty());
    EXPECT_EQ(engine->requests.back().op, "rescan");
    EXPECT_EQ(engine->requests.back().args, c.args);
  }
  // While the privacy decision runs nothing happens.
  auto engine = std::make_shared<ScriptedEngine>(Answers({}));
  auto model = Model(engine);
  // The flag blocks the rescan before any state is set, so there is neither a scan on show nor a
  // request.
  model->setDeciding(true);
  model->rescan(std::nullopt, kit::Throttle::none, true);
  Settle();
  EXPECT_FALSE(model->scan());
  EXPECT_TRUE(engine->requests.empty());
}

TEST_F(RescanTest, ARefusalPutsBackTheScanItDisplaced) {
  auto engine = std::make_shared<ScriptedEngine>(
      Answers({{"rescan", testing::Refused("rescan: /r is already being "
                                           "scanned")}}));
  auto model = Model(engine);
  ScanState running;
  running.root = "/r";
  // An unusual count that marks this state, so that finding 77 again proves the old scan came back
  // and not a fresh one for the same root.
  running.done = 77;
  model->setScan(running);
  // Replaces the running state at once, before the engine has answered; the refusal then has to
  // undo that.
  model->rescan(std::nullopt, kit::Throttle::none, true);
  ASSERT_TRUE(SpinUntil([&] { return model->message().has_value(); }));
  EXPECT_EQ(*model->message(), "rescan: /r is already being scanned");
  ASSERT_TRUE(model->scan()) << "the running scan is still shown";
  EXPECT_EQ(model->scan()->done, 77);

  // When the displaced scan ended meanwhile, nothing comes back.
  engine =
      std::make_shared<ScriptedEngine>(Answers({{"rescan", std::nullopt}}));
  model = Model(engine);
  model->setScan(running);
  model->rescan(std::nullopt, kit::Throttle::none, true);
  // The rescan must be on its way before the end event arrives, or the test would not cover the
  // moment between request and refusal.
  ASSERT_TRUE(SpinUntil([&] { return engine->heldCount() == 1; }));
  // The index of /r ends the scan that was displaced. Putting it back after the refusal would show
  // a scan that no event will ever end.
  model->handle(Event({{"event", "indexed"}, {"root", "/r"}}));
  engine->release([](const ScriptedEngine::Request&) {
    return std::optional(
        testing::Refused("rescan: /r is already being "
                         "scanned"));
  });
  ASSERT_TRUE(SpinUntil([&] { return model->message().has_value(); }));
  EXPECT_FALSE(model->scan());
}

TEST_F(RescanTest, PrivacyAndCloudRefusals) {
  auto engine = std::make_shared<ScriptedEngine>(Answers(
      {{"rescan", testing::Refused("rescan: /h/Documents is privacy-"
                                   "protected: it needs Full Disk Access")},
       {"status", ReplyOf(kit::Json{{"privacy",
                                     {{"folders", kit::Json::array()},
                                      {"needs_permission", 0},
                                      {"unmeasured_bytes", 0},
                                      {"full_disk_access", true}}}})}}));
  auto model = Model(engine);
  // An earlier message, to show that opening the review clears it and that the refusal's raw text
  // does not take its place.
  model->setMessage("old");
  model->rescan("/h/Documents", kit::Throttle::none, true);
  // The review opens only after the status request, whose reply brings the current privacy
  // figures.
  ASSERT_TRUE(SpinUntil([&] { return model->review().has_value(); }));
  EXPECT_FALSE(model->message());
  EXPECT_FALSE(model->scan());
  EXPECT_EQ(engine->ops().back(), "status") << "refreshed before the review";

  // Called directly with engine texts. True means the refusal was recognised and dealt with, here
  // by a message of its own; false leaves the text to the caller.
  EXPECT_TRUE(model->privacyRefusal("x is a cloud folder: no"));
  EXPECT_EQ(model->message(),
            "That's a cloud folder. Brevane doesn't scan it, so no files "
            "download.");
  EXPECT_FALSE(model->privacyRefusal("disk full"));
}

TEST_F(RescanTest, FakeScansTickOnTheModelsClock) {
  auto engine = std::make_shared<ScriptedEngine>(Answers({}));
  auto model = Model(engine);
  model->setTree(Served("1"));
  // The variable holds the length of the fake scan in seconds, and the model looks at it at each
  // rescan.
  env["BREVANE_FAKE_SCAN"] = "12";
  model->rescan(std::nullopt, kit::Throttle::none, true);
  Settle();
  ASSERT_TRUE(model->scan());
  // Half of the 12 seconds. No folder count of an earlier index is set, so the fake total is
  // 400000 and half of it is 200000.
  clock->advance(6s);
  Settle();
  ASSERT_TRUE(model->scan());
  EXPECT_EQ(model->scan()->done, 200000) << "half of 400000 at half time";
  // The path is made up from the root, the name of a folder directly below it and a fixed ending.
  EXPECT_EQ(model->scan()->currentPath, "/r/sub/node_modules/.pnpm");
  // A second fake scan replaces the first, which stops feeding it.
  model->rescan(std::nullopt, kit::Throttle::none, true);
  Settle();
  // Now 13 seconds after the first fake scan began, past its end at 12, but only 7 seconds into
  // the second. If the first were still running, its end would clear the state here.
  clock->advance(7s);
  Settle();
  ASSERT_TRUE(model->scan()) << "the first one's end does not clear it";
  EXPECT_LT(model->scan()->done, 400000);
  // The second fake scan has now had 13 seconds and is over, which leaves no scan.
  clock->advance(6s);
  Settle();
  EXPECT_FALSE(model->scan());
  // The fake scans, including their ends, sent nothing to the engine.
  EXPECT_TRUE(engine->requests.empty());

  // Cancelled, it clears the scan at once; a word scans for real.
  model->rescan(std::nullopt, kit::Throttle::none, true);
  // No settling in between: a fake scan has no engine whose event would have to be awaited, unlike
  // a real one.
  model->cancelScan();
  EXPECT_FALSE(model->scan());
  // Not a number, so the variable is ignored and the rescan goes to the engine.
  env["BREVANE_FAKE_SCAN"] = "soon";
  model->rescan(std::nullopt, kit::Throttle::none, true);
  Settle();
  EXPECT_EQ(engine->ops().back(), "rescan");
}

TEST_F(RescanTest, AFakeScanOfNoTimeIsOneFinalEvent) {
  auto engine = std::make_shared<ScriptedEngine>(Answers({}));
  auto model = Model(engine);
  model->setTree(Served("1"));
  env["BREVANE_FAKE_SCAN"] = "0";
  std::vector<std::optional<ScanState>> seen;
  // Notes the state at every change signal. The states in between are gone by the time the loop
  // has settled, so reading scan() afterwards would miss them.
  QObject::connect(model.get(), &AppModel::scanChanged,
                   [&] { seen.push_back(model->scan()); });
  model->rescan(std::nullopt, kit::Throttle::none, true);
  Settle();
  EXPECT_FALSE(model->scan()) << "cleared after its one event";
  // The running state, the one event, then none.
  ASSERT_EQ(seen.size(), 3u);
  // The middle state must exist before its phase and count are read; the last one is expected to
  // be empty.
  ASSERT_TRUE(seen[1]);
  EXPECT_EQ(seen[1]->phase, "writing index");
  EXPECT_EQ(seen[1]->done, 400000);
  EXPECT_TRUE(engine->requests.empty());
}

TEST_F(RescanTest, AFakeScanSkipsKidsThatNameNoNode) {
  auto engine = std::make_shared<ScriptedEngine>(Answers({}));
  auto model = Model(engine);
  kit::VTree tree = Served("1");
  // The id is added to the root's children without a node of that name, so a lookup for it finds
  // nothing.
  tree.nodes.findToEdit(tree.root)->kids.push_back("no such node");
  model->setTree(std::move(tree));
  env["BREVANE_FAKE_SCAN"] = "12";
  model->rescan(std::nullopt, kit::Throttle::none, true);
  Settle();
  ASSERT_TRUE(model->scan());
  // The folder names are collected from the nodes that exist, so the dangling child leaves the
  // path as it would be without it.
  EXPECT_EQ(model->scan()->currentPath, "/r/sub/node_modules/.pnpm");
  clock->advance(12s);
  Settle();
  EXPECT_FALSE(model->scan());
}

// The folder count is the fraction of the total of 1000, cut to a whole number: 0.9699 gives 969.
// The phase changes at 0.97. The name shown goes by the fraction times 997, cut and taken round
// the list: with two names 966 is even and picks a, while 967 and 997 are odd and pick b. An empty
// list leaves the bare root as the path.
TEST(FakeScanTest, EventLines) {
  const struct {
    const char* name;
    std::string root;
    std::vector<std::string> names;
    double fraction;
    std::optional<std::string> phase;  // none: the line does not read
    std::int64_t dirs;
    std::string path;
  } cases[] = {
      {"start", "/r", {"a", "b"}, 0, "scanning", 0, "/r/a/node_modules/.pnpm"},
      {"below the switch",
       "/r",
       {"a", "b"},
       0.9699,
       "scanning",
       969,
       "/r/a/node_modules/.pnpm"},  // ⌊0.9699 × 997⌋ = 966
      {"at the switch",
       "/r",
       {"a", "b"},
       0.97,
       "writing index",
       970,
       "/r/b/node_modules/.pnpm"},  // ⌊0.97 × 997⌋ = 967
      {"the end",
       "/r",
       {"a", "b"},
       1,
       "writing index",
       1000,
       "/r/b/node_modules/.pnpm"},
      {"no names", "/r", {}, 0.5, "scanning", 500, "/r"},
      {"a quote and a backslash",
       "/q\"r",
       {"x\\y"},
       0.5,
       "scanning",
       500,
       "/q\"r/x\\y/node_modules/.pnpm"},
      // The engine sends such a root in its byte form, which a progress
      // event's root does not take: the event is skipped.
      {"not UTF-8", "/r\xff", {"a"}, 0.5, std::nullopt, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line =
        FakeScan::eventLine(c.root, c.names, c.fraction, 1000);
    // Read by the decoder for engine lines, so the quote and the backslash are tested as a round
    // trip: the line must be valid JSON and give back the very same root and path.
    Result<kit::Response> event = kit::DecodeResponse(line);
    ASSERT_EQ(event.has_value(), c.phase.has_value()) << line;
    // Where no phase is expected the line must fail to decode, and there is no event to look into.
    if (!event) continue;
    EXPECT_EQ(event->event, "progress");
    EXPECT_EQ(event->root, c.root);
    EXPECT_EQ(event->dirs, c.dirs);
    EXPECT_EQ(event->dirsDone, c.dirs);
    EXPECT_EQ(event->estimatedTotal, 1000);
    EXPECT_EQ(event->currentPath, c.path);
    EXPECT_EQ(event->phase, c.phase);
  }
  // The raw text is compared because a decoded event does not show the order of the keys. The
  // first 40 characters end right after the 5, which is half of 10.
  EXPECT_EQ(FakeScan::eventLine("/r", {"a"}, 0.5, 10).substr(0, 40),
            R"({"event":"progress","root":"/r","dirs":5)");
}

TEST_F(RescanTest, CancelWaitsForTheEnginesEvent) {
  auto engine = std::make_shared<ScriptedEngine>(
      Answers({{"rescan", ReplyOf({{"started", true}})},
               {"cancel_scan", ReplyOf({{"cancelled", true}})}}));
  auto model = Model(engine);
  model->rescan(std::nullopt, kit::Throttle::none, true);
  // Follows the rescan directly, before either request has gone out; the engine still gets them in
  // this order.
  model->cancelScan();
  Settle();
  EXPECT_EQ(engine->requests.back().op, "cancel_scan");
  EXPECT_EQ(engine->requests.back().args, (kit::Json{{"root", "/r"}}));
  // The engine has already answered that it cancelled, yet the state stays and keeps updates busy.
  // Only the event ends it, so the display does not run ahead of the scan.
  EXPECT_TRUE(model->scan());
  EXPECT_TRUE(model->updateBusy());
  model->handle(Event({{"event", "scan_cancelled"}, {"root", "/r"}}));
  EXPECT_FALSE(model->scan());
  EXPECT_FALSE(model->updateBusy());
}

using ForecastTest = Fixture;

TEST_F(ForecastTest, SeriesFailuresAndLateReplies) {
  // A reply without its line's bytes is a bad response.
  auto engine = std::make_shared<ScriptedEngine>(
      [](const ScriptedEngine::Request&) -> std::optional<kit::Engine::Reply> {
        // A default response carries no raw line. The series is read from those bytes, so there is
        // nothing to parse even though the request itself succeeded.
        return kit::Response{};
      });
  auto model = Model(engine);
  ASSERT_TRUE(RunToEnd(scope, model->loadForecastSeries()));
  EXPECT_EQ(model->forecastSeriesError(),
            "The forecast graph needs a newer engine (forecast_series): bad "
            "response from engine");
  // The defaults of a model on which no window was chosen.
  EXPECT_EQ(engine->requests.back().args,
            (kit::Json{{"window", "24h"}, {"points", 500}}));

  // A reply for a window the user has left is dropped.
  auto held = std::make_shared<ScriptedEngine>(
      Answers({{"forecast_series", std::nullopt}}));
  model = Model(held);
  model->setForecastWindow(ForecastWindow::d7);
  // Spawned instead of run to its end, because it cannot finish while the reply is held. The
  // handle tells later when it has.
  TaskHandle loading = scope.spawn(model->loadForecastSeries());
  ASSERT_TRUE(SpinUntil([&] { return held->heldCount() == 1; }));
  // The window changes while the request for seven days is under way, which makes the reply
  // released below outdated.
  model->setForecastWindow(ForecastWindow::h24);
  held->release([](const ScriptedEngine::Request&) {
    return std::optional(ReplyOf(kit::Json::parse(
        R"({"schema": "brevane.forecast_series/1", "window": "7d",
            "capacity": 1000})")));
  });
  // Waits for the load itself. Checking earlier would find no series merely because the reply had
  // not been handled.
  ASSERT_TRUE(SpinUntil([&] { return loading.done(); }));
  EXPECT_FALSE(model->forecastSeriesError()) << "the reply was a series";
  EXPECT_FALSE(model->forecastSeries());
}

using PathTest = Fixture;

TEST_F(PathTest, PathsComeFromTheEngineAndReachTheDesktop) {
  auto engine = std::make_shared<ScriptedEngine>(
      [](const ScriptedEngine::Request& r)
          -> std::optional<kit::Engine::Reply> {
        // Only the folder's handle can be revealed. The root is refused like everything else,
        // which gives the case without a path below.
        if (r.op == "reveal" && r.args["h"] == "1:5") {
          return ReplyOf({{"path", {{"b64", "L3Ivc3Vi/w=="}}}});  // /r/sub\xff
        }
        return testing::Refused("no");
      });
  auto model = Model(engine);
  kit::VTree tree = Served("1");
  // A file has no handle of its own: its id is the folder's id followed by "/file:" and the name.
  // Its path therefore has to come from the folder's path plus the name.
  kit::VNode file("h:1:5/file:f", "f", "h:1:5", {1});
  file.kind = kit::NodeKind::file;
  // Children, order and node map must agree, so the file is entered in all three before finish()
  // is called on the changed tree.
  tree.nodes.findToEdit("h:1:5")->kids.push_back(file.id);
  tree.order.push_back(file.id);
  tree.nodes.insert(file);
  tree.finish(kit::VTree::restRemainder);
  model->setTree(tree);

  auto path = testing::Await(scope, model->pathOf("h:1:5"));
  // Two layers: the outer one says whether the task came to a result in time, the inner one
  // whether the node has a path.
  ASSERT_TRUE(path && *path);
  EXPECT_EQ(**path, "/r/sub\xff");
  // The folder's odd byte passes through unchanged; the name is appended to the bytes and not to a
  // repaired text.
  EXPECT_EQ(testing::Await(scope, model->pathOf("h:1:5/file:f")).value(),
            "/r/sub\xff/f");
  EXPECT_EQ(testing::Await(scope, model->pathOf("h:1:0")).value(), std::nullopt)
      << "the engine could not reveal the root";

  model->reveal("h:1:5");
  model->copyPath("h:1:5");
  model->openTerminal("h:1:5/file:f");
  Settle();
  // Finder and terminal need the exact bytes to find the folder. The clipboard takes text, so
  // there the invalid byte becomes U+FFFD, the three bytes EF BF BD.
  EXPECT_EQ(desktop->revealed, std::vector<std::string>{"/r/sub\xff"});
  EXPECT_EQ(desktop->copied, std::vector<std::string>{"/r/sub\xEF\xBF\xBD"});
  // Asked for a file, the terminal opens the folder that contains it.
  EXPECT_EQ(desktop->terminals, std::vector<std::string>{"/r/sub\xff"});

  // The focus's path is remembered for the window state; the root's is
  // never saved.
  model->setFocusID("h:1:5");
  // Setting the focus only starts the lookup. Saving before the engine's answer is in the cache
  // would leave the focus path out.
  ASSERT_TRUE(SpinUntil([&] { return model->focusPathCache.size() == 1; }));
  model->saveWindowState();
  auto saved =
      kit::WindowState::restore(*model->surroundings().defaults, std::nullopt);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->root, "/r");
  EXPECT_TRUE(saved->focusPath);
  // The cache still holds the folder's path from before. The second save must not write it for the
  // root, so the restored state has no focus path.
  model->setFocusID("h:1:0");
  model->saveWindowState();
  saved =
      kit::WindowState::restore(*model->surroundings().defaults, std::nullopt);
  EXPECT_FALSE(saved->focusPath);
}

}  // namespace
}  // namespace brevane::model
