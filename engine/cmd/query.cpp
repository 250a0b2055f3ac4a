/*
 * Answers a single request from the command line by running it through a serve::Server in this
 * process. runQuery parses the flags, rejects combinations that make no sense, and copies the
 * values into a Request. Fixture requests go to their own functions; other ops are handled by the
 * server, and the reply is emitted with ok set. Exit status 2 marks a usage error, and 3 an op
 * that found no covering index.
 */
#include "cmd/query.h"

#include <array>

#include "cli/flags.h"
#include "cli/json.h"
#include "covering/lookup.h"
#include "fixture/app_fixture.h"
#include "serve/loop.h"
#include "serve/server.h"

namespace brevane::cmd {
namespace {

using json = nlohmann::json;

// Shown when no op was given; the longer text below answers an op whose arguments don't fit.
constexpr char kQueryUsage[] =
    "usage: brevane query "
    "tree|disk|stops|ancestors|resolve|reveal|fixture|explain [flags]";
constexpr char kLongUsage[] =
    "usage: brevane query "
    "tree|disk|stops|ancestors|resolve|reveal|fixture|explain [flags] (stops: "
    "--root R or --disk; fixture: --root R, --disk or --history [--now T])";
// An op missing here is refused as unknown. Both usage texts repeat these names and have to change
// with the list.
constexpr std::array<std::string_view, 8> kOps{"tree",      "disk",    "stops",
                                               "ancestors", "resolve", "reveal",
                                               "fixture",   "explain"};

Error QueryUsage(std::string text) {
  return Error::Exit(2, Error(std::move(text)));
}

Error Usage2(const Error& e) { return Error::Exit(2, e); }

// An op error: exit 3 when no saved index covers what was asked.
Error OpError(const Error& e) {
  if (e.Is(covering::ErrNoIndex())) return Error::Exit(3, e);
  return e;
}

}  // namespace

Status runQuery(Args args) {
  if (args.empty()) return Fail(QueryUsage(kQueryUsage));
  const std::string op = args[0];
  std::string root, path, h, base, index, base_index, at, now;
  std::int64_t generation = 0, rings = 4;
  double min_fraction = 0.001;
  bool disk = false, history = false, as_json = true;
  cli::FlagSet flags("query " + op);
  flags.String(&root, "root", "", "tree: index root");
  flags.String(&path, "path", "",
               "tree: path below root; resolve: absolute path");
  flags.String(&h, "h", "", "node handle <indexID>:<node>");
  flags.String(&base, "base", "", "tree: growth base (1h, 24h, 7d, previous)");
  flags.String(&index, "index", "", "tree: a saved index file (/abs/path.bvx)");
  flags.String(&base_index, "base-index", "",
               "tree: growth base from a saved index file");
  flags.Int64(&generation, "generation", 0,
              "tree: 0 the root's newest index, 1 the previous one");
  flags.Int64(&rings, "rings", 4, "tree levels");
  flags.Double(&min_fraction, "min-fraction", 0.001,
               "merge rows below this fraction of the focus (disk: of the "
               "capacity)");
  flags.String(&at, "at", "",
               "tree, disk: a stop's time (RFC 3339, from query stops)");
  flags.Bool(&disk, "disk", false,
             "fixture: the whole disk (as query disk) instead of --root; "
             "stops: the disk's stops");
  flags.Bool(&history, "history", false,
             "fixture: write the synthetic history fixture into an empty "
             "store directory named by BREVANE_HOME");
  flags.String(&now, "now", "",
               "fixture --history: the current time (RFC 3339; default now)");
  flags.Bool(&as_json, "json", true, "JSON output (always)");
  if (Status st = flags.Parse(args.subspan(1)); !st) {
    return Fail(Usage2(st.error()));
  }
  // Checked only after the flags have parsed, so an unknown op with a bad flag reports the flag.
  const bool known = std::ranges::find(kOps, op) != kOps.end();
  // --disk goes with fixture or stops and excludes --root. --history goes with fixture alone and
  // excludes both --root and --disk. --now needs --history, and since WasSet is asked, even an
  // empty --now is refused without it.
  if (!flags.Args().empty() || !known ||
      (disk && ((op != "fixture" && op != "stops") || !root.empty())) ||
      (history && (op != "fixture" || !root.empty() || disk)) ||
      (flags.WasSet("now") && !history)) {
    return Fail(QueryUsage(kLongUsage));
  }
  // Returns before a server is created, as writing the history fixture needs none.
  if (history) return fixture::queryHistoryFixture(now);
  serve::Request req;
  req.op = op;
  req.root = root;
  req.path = path;
  req.h = h;
  req.base = base;
  req.index = index;
  req.base_index = base_index;
  req.at = at;
  // Zero means the newest index and is left out of the request, so the field keeps its initial
  // state.
  if (generation != 0) req.generation = generation;
  req.rings = rings;
  req.min_fraction = min_fraction;
  // Only stops carries disk in the request. For fixture the flag picks the function called below.
  if (op == "stops") req.disk = disk;

  // Descriptor 1 is standard output, where emit writes the reply.
  auto server = serve::Server::newServer(serve::FdWriter(1));
  if (!server) return std::unexpected(server.error());
  if (op == "fixture") {
    return disk ? fixture::queryDiskFixture(**server, req)
                : fixture::queryFixture(**server, req);
  }
  // When explain is given a path but no handle, a resolve request on the same server turns the
  // path into one first. If that fails, its error is returned in place of an explain reply.
  if (op == "explain" && req.h.empty()) {
    serve::Request resolve;
    resolve.op = "resolve";
    resolve.path = path;
    auto got = (*server)->handle(resolve);
    if (!got) return Fail(OpError(got.error()));
    req.h = (*got)["h"].get<std::string>();
  }
  auto reply = (*server)->handle(req);
  if (!reply) return Fail(OpError(reply.error()));
  // Setting a key on a JSON array or scalar throws, so a reply of another kind is replaced by an
  // empty object before ok is added.
  if (!reply->is_object()) *reply = json::object();
  (*reply)["ok"] = true;
  return (*server)->emit(*reply);
}

}  // namespace brevane::cmd
