// The app's one central model: everything the main window, the menu bar
// and the mascot show, and every engine request they cause. It lives on the
// main thread and owns the engine link for the life of the app.
//
// Published fields are read through their getter and written through their
// setter, which emits the field's change signal on every assignment, also
// of the same value; the observers of focusID, scan and review run in their
// setters. Plain fields are public members that no signal follows.
//
// The operations live in one file per concern: app_model_start.cpp (the
// constructor's inputs, live, helperURL, start), app_model_loading.cpp
// (trees and their stops), app_model_history_stops.cpp (the stops
// document), app_model_derived.cpp (derived values and qaLog),
// app_model_compare.cpp (the compare stop and chart options),
// app_model_layout.cpp (the layout cache), app_model_frame.cpp (drawing
// frames and hit tests), app_model_morph.cpp (animated changes).
#pragma once

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/bundle/desktop.h"
#include "app/bundle/env_lookup.h"
#include "app/chart/instrument.h"
#include "app/chart/label.h"
#include "app/chart/pig.h"
#include "app/forecast/forecast_loader.h"
#include "app/forecast/forecast_series.h"
#include "app/history/history_bar.h"
#include "app/history/stops_doc.h"
#include "app/model/agent_controller.h"
#include "app/model/frame_plan.h"
#include "app/privacy/fda_drag_helper.h"
#include "app/privacy/folder_probe.h"
#include "app/privacy/privacy_memory.h"
#include "app/privacy/privacy_review.h"
#include "app/records/breadcrumb.h"
#include "app/records/decode.h"
#include "app/records/growth_records.h"
#include "app/records/privacy_doc.h"
#include "app/records/rfc3339.h"
#include "app/records/scan_history.h"
#include "app/records/small_records.h"
#include "app/settings/user_defaults.h"
#include "app/settings/window_state.h"
#include "app/state/chart_key.h"
#include "app/state/draw_frame.h"
#include "app/state/explain_sheet.h"
#include "app/state/forecast_window.h"
#include "app/state/growth_base.h"
#include "app/state/privacy_state.h"
#include "app/state/scan_move.h"
#include "app/state/scan_state.h"
#include "app/state/stop.h"
#include "app/tasks/clock.h"
#include "app/tasks/engine_link.h"
#include "app/tasks/task.h"
#include "app/texts/status_text.h"
#include "app/transition/scan_transition.h"
#include "app/tree/vtree.h"

namespace brevane::model {

class AppModel : public QObject {
  Q_OBJECT

 public:
  // What the model takes from its surroundings. Every member has the
  // running app's value by default; tests replace them.
  struct Surroundings {
    std::shared_ptr<Clock> clock;                 // SystemClock
    std::shared_ptr<kit::UserDefaults> defaults;  // the user's defaults
    std::vector<std::string> arguments;           // the process's
    kit::EnvLookup env;                           // the process's
    std::optional<bool> release;  // whether this bundle is a release
    // Completes the defaults of any member left empty.
    static Surroundings complete(Surroundings given);
  };

  // A tree built from engine replies, or the first request's error.
  using TreeReply = std::expected<kit::VTree, kit::EngineError>;

  // A cached layout and the text key of what it was laid out from.
  struct CachedLayout {
    std::string key;
    kit::Instrument::Layout layout;
  };
  // An item's placed label (none: it gets none) and all it was placed
  // from, so a steady frame takes it again while they hold.
  struct CachedLabel {
    kit::Patch resting;
    kit::Instrument::Mode mode = kit::Instrument::Mode::flame;
    std::string name;
    std::string size;
    std::optional<kit::Instrument::Label> label;
  };
  // The last pointer position of a history drag and the positions of all
  // bar stops, in one unit.
  struct DragPoint {
    double p = 0;
    std::vector<double> xs;
  };

  explicit AppModel(std::shared_ptr<EngineLink> link, std::string root,
                    Surroundings surroundings = {}, QObject* parent = nullptr);
  ~AppModel() override;

