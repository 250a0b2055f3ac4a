/*
 * Answers the explain request for one node. The handle is resolved to an open index and a node,
 * the names below the root give the real path, and both go with the surroundings of the path into
 * report::Explain, whose result is then laid out as JSON. A bad handle or name ends the request
 * before any probe runs.
 */
#include <chrono>

#include "agent/paths.h"
#include "bridge/file_system.h"
#include "cli/names.h"
#include "report/explain.h"
#include "serve/node_ops.h"
#include "serve/ops.h"

namespace brevane::serve {

// The app's explain panel. The probes run under the server's lock, so their
// deadline also bounds how long the next request waits.
Result<nlohmann::json> opExplain(Server& s, const Request& req) {
  auto t = s.handleNode(req.h);
  if (!t) return std::unexpected(t.error());
  auto names = NamesBelowRoot(*t, req.h);
  if (!names) return std::unexpected(names.error());

  report::ExplainInput in;
  // Borrowed, not copied: the open index must stay open until Explain returns.
  in.Index = &t->entry->ix;
  in.RootPath = t->entry->root;
  in.Node = t->node;
  in.Path = revealPath(t->entry->root, *names);
  in.Snapshots = report::snapshotCount();
  // Optional, as is the home folder below: if the lookup fails the field keeps its default and the
  // explanation goes on.
  if (auto fs = bridge::FileSystemOf(in.Path)) in.FsType = fs->type;
  in.Deadline = std::chrono::milliseconds(1500);
  in.Units = 1;
  if (auto home = agent::HomeDir()) in.Home = *home;
  const report::ExplainResult r = report::Explain(s.ctx(), in);

  nlohmann::json shared = nlohmann::json::array();
  for (const report::SharedPlace& p : r.SharedWith) {
    shared.push_back({{"path", p.Path},
                      {"direct", p.Direct},
                      {"bytes", p.Bytes},
                      {"refs", p.Refs}});
  }
  // The distinct figure is computed here as exclusive plus shared_elsewhere; processes is sent as
  // a count, not a list.
  return nlohmann::json{
      {"path", cli::encodeName(in.Path)},
      {"verdict", r.Verdict},
      {"attributed", r.Attributed},
      {"naive", r.Naive},
      {"exclusive", r.Exclusive},
      {"distinct", r.Exclusive + r.SharedElsewhere},
      {"shared_elsewhere", r.SharedElsewhere},
      {"exclusive_approx", r.Approx},
      {"shared_with", std::move(shared)},
      {"shared_with_count", r.SharedPlaces},
      {"probes", nlohmann::json(report::probesJSON(r))},
      {"git", nlohmann::json(report::gitJSON(r))},
      {"processes", r.Processes.size()},
  };
}

}  // namespace brevane::serve
