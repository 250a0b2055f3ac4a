/*
 * Builds fixture documents from two server replies: the status facts, then a tree of one root or
 * of the disk. Each function copies chosen keys into the status document, strips machine-specific
 * fields, and emits the result. The order matters, since stripping works on the copied document
 * and must be finished before emit.
 */
#include "cmd/query_fixture.h"

#include "cli/json.h"
#include "covering/lookup.h"
#include "store/canonical.h"

namespace brevane::cmd {
namespace {

using json = nlohmann::json;

Error FixtureUsage(const Error& e) { return Error::Exit(2, e); }

// The status facts the app draws beside a tree.
Result<json> StatusFacts(serve::Server& s) {
  serve::Request status;
  status.op = "status";
  auto reply = s.handle(status);
  if (!reply) return std::unexpected(reply.error());
  json doc = json::object();
  // A key the reply lacks is written as null, so all four are present in every fixture.
  for (const char* key : {"avail", "capacity", "forecast", "culprits"}) {
    doc[key] = reply->value(key, json());
  }
  return doc;
}

// Unlike the status keys, a key missing from the source is left out of the target, not set to
// null.
void CopyPresent(const json& from, json& to,
                 std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (auto it = from.find(key); it != from.end()) to[key] = *it;
  }
}

// Erasing by key throws on a non-object, so a null growth_base is left as it is.
void DropIndex(json& growth_base) {
  if (growth_base.is_object()) growth_base.erase("index");
}

}  // namespace

// Recurses through children, so every level of the tree is cleaned. Anything that isn't an object
// is left untouched, which also ends the recursion for odd entries.
void stripIdentity(json& value) {
  if (!value.is_object()) return;
  value.erase("fid");
  value.erase("crtime");
  if (auto it = value.find("growth_base"); it != value.end()) DropIndex(*it);
  if (auto it = value.find("children"); it != value.end() && it->is_array()) {
    for (json& kid : *it) stripIdentity(kid);
  }
}

Status queryFixture(serve::Server& s, const serve::Request& req) {
  if (req.root.empty()) {
    return Fail(FixtureUsage(Error("query fixture: --root required")));
  }
  auto root = store::Canonical(req.root);
  if (!root) return Fail(FixtureUsage(root.error()));
  auto doc = StatusFacts(s);
  if (!doc) return std::unexpected(doc.error());
  // A copy keeps the caller's other settings, such as rings and min_fraction. The path is cleared
  // so that the tree starts at the root itself.
  serve::Request tree = req;
  tree.op = "tree";
  tree.root = *root;
  tree.path.clear();
  auto reply = s.handle(tree);
  if (!reply) {
    if (reply.error().Is(covering::ErrNoIndex())) {
      return Fail(Error::Exit(3, reply.error()));
    }
    return std::unexpected(reply.error());
  }
  // Runs before the copy, so that copying and stripping work on the expanded reply.
  cli::ExpandRawJSON(*reply);
  (*doc)["root"] = *root;
  CopyPresent(*reply, *doc,
              {"node", "truncated", "growth_base", "growth_error"});
  // This is the document's own growth_base; those inside nodes are handled by stripIdentity.
  if (auto it = doc->find("growth_base"); it != doc->end()) DropIndex(*it);
  if (auto it = doc->find("node"); it != doc->end()) stripIdentity(*it);
  return s.emit(*doc);
}

Status queryDiskFixture(serve::Server& s, const serve::Request& req) {
  auto doc = StatusFacts(s);
  if (!doc) return std::unexpected(doc.error());
  serve::Request disk = req;
  disk.op = "disk";
  auto reply = s.handle(disk);
  if (!reply) return std::unexpected(reply.error());
  (*doc)["root"] = "disk";
  // The status facts already hold a capacity key, so the disk reply's capacity is stored as
  // disk_capacity and both survive.
  CopyPresent(*reply, *doc,
              {"node", "truncated", "volume", "at", "unaccounted_raw",
               "overcount", "never_scanned", "hint"});
  (*doc)["disk_capacity"] = reply->value("capacity", json());
  if (auto it = doc->find("node"); it != doc->end()) stripIdentity(*it);
  return s.emit(*doc);
}

}  // namespace brevane::cmd