  // The running app's model: the root after "--root", else the home
  // folder; the engine at helperURL() run as `serve --stdio`.
  static std::unique_ptr<AppModel> live();
  // The folder after the first "--root", else the home folder.
  static std::string rootOf(const std::vector<std::string>& arguments,
                            const kit::EnvLookup& env);
  // The engine executable: the bundle's Contents/Helpers/brevane, else
  // $BREVANE_BIN, else the engine of the build tree this program was built
  // in (both found from /proc/self/exe).
  static std::string helperURL();
  // The most recently constructed model, while it exists.
  static AppModel* shared();

  // Starts a task of this model: it runs from the event loop and ends
  // when it finishes, when cancelled, or when the model goes.
  TaskHandle run(Task<void> task) { return tasks_.spawn(std::move(task)); }
  // For helpers that start tasks for the model and read its surroundings.
  const Surroundings& surroundings() const { return surroundings_; }
  std::shared_ptr<Clock> clock() const { return surroundings_.clock; }

  // ---- start-up ----
  // The launch sequence; only the first call does anything.
  Task<void> start();
  // culprits under the current growth base's key.
  std::optional<kit::GrowthReport> growthReport() const;
  // Focuses the folder reached from the focus by these names, if every
  // name names a folder child.
  void focusFixture(const std::vector<std::string>& names);
  // A tree node grew: its growth is known, or one of its children grew.
  static bool fixtureGrew(const kit::TreeNode& node);

  // ---- loading trees and history stops ----
  Task<bool> loadDisk();
  Task<void> load(std::string root);
  Task<void> discoverStops(std::string root);
  Task<std::vector<Stop>> stopsFor(std::string root, bool disk);
  // One tree per stop (none: the model's stops), built into one tree.
  Task<TreeReply> fetch(kit::Json arguments,
                        std::optional<std::vector<Stop>> stops);
  Task<kit::VTree> measureScanned(kit::VTree tree,
                                  std::optional<std::vector<Stop>> stops);
  void show(kit::VTree tree, std::string focus);
  // setTree, with the replaced tree taken apart after the event loop's
  // next turn.
  void replaceTree(kit::VTree tree);
  Task<void> loadAbove();
  // The stops document of a selector; installs the history bar and gives
  // its two frames when the document has one.
  Task<std::optional<std::vector<Stop>>> historyStops(kit::Json selector);
  // The compared stop and the shown stop of a bar.
  std::vector<Stop> historyFrames(const kit::HistoryBar& bar) const;
  // "5 min ago", "3 h ago", "2 d ago".
  static std::string age(double seconds);
  // age of each of the seconds (in time order), neighbours that one text
  // would not tell apart said finer ("10 s ago", "50 s ago").
  static std::vector<std::string> ages(const std::vector<double>& seconds);
  // Labels each past stop (a dated one other than Now) with its age at
  // now, told apart from its neighbours; other stops keep their labels.
  static void labelAges(std::vector<Stop>& stops, kit::Time now);
  // The age texts follow the clock while a history or a dated stop is
  // held: at each whole minute historyNow moves to now and the stops are
  // labelled again (app_model_history_stops.cpp).
  void followClock();
  // One such minute; false when nothing dated is left to follow.
  bool minutePassed();

  // ---- status and events (app_model_status.cpp) ----
  Task<void> refreshStatus();
  void handle(kit::Response event);
  // One "progress" event into scan.
  void progress(const kit::Response& event);
  void rememberFocusPath();
  // Springs the mascot's fatness to the disk's fullness
  // (app_model_spring.cpp).
  void springPig();
  // The fatness the mascot is drawn at: the shown one, before the first
  // status the target itself.
  double displayFatness() const;

  // ---- rescans, cancelling, forecast series, paths (app_model_rescan.cpp,
  // app_model_forecast.cpp, app_model_paths.cpp) ----
  // Scans root (the shown root when none); full rules out an incremental
  // scan.
  void rescan(std::optional<std::string> root, kit::Throttle throttle,
              bool full);
  void cancelScan();
  // Work that an automatic update must not interrupt.
  bool updateBusy() const;
  Task<void> loadForecastSeries();
  // The file-system path (bytes) of a node of the shown tree, or none.
  Task<std::optional<std::string>> pathOf(std::string id);
  void reveal(std::string id);
  void copyPath(std::string id);
  void openTerminal(std::string id);
  void saveWindowState();
  // Claims a refused rescan's error when it is about privacy.
  bool privacyRefusal(const std::string& text);

