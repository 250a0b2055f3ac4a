// The disk trace: the whole-drive view opens, prints its top level, and
// each scanned root on it zooms to its own folder without leaving the disk
// view.
#include "app/format/format.h"
#include "app/format/number_text.h"
#include "app/trace/reload_trace.h"
#include "app/trace/trace_harness.h"
#include "app/trace/trace_texts.h"
#include "app/tree/disk_role.h"

namespace brevane::ui::ReloadTrace {
namespace disk_body {

using namespace std::chrono_literals;
constexpr std::string_view kTrace = "trace-disk";

void Line(std::string_view text) { TraceLine(kTrace, text); }

// Gives "?" both for an id the tree doesn't know and for a node without a role, so a listing goes
// on past either.
std::string RoleText(const kit::VNode* node) {
  if (node == nullptr || !node->role) return "?";
  return std::string(kit::rawValue(*node->role));
}

// "volume:Data, root:home, free:Free".
std::string Parts(const kit::VTree& disk, const kit::VNode& top) {
  std::string out;
  for (const auto& id : top.kids) {
    if (!out.empty()) out += ", ";
    const kit::VNode* kid = disk.node(id);
    out += RoleText(kid) + ":" + (kid ? kid->name.str() : "unknown id " + id);
  }
  return out;
}

// Lets the zoom's refinement land: up to 40 looks at the message, 50 ms
// apart while none shows, then 0.4 s more.
model::Task<void> Settle(model::AppModel* m) {
  for (int i = 0; i < 40; ++i) {
    // There is no break: once a message shows, the looks that are left run through without
    // suspending. If none ever shows, the loop takes 2 s and the whole wait 2.4 s.
    if (!m->message()) co_await TraceSleep(m, 50ms);
  }
  co_await TraceSleep(m, 400ms);
}

std::string Crumbs(const model::AppModel& m) {
  std::string out;
  for (const model::AppModel::CrumbItem& item : m.crumbItems()) {
    if (!out.empty()) out += " › ";
    out += item.crumb.label;
  }
  return out;
}

model::Task<void> Body(TraceRun* run) {
  model::AppModel& m = run->model;
  // Failure is the starting point, so the early returns below need to print only their reason.
  run->status = 1;
  if (!co_await m.loadDisk() || !m.tree()) {
    Line(
        "FAIL, the disk view didn't open (no index, or an engine without "
        "`disk`)");
    co_return;
  }
  // A copy, not a reference: `top` and the later lookups point into it, and it has to outlast the
  // zooms, during which the model may change its own tree.
  const kit::VTree disk = *m.tree();
  const kit::VNode* top = disk.node(disk.root);
  if (top == nullptr) {
    Line("FAIL, the root " + TraceText::quoted(disk.root) +
         " isn't in the tree");
    co_return;
  }
  Line("top " + top->name + " " +
       kit::Format::size(TraceText::lastBytes(*top, disk.unit)) + "; parts " +
       Parts(disk, *top));
  std::vector<std::string> never;
  for (const kit::NeverScanned& place : m.neverScanned()) {
    never.push_back(place.label);
  }
  Line("never scanned " + kit::NumberText::list(never));
  // From here the listing counts as a pass, and the zooms can only take it back. A disk without
  // scanned roots therefore ends in OK.
  run->status = 0;

  std::vector<std::string> roots;
  for (const auto& id : top->kids) {
    const kit::VNode* kid = disk.node(id);
    if (kid != nullptr && kid->role == kit::DiskRole::root) roots.push_back(id);
  }
  for (const std::string& part : roots) {
    m.zoom(part);
    co_await Settle(&m);
    // Looked up again after the wait, in the model's present tree, since pointers taken before a
    // suspension may no longer hold.
    const kit::VNode* focus = m.tree() ? m.tree()->node(m.focusID()) : nullptr;
    if (focus == nullptr) {
      Line("FAIL, the focus " + TraceText::quoted(m.focusID()) +
           " isn't in the tree");
      run->status = 1;
      break;
    }
    const kit::VTree& tree = *m.tree();
    const kit::VNode* shownTop = tree.node(tree.root);
    const std::string path = tree.path(m.focusID());
    Line("zoomed " + path + " · breadcrumb " + Crumbs(m) + " · children " +
         std::to_string(focus->kids.size()) + " · top still " +
         (shownTop && shownTop->role
              ? std::string(kit::rawValue(*shownTop->role))
              : std::string("none")));
    const kit::VNode* shownPart = disk.node(part);
    // The zoom passes only if the tree on show is still topped by the volume and the focus has the
    // full path that the copy recorded for this root. A mismatch marks the run as failed but lets
    // the other roots be tried.
    if (shownTop == nullptr || shownTop->role != kit::DiskRole::volume ||
        !shownPart->facts->fullPath || *shownPart->facts->fullPath != path) {
      run->status = 1;
    }
    // Reached after a mismatch too, so the next root isn't zoomed to from inside this one.
    m.zoomOut();
    m.zoomOut();
  }
  Line(run->status == 0 ? "OK" : "FAIL");
}

}  // namespace disk_body

int disk(const std::string& root) {
  return RunTrace(root, {}, [](TraceRun& r) { return disk_body::Body(&r); });
}

}  // namespace brevane::ui::ReloadTrace
