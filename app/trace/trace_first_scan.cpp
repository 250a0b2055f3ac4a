// The first-scan trace: a root shown as never scanned leaves its empty
// state once the app's answer to a finished scan has run.
#include "app/trace/reload_trace.h"
#include "app/trace/trace_harness.h"

namespace brevane::ui::ReloadTrace {
namespace first_scan_body {

constexpr std::string_view kTrace = "trace-first-scan";

void Line(std::string_view text) { TraceLine(kTrace, text); }

model::Task<void> Body(TraceRun* run, std::string root) {
  model::AppModel& m = run->model;
  m.setNoIndex(true);
  m.setTree(std::nullopt);
  co_await m.reloadAfterScan();
  const bool shown = !m.noIndex() && m.tree();
  Line(std::string("noIndex ") + (m.noIndex() ? "true" : "false") + ", tree " +
       (m.tree() ? "shown" : "none") + ", message " +
       m.message().value_or("none"));
  run->status = 1;
  // A reload that fell back to another root shows that one, not ROOT.
  if (m.root() != root) {
    Line("FAIL, no index for " + root);
  } else if (shown) {
    Line("OK, the empty state is over after the first scan");
    run->status = 0;
  } else {
    Line("FAIL");
  }
}

}  // namespace first_scan_body

int firstScan(const std::string& root) {
  return RunTrace(root, {},
                  [&](TraceRun& r) { return first_scan_body::Body(&r, root); });
}

}  // namespace brevane::ui::ReloadTrace