  // ---- privacy: the permissions review's flow (app_model_privacy.cpp) ----
  // Whether the app may touch the path without a system's question.
  bool mayLook(const std::string& path) const;
  // The decision: scans wait, the agent is held and the review opens;
  // without a privacy document, nothing.
  void beginDeciding();
  // Opens the permissions review and polls the status while it is open;
  // without a privacy document, nothing.
  void openReview();
  // Ends the review; a decision is recorded, and on a first launch the
  // first scan starts.
  void closeReview();
  // Settles every status reply's privacy document, the review's Full Disk
  // Access, the drag panel and the banner.
  void updatePrivacy(const kit::Response& status);
  // The Allow action of the review's current step.
  void allowStep();
  // The summary's scan action.
  void scanAllowed();
  void pollPrivacy();
  void fdaHelperEvent(kit::FDADragHelper::Event event);
  // Recomputes the banner for now.
  void settleBanner();
  // Opens the folder once off the main thread.
  static Task<kit::FolderOpening> openFolder(std::string path);
  // The folders a rescan may open: none with Full Disk Access, else this
  // build's allowed labels, sorted.
  std::vector<std::string> allowedFolders() const;
  bool agentFullDiskAccess() const;
  bool firstLaunch() const;
  static const std::string& privacyIdentity();
  // A folder step's probe, its answer remembered and shown.
  Task<void> answerFolder(std::string path, std::string label);

  // ---- derived values ----
  bool showsBigLoader() const;
  bool plotUsable() const;
  std::string freeSpaceLine() const;
  std::string statusLine() const;
  std::optional<std::string> badgeWindow() const;
  std::optional<kit::StatusText::Tone> menuBarBadge() const;
  double usedFraction() const;
  kit::PigWeight pigWeight() const;
  GrowthBase base() const;
  std::optional<std::string> node(const std::vector<std::string>& names) const;
  // One diagnostic line on standard error when BREVANE_QA_LOG is set.
  void qaLog(const std::string& text) const;
  // What the user is told of a failed engine request: for replies that
  // cannot be read, one plain sentence and the engine's last error line;
  // else the error's own text.
  std::string engineMessage(const kit::EngineError& error) const;

  // ---- compare stop and chart options ----
  // Compares with stops[index]; any stop but the present. Empties the
  // layout caches (the change bands depend on it).
  void compare(int index);
  // The compared stop: the chosen base's stop, else the 24h stop, else the
  // last but one; none with fewer than two stops.
  std::optional<int> compareIndex() const;
  // Whether any node's change against the compared stop is approximate
  // (never during the move after a scan).
  bool anyUnsure() const;
  // The layout inputs for a canvas of this size.
  kit::Instrument::Options options(QSizeF size) const;
  // How many levels the tree goes below the node; 0 for a leaf or an id
  // not in the tree.
  int depthBelow(const std::string& id) const;

  // ---- layout cache and drawing frames ----
  // The layout of the focus for a canvas, from layoutCache while its key
  // holds (restingLayout: without the hover enlargement, from
  // restingCache). None without a tree, for a focus not in it, or for a
  // size that is not finite and positive. The pointer lives until the next
  // call that changes the caches.
  const kit::Instrument::Layout* layout(QSizeF size);
  const kit::Instrument::Layout* restingLayout(QSizeF size);
  // Empties both layout caches; every change of what a layout depends on
  // that its key leaves out (tree contents, compare stop) calls this.
  void clearLayoutCache();
  // The picture for one tick at monotonic time now, with the running morph
  // blended in. Changes no published state: a finished morph is cleared on
  // a later turn of the event loop.
  std::optional<DrawFrame> frame(QSizeF size, Clock::Instant now);
  // The id of the item under the point: the last drawn that contains it.
  static std::optional<std::string> hit(kit::Point point,
                                        const std::optional<DrawFrame>& frame);
  // The morph's timing curve: fast out, slow settle; 0 below 0, 1 above 1.
  static double ease(double x);
  // The running morph's eased progress at monotonic time now; 1 when none
  // runs or it has ended.
  double morphProgress(Clock::Instant now) const;

