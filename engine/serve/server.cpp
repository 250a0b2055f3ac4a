/*
 * Answers decoded requests, writes output lines and keeps count of the relay threads running
 * beside the request loop. respond holds the server lock while handle looks up and runs the op,
 * then builds the reply around its result. Three mutexes divide the work: one for requests and
 * shared state, one for output lines, one for the relay count. Relays use the server until they
 * end, so it must outlive them.
 */
#include "serve/server.h"

#include <exception>

#include "agent/paths.h"
#include "bvx/fault.h"
#include "cli/json.h"
#include "cli/quote.h"
#include "serve/ops.h"
#include "threads/start.h"

namespace brevane::serve {

Server::Server(store::Store st, LineSink out)
    : st_(std::move(st)), out_(std::move(out)) {}

// The order matters: cancelling makes the relays stop their children, waiting lets them finish
// with the server's members, and only then are the indexes closed.
Server::~Server() {
  cancel();
  waitRelays();
  close();
}

Result<std::unique_ptr<Server>> Server::newServer(LineSink out) {
  auto st = store::Store::Default();
  if (!st) return std::unexpected(st.error());
  return std::make_unique<Server>(std::move(*st), std::move(out));
}

// Cuts the last path component: /a/store/index gives /a/store, /index gives / and a bare index
// gives a dot.
std::string Server::home() const {
  const std::string base = agent::CleanPath(st_.Base);
  const std::size_t slash = base.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return base.substr(0, slash);
}

Result<nlohmann::json> Server::handle(const Request& req) {
  OpFn op = FindOp(req.op);
  if (op == nullptr) return Fail("unknown op " + cli::Quote(req.op));
  return op(*this, req);
}

nlohmann::json Server::respond(const Request& req) {
  Result<nlohmann::json> reply;
  {
    std::lock_guard lock(mu_);
    // A file truncated or damaged under its mapping fails this request
    // instead of ending the process.
    reply = bvx::UnderFaultTrap([&] { return handle(req); });
    // Done under the same lock, before another request can meet the dead mapping.
    if (!reply) dropLost();
  }
  // The id as the library holds it (null where it cannot); emit writes
  // the request's own text of it.
  nlohmann::json id = nlohmann::json::parse(req.id, nullptr, false);
  // Parsing without exceptions yields a discarded value for bad text, which must not go into the
  // reply.
  if (id.is_discarded()) id = nullptr;
  if (!reply) {
    return nlohmann::json{{"error", reply.error().message()},
                          {"id", std::move(id)},
                          {"ok", false}};
  }
  // Anything but an object is replaced by an empty one, as members can be added only to an object.
  if (!reply->is_object()) *reply = nlohmann::json::object();
  (*reply)["id"] = std::move(id);
  (*reply)["ok"] = true;
  return std::move(*reply);
}

Status Server::emit(const nlohmann::json& obj, std::string_view id) {
  std::string line;
  try {
    line =
        id.empty() ? cli::DumpJSON(obj) : cli::DumpJSONWithRaw(obj, "id", id);
  } catch (const std::exception& e) {
    // Serializing can throw, for example on a string that is not valid UTF-8. An error line with
    // the same id goes out instead, so the client still gets an answer.
    nlohmann::json held = nullptr;
    if (obj.is_object() && obj.contains("id")) held = obj["id"];
    line = cli::DumpJSONWithRaw(
        nlohmann::json{{"error", e.what()}, {"id", held}, {"ok", false}}, "id",
        id.empty() ? cli::DumpJSON(held) : std::string(id));
  }
  line += '\n';
  // The text is built before the lock is taken; the lock keeps replies and relay events from
  // mixing within a line.
  std::lock_guard lock(out_mu_);
  return out_(line);
}

void Server::close() {
  // Takes the server lock itself, so the caller must not hold it. The loop relies on closeIndex
  // removing the entry.
  std::lock_guard lock(mu_);
  while (!by_id_.empty()) closeIndex(by_id_.begin()->first);
}

// Reads node 0 of each index under the fault trap to find unreadable mappings. The ids are
// collected first because closing an index changes the map being walked.
void Server::dropLost() {
  std::vector<std::uint32_t> lost;
  for (const auto& [id, entry] : by_id_) {
    auto probe = bvx::UnderFaultTrap([&] { return entry->ix.Node(0); });
    if (!probe) lost.push_back(id);
  }
  for (std::uint32_t id : lost) closeIndex(id);
}

Result<std::vector<DataRoot>> Server::dataRoots() const {
  return data_roots_(st_.Base);
}

Status Server::startRelay(std::function<void()> run) {
  {
    std::lock_guard lock(relays_mu_);
    // Counted before the thread exists, so waitRelays cannot see zero while a relay is just
    // starting.
    ++relays_;
  }
  Status started =
      threads::Detach("rescan relay", [this, run = std::move(run)]() mutable {
        run();
        // The relay's own state goes first, and the count is lowered and
        // notified under the lock: waitRelays cannot return, and the
        // server go, before this thread is done with it.
        run = nullptr;
        std::lock_guard lock(relays_mu_);
        --relays_;
        relays_ended_.notify_all();
      });
  if (!started) {
    std::lock_guard lock(relays_mu_);
    --relays_;
  }
  return started;
}

// Must not be called with the server lock held: a relay takes that lock before it ends, and both
// would wait forever.
void Server::waitRelays() {
  std::unique_lock lock(relays_mu_);
  relays_ended_.wait(lock, [this] { return relays_ == 0; });
}

std::vector<std::uint32_t> Server::openIDs() const {
  std::vector<std::uint32_t> ids;
  for (const auto& [id, entry] : by_id_) ids.push_back(id);
  return ids;
}

}  // namespace brevane::serve
