// The reload trace: load ROOT (focused as asked), replay the app's answer
// to a finished scan, and check that the first tree it shows is the scan
// move's combined tree and that the zoom survives.
#include <filesystem>
#include <utility>

#include "app/format/number_text.h"
#include "app/trace/reload_trace.h"
#include "app/trace/trace_harness.h"
#include "app/trace/trace_texts.h"

namespace brevane::ui::ReloadTrace {
namespace reload_body {

using namespace std::chrono_literals;
constexpr std::string_view kTrace = "trace-reload";

void Line(std::string_view text) { TraceLine(kTrace, text); }

// What a published tree looked like: its frames and its root's sizes.
struct Published {
  int frames = 0;
  std::vector<double> root;
};

std::optional<std::string> FocusPath(const model::AppModel& m) {
  if (!m.tree()) return std::nullopt;
  return m.tree()->path(m.focusID());
}

bool OnDisk(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() !=
         std::filesystem::file_type::not_found;
}

// The nearest ancestor of path that the file system has.
std::string NearestExisting(std::string path) {
  while (!path.empty() && !OnDisk(path)) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    path = slash == 0 ? std::string("/") : path.substr(0, slash);
  }
  return path;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += "/";
    out += name;
  }
  return out;
}

std::vector<double> RootSizes(const kit::VTree& tree) {
  const kit::VNode* top = tree.node(tree.root);
  if (top == nullptr) return {};
  return {top->a.begin(), top->a.end()};
}

// Focuses the folder of names, in the previous scan when the newest lacks
// it. False when neither scan has it.
model::Task<bool> FocusIn(model::AppModel* m, std::vector<std::string> names) {
  m->focusFixture(names);
  if (m->tree() && m->focusID() == m->tree()->root) {
    model::AppModel::TreeReply previous = co_await m->previousScan();
    if (previous) {
      const std::string top = previous->root;
      m->show(std::move(*previous), top);
      m->focusFixture(names);
    }
  }
  co_return !(m->tree() && m->focusID() == m->tree()->root);
}

// Whether the zoom landed where it should; says why not.
bool ZoomKept(const model::AppModel& m,
              const std::optional<std::string>& before,
              const std::optional<std::string>& after) {
  Line("zoomed to " + before.value_or("?") + " before, " + after.value_or("?") +
       " after the scan landed");
  if (!before || !after) {
    if (before || after) Line("FAIL, the zoom was lost");
    return !before && !after;
  }
  if (OnDisk(*before)) {
    if (*after == *before) return true;
    Line("FAIL, the zoom was lost");
    return false;
  }
  const std::string expected = NearestExisting(*before);
  Line(*before + " was deleted; fell back to " + *after +
       ", message: " + TraceText::orNil(m.message()));
  if (*after == expected && !m.message()) return true;
  Line("FAIL, expected " + expected + " and no message");
  return false;
}

model::Task<void> Body(TraceRun* run, std::string root,
                       std::vector<std::string> focus) {
  model::AppModel& m = run->model;
  co_await m.load(root);
  // A root without an index in a store that holds another shows the other:
  // judging that one would report on the wrong folder.
  if (!m.tree() || m.root() != root) {
    Line("FAIL, no index for " + root);
    co_return;
  }
  if (!focus.empty() && !co_await FocusIn(&m, focus)) {
    Line("FAIL, " + Joined(focus) + " is in neither scan");
    co_return;
  }
  const std::optional<std::string> before = FocusPath(m);

  // Every tree assigned from here on, in order.
  std::vector<Published> published;
  std::optional<std::string> rootless;
  const QMetaObject::Connection watch =
      QObject::connect(&m, &model::AppModel::treeChanged, [&] {
        const std::optional<kit::VTree>& tree = m.tree();
        if (!tree || tree->order.empty()) return;
        const kit::VNode* top = tree->node(tree->root);
        if (top == nullptr) {
          if (!rootless) rootless = tree->root;
          return;
        }
        published.push_back({tree->frames(), {top->a.begin(), top->a.end()}});
      });
  co_await m.reloadAfterScan();
  QObject::disconnect(watch);

  if (m.root() != root) {
    Line("FAIL, no index for " + root);
    co_return;
  }
  if (rootless) {
    Line("FAIL, a published tree's root " + TraceText::quoted(*rootless) +
         " isn't in it");
    run->status = 1;
    co_return;
  }
  if (!m.scanMove()) {
    Line("FAIL, nothing changed between the two scans (no move)");
    co_return;
  }
  // While the move plays, its combined tree is the tree on screen (the
  // move keeps the rest of the combination without it).
  const kit::VTree& moved = m.tree() ? *m.tree() : m.scanMove()->combined.tree;
  if (moved.node(moved.root) == nullptr) {
    Line("FAIL, the move's root " + TraceText::quoted(moved.root) +
         " isn't in its tree");
    run->status = 1;
    co_return;
  }
  const std::vector<double> movedRoot = RootSizes(moved);
  std::string first = "none";
  if (!published.empty()) {
    first = std::to_string(published.front().frames) + " frames, root " +
            kit::NumberText::list(published.front().root);
  }
  Line(std::to_string(published.size()) + " tree(s) published; the first has " +
       first);
  Line("the move's tree has " + std::to_string(moved.frames()) +
       " frames, root " + kit::NumberText::list(movedRoot));
  if (published.empty() || published.front().frames != moved.frames() ||
      published.front().root != movedRoot) {
    Line("FAIL, another tree was shown before the move");
    run->status = 1;
    co_return;
  }
  Line("OK, the move's tree came first; no frame of the new scan before it");
  run->status = 0;
  if (focus.empty()) co_return;

  m.finishScanMove();
  co_await TraceSleep(&m, 300ms);
  if (!ZoomKept(m, before, FocusPath(m))) run->status = 1;
}

}  // namespace reload_body

int run(const std::string& root, const std::vector<std::string>& focus) {
  return RunTrace(root, {}, [&](TraceRun& r) {
    return reload_body::Body(&r, root, focus);
  });
}

}  // namespace brevane::ui::ReloadTrace