  // ---- animated changes ----
  // Snapshots the picture as drawn, runs change (once), empties the layout
  // caches (a hover-only change keeps the resting one) and records the
  // transition the frames blend from; under reduced motion none.
  void morph(double duration, bool hoverOnly,
             const std::function<void()>& change);
  // Chooses a chart mode (leaving the mascot view), with a morph.
  void setMode(kit::Instrument::Mode mode);
  // Hovers a node (none: nothing), with a morph.
  void setHover(std::optional<std::string> id);
  // Whether the desktop asks for reduced motion now.
  bool reducesMotion() const;

  // ---- the scan move after a rescan (app_model_scan_move.cpp) ----
  // Plays the change from the scan before to the one just indexed, then
  // hands over to the new tree with the stops and the focus put back.
  // Returns once the move has started.
  Task<void> reloadAfterScan();
  // The root's scan before its newest one, five rings deep.
  Task<TreeReply> previousScan();
  // The two trees with detail fetched where one hides in a remainder an
  // item the other lists; fills that fail are left out.
  Task<std::pair<kit::VTree, kit::VTree>> filled(
      kit::VTree old, kit::VTree current,
      std::optional<std::vector<Stop>> stops);
  // Starts a move from one tree to the other (none when nothing changed
  // enough to show); runClock: the move's own clock drives t, else the
  // caller does.
  void playScanChange(const kit::VTree& from, kit::VTree to,
                      std::optional<std::vector<Stop>> nextStops,
                      Clock::Instant start, bool runClock);
  // The same to a tree held elsewhere too (a drag's cached stop), which
  // the move then shares instead of copying it.
  void playScanChange(const kit::VTree& from, std::shared_ptr<kit::VTree> to,
                      std::optional<std::vector<Stop>> nextStops,
                      Clock::Instant start, bool runClock);
  // The move's clock: a 16 ms tick until the move is 2 s old.
  Task<void> runScanMove();
  // Jumps to the end of the move that plays, if any.
  void finishScanMove();
  // The combined tree laid out at its before generation for this canvas,
  // cached in the move; none without a move. Lives until the next call.
  const kit::Instrument::Layout* beforeLayout(QSizeF size);
  // Ends the move and zooms into the node the chip names.
  void zoomToScanChip();

  // ---- history scrubbing (app_model_history.cpp) ----
  // Stores the bar and shows its shown stop, animated.
  void setHistory(kit::HistoryBar bar);
  void stepShowing(int delta);
  void backToNow();
  Task<void> showHistory(bool animated);
  void beginDragShowing();
  // The pointer's position and one position per bar stop, in one unit.
  Task<void> dragShowing(double to, std::vector<double> positions);
  Task<void> endDragShowing();
  // The folded tree of one bar stop, cached for drags.
  Task<std::optional<kit::VTree>> historyTree(int index);
  // Past trees leave out folders below this many bytes: the stops
  // document's floor, else 16 MiB.
  double historyFloor() const;
  // Numbers the stops documents that installed a bar, so that a tree
  // fetched for an older document is never cached under the newer one's
  // stop indexes.
  int historyDocGeneration = 0;
  // The moves started so far; numbers them.
  int scanMoves = 0;
  // ---- navigation (app_model_navigation.cpp, app_model_refine.cpp,
  // app_model_past.cpp) ----
  // A root the engine keeps saved indexes for, and a path relative to it
  // ("" for the root itself).
  struct PastSelector {
    std::string root;
    std::string path;
    friend bool operator==(const PastSelector&, const PastSelector&) = default;
  };
  // Focuses a folder of the tree and refines it with a deeper reply (a
  // folder without a handle on a past tree: as it was then).
  void zoom(std::string into);
  // Focuses the focus's parent; at the root, the nearest crumb above it.
  void zoomOut();
  // Focuses a crumb's folder, loading it when the tree lacks it.
  void go(kit::Breadcrumb crumb);
  // Asks the engine for the handle of an absolute path (bytes) and refines
  // to it; quiet: a failure is only logged.
  void zoom(std::string toPath, bool quiet);
  // Fetches request (a `tree` request map), grafts it into the tree and
  // focuses focus (the reply's root when it lacks it).
  Task<void> refine(kit::Json request, std::string focus, bool quiet);
  // Refines a folder of a past tree as it was at the shown stop.
  Task<void> refinePast(std::string id);
  // Sets message to why the folder at path (bytes) is missing from the
  // past tree on screen.
  Task<void> explainMissingThen(std::string path);
  // The saved root covering path (bytes) and the path below it.
  std::optional<PastSelector> pastSelector(const std::string& path) const;
  // "<name> is not on disk now" for a past tree's folder that is gone.
  std::optional<std::string> notOnDiskNow(const std::string& id) const;

  // ---- keys, explain sheet and descriptions (app_model_keys.cpp,
  // app_model_explain.cpp, app_model_describe.cpp) ----
  // One item of the breadcrumb bar.
  struct CrumbItem {
    kit::Breadcrumb crumb;
    bool current = false;
    friend bool operator==(const CrumbItem&, const CrumbItem&) = default;
  };
  // A chart key press; true when handled.
  bool key(ChartKey key);
  // Builds the explain sheet of a folder (a leaf: of its folder) in a task.
  void explain(std::string id);
  // The hover and accessibility line of a node; "" without a tree.
  std::string describe(const std::string& id) const;
  // The change note drawn beside a node; none under 100 MB.
  std::optional<std::string> noteChange(const kit::VNode& node) const;
  // The crumbs above the root and down to the focus, the last current.
  std::vector<CrumbItem> crumbItems() const;

  // ---- committing a tree and restoring the focus (app_model_commit.cpp) --
  // Installs a reloaded tree with its stops on the last stop, focused on
  // its root, without animation.
  void commit(kit::VTree tree, std::vector<Stop> stops);
  // Brings the focus back to the folder at path (bytes), or its nearest
  // ancestor in the tree, and follows up on a folder the tree lacks.
  void refocus(std::optional<std::string> path);

  // ---- published fields ----
  const std::optional<kit::VTree>& tree() const { return tree_; }
  void setTree(std::optional<kit::VTree> value);
  const std::string& focusID() const { return focusID_; }
  void setFocusID(std::string value);
  kit::Instrument::Mode mode() const { return mode_; }
  // Not setMode: that name is the animated mode change of the chart work.
  void storeMode(kit::Instrument::Mode value);
  bool showWump() const { return showWump_; }
  void setShowWump(bool value);
  double wumpHorizon() const { return wumpHorizon_; }
  void setWumpHorizon(double value);
  const std::optional<std::string>& hoverID() const { return hoverID_; }
  void setHoverID(std::optional<std::string> value);
  const std::optional<std::string>& cursorID() const { return cursorID_; }
  void setCursorID(std::optional<std::string> value);
  double t() const { return t_; }
  void setT(double value);
  const std::vector<Stop>& stops() const { return stops_; }
  void setStops(std::vector<Stop> value);
  const std::optional<std::string>& compareBase() const { return compareBase_; }
  void setCompareBase(std::optional<std::string> value);
  const std::optional<Transition>& transition() const { return transition_; }
  void setTransition(std::optional<Transition> value);
  const std::vector<kit::Breadcrumb>& above() const { return above_; }
  void setAbove(std::vector<kit::Breadcrumb> value);
  const std::optional<kit::HistoryBar>& history() const { return history_; }
  // Not setHistory: that name is the history scrubbing's operation, which
  // also shows the bar's stop.
  void storeHistory(std::optional<kit::HistoryBar> value);
  bool diskView() const { return diskView_; }
  void setDiskView(bool value);
  const std::vector<kit::NeverScanned>& neverScanned() const {
    return neverScanned_;
  }
  void setNeverScanned(std::vector<kit::NeverScanned> value);
  const std::optional<std::string>& message() const { return message_; }
  void setMessage(std::optional<std::string> value);
  bool showForecast() const { return showForecast_; }
  void setShowForecast(bool value);
  const std::optional<ScanMove>& scanMove() const { return scanMove_; }
  void setScanMove(std::optional<ScanMove> value);
  const std::optional<kit::ScanTransition::Chip>& scanChip() const {
    return scanChip_;
  }
  void setScanChip(std::optional<kit::ScanTransition::Chip> value);
  const std::optional<double>& shownFatness() const { return shownFatness_; }
  void setShownFatness(std::optional<double> value);
  const std::optional<kit::Time>& lastScan() const { return lastScan_; }
  void setLastScan(std::optional<kit::Time> value);
  const std::optional<kit::ScanHistory>& scanHistory() const {
    return scanHistory_;
  }
  void setScanHistory(std::optional<kit::ScanHistory> value);
  const std::optional<kit::ForecastSeries>& forecastSeries() const {
    return forecastSeries_;
  }
  void setForecastSeries(std::optional<kit::ForecastSeries> value);
  ForecastWindow forecastWindow() const { return forecastWindow_; }
  void setForecastWindow(ForecastWindow value);
  const std::optional<std::string>& forecastSeriesError() const {
    return forecastSeriesError_;
  }
  void setForecastSeriesError(std::optional<std::string> value);
  const std::optional<ScanState>& scan() const { return scan_; }
  void setScan(std::optional<ScanState> value);
  bool noIndex() const { return noIndex_; }
  void setNoIndex(bool value);
  // The root shown without an index is not on disk at all.
  bool rootMissing() const { return rootMissing_; }
  void setRootMissing(bool value);
  const std::optional<ExplainSheet>& explainSheet() const {
    return explainSheet_;
  }
  void setExplainSheet(std::optional<ExplainSheet> value);
  const std::optional<kit::PrivacyDoc>& privacy() const { return privacy_; }
  void setPrivacy(std::optional<kit::PrivacyDoc> value);
  bool privacyBanner() const { return privacyBanner_; }
  void setPrivacyBanner(bool value);
  const std::optional<kit::PrivacyReview>& review() const { return review_; }
  void setReview(std::optional<kit::PrivacyReview> value);
  const kit::FDADragHelper& fdaHelper() const { return fdaHelper_; }
  void setFdaHelper(kit::FDADragHelper value);
  const std::optional<bool>& agentAccessFromServe() const {
    return agentAccessFromServe_;
  }
  void setAgentAccessFromServe(std::optional<bool> value);
  bool deciding() const { return deciding_; }
  void setDeciding(bool value);
  const std::optional<std::uint64_t>& avail() const { return avail_; }
  void setAvail(std::optional<std::uint64_t> value);
  const std::optional<std::uint64_t>& capacity() const { return capacity_; }
  void setCapacity(std::optional<std::uint64_t> value);
  const std::optional<kit::Forecast>& forecast() const { return forecast_; }
  void setForecast(std::optional<kit::Forecast> value);
  const std::map<std::string, kit::GrowthReport>& culprits() const {
    return culprits_;
  }
  void setCulprits(std::map<std::string, kit::GrowthReport> value);
  const std::string& root() const { return root_; }
  void setRoot(std::string value);

  // ---- plain fields ----
  kit::Time historyNow;
  std::function<kit::Time()> labelClock;
  std::optional<int> compareBeforeScrub;
  std::optional<kit::StopsDoc> historyDoc;
  std::optional<kit::Json> historySelector;
  bool pastDrawn = false;
  // Shared with the drag's move that ends on them, never changed.
  std::map<int, std::shared_ptr<kit::VTree>> historyTreeCache;
  std::optional<std::pair<int, int>> dragPair;
  std::optional<kit::HistoryBar> historyDrawn;
  int historyGeneration = 0;
  std::optional<int> showingDrag;
  int dragGeneration = 0;
  std::optional<DragPoint> lastDrag;
  int historyTreeFetches = 0;
  QSizeF lastSize{1000, 600};
  std::map<std::string, double> labelWidths;
  // By item id.
  std::map<std::string, CachedLabel> labelCache;
  std::optional<CachedLayout> layoutCache;
  std::optional<CachedLayout> restingCache;
  // The desktop's reduced-motion preference (none: off); asked at every
  // morph, so it answers from what it already knows.
  std::function<bool()> reduceMotion;
  std::optional<DrawFrame> lastFrame;
  std::optional<kit::Time> diskAt;
  std::optional<std::string> scanChipTarget;
  std::map<std::string, std::string> focusPathCache;
  std::optional<TaskHandle> pigSpring;
  // Made with the bundle's engine, once, as the model is made.
  std::shared_ptr<AgentController> agent;
  std::set<std::string> noNewerIndex;
  std::unique_ptr<kit::ForecastLoader> forecastLoader;
  std::optional<double> lastIndexDirs;
  std::optional<TaskHandle> fakeScan;
  std::unique_ptr<FDADragPanelController> fdaPanel;
  std::optional<TaskHandle> privacyPoll;
  // Over the model's defaults, as the model is made.
  std::optional<kit::PrivacyMemory> privacyMemory;
  // Opens a folder of a review step; openFolder unless a test says.
  std::function<Task<kit::FolderOpening>(std::string)> folderProbe;
  // Makes the drag panel (a view); none: no panel shows.
  std::function<std::unique_ptr<FDADragPanelController>()> makeFdaPanel;
  bool snapshotOnly = false;
  std::optional<bool> privacyLostPreview;
  std::optional<bool> agentFullDiskAccessPreview;
  bool noAgentPreview = false;
  std::optional<int> indexCount;
  // Reveal, copy and terminal go here; none: they do nothing.
  std::shared_ptr<Desktop> desktop;
  // Absent in models built for off-screen rendering. Never changes.
  const std::shared_ptr<EngineLink> engine;
  std::optional<TaskHandle> eventsTask;
  bool started = false;
  std::optional<TaskHandle> refreshTask;
  std::optional<TaskHandle> clockTask;

 signals:
  void treeChanged();
  void focusIDChanged();
  void modeChanged();
  void showWumpChanged();
  void wumpHorizonChanged();
  // The desktop's reduced-motion preference changed (reduceMotion answers
  // the new value).
  void reduceMotionChanged();
  void hoverIDChanged();
  void cursorIDChanged();
  void tChanged();
  void stopsChanged();
  void compareBaseChanged();
  void transitionChanged();
  void aboveChanged();
  void historyChanged();
  void diskViewChanged();
  void neverScannedChanged();
  void messageChanged();
  void showForecastChanged();
  void scanMoveChanged();
  void scanChipChanged();
  void shownFatnessChanged();
  void lastScanChanged();
  void scanHistoryChanged();
  void forecastSeriesChanged();
  void forecastWindowChanged();
  void forecastSeriesErrorChanged();
  void scanChanged();
  void noIndexChanged();
  void rootMissingChanged();
  void explainSheetChanged();
  void privacyChanged();
  void privacyBannerChanged();
  void reviewChanged();
  void fdaHelperChanged();
  void agentAccessFromServeChanged();
  void decidingChanged();
  void availChanged();
  void capacityChanged();
  void forecastChanged();
  void culpritsChanged();
  void rootChanged();

 private:
  std::optional<kit::VTree> tree_;
  std::string focusID_;
  kit::Instrument::Mode mode_ = kit::Instrument::Mode::flame;
  bool showWump_ = false;
  double wumpHorizon_ = 0;
  std::optional<std::string> hoverID_;
  std::optional<std::string> cursorID_;
  double t_ = 0;
  std::vector<Stop> stops_{Stop::now()};
  std::optional<std::string> compareBase_;
  std::optional<Transition> transition_;
  std::vector<kit::Breadcrumb> above_;
  std::optional<kit::HistoryBar> history_;
  bool diskView_ = false;
  std::vector<kit::NeverScanned> neverScanned_;
  std::optional<std::string> message_;
  bool showForecast_ = false;
  std::optional<ScanMove> scanMove_;
  std::optional<kit::ScanTransition::Chip> scanChip_;
  std::optional<double> shownFatness_;
  std::optional<kit::Time> lastScan_;
  std::optional<kit::ScanHistory> scanHistory_;
  std::optional<kit::ForecastSeries> forecastSeries_;
  ForecastWindow forecastWindow_ = ForecastWindow::h24;
  std::optional<std::string> forecastSeriesError_;
  std::optional<ScanState> scan_;
  bool noIndex_ = false;
  bool rootMissing_ = false;
  std::optional<ExplainSheet> explainSheet_;
  std::optional<kit::PrivacyDoc> privacy_;
  bool privacyBanner_ = false;
  std::optional<kit::PrivacyReview> review_;
  kit::FDADragHelper fdaHelper_;
  std::optional<bool> agentAccessFromServe_;
  bool deciding_ = false;
  std::optional<std::uint64_t> avail_;
  std::optional<std::uint64_t> capacity_;
  std::optional<kit::Forecast> forecast_;
  std::map<std::string, kit::GrowthReport> culprits_;
  std::string root_;

  // Stores a published field and tells its observers.
  template <class T>
  void publish(T& field, T value, void (AppModel::*changed)()) {
    field = std::move(value);
    emit(this->*changed)();
  }

  // The frame plan and what it was made from besides what empties it:
  // every change of the tree, the transition, the scan move or the layout
  // caches drops the plan.
  struct FramePlanKey {
    const kit::Instrument::Layout* current = nullptr;
    const kit::Instrument::Layout* resting = nullptr;
    std::optional<int> against;
    double t = 0;
    friend bool operator==(const FramePlanKey&, const FramePlanKey&) = default;
  };
  FramePlanKey framePlanKey_;
  std::optional<FramePlan> framePlan_;
  Surroundings surroundings_;
  // What a layout is laid out from, as text (without the hover for the
  // resting layout); none when no layout can be made.
  std::optional<std::string> layoutKey(QSizeF size, bool withHover) const;
  // Numbers the loads, so that a load overtaken by a later one drops its
  // result instead of showing it with the other's stops.
  int loadToken_ = 0;
  // Numbers the rescans, so that a refusal puts back the scan it displaced
  // only while no later rescan replaced it.
  int rescanToken_ = 0;
  // End events seen per scanned root (real path): a displaced scan that
  // ended meanwhile is not put back.
  std::map<std::string, int> scanEnds_;
  // Clears scan when an end event is about its root.
  void endScan(const kit::Response& event);
  Task<void> graftAfterScan(std::string rootID, std::string handle,
                            std::string focus);
  Task<void> reloadAfterIndex();
  // The present tree of the root with this id is on screen.
  bool showsPresent(const std::string& rootID) const;
  Task<void> sendRescan(std::string target, kit::Throttle throttle,
                        bool incremental, std::optional<ScanState> previous,
                        int token);
  // What loading found before it installs it.
  struct HistoryFound {
    kit::StopsDoc doc;
    kit::HistoryBar bar;
    kit::Json selector;
    std::vector<Stop> frames;
  };
  struct FoundStops {
    std::vector<Stop> stops;
    std::optional<HistoryFound> history;
  };
  struct Fetched {
    kit::VTree tree;
    bool capped = false;
    // Of a disk request's present stop.
    bool diskNow = false;
    std::vector<kit::NeverScanned> neverScanned;
    std::optional<kit::Time> diskAt;
    // Of a root request's present stop.
    std::optional<double> lastIndexDirs;
  };
  using FetchReply = std::expected<Fetched, kit::EngineError>;

  Task<std::optional<HistoryFound>> findHistory(kit::Json selector);
  void installHistory(const HistoryFound& found);
  Task<FoundStops> findStops(std::string root, bool disk);
  Task<FetchReply> fetchTrees(kit::Json arguments,
                              std::optional<std::vector<Stop>> stops);
  // What a fetch changes besides its tree.
  void applyFetched(const Fetched& fetched);

  // Last: the tasks end first when the model goes.
  TaskScope tasks_;
};

}  // namespace brevane::model
