// The serve protocol's server: the state one `serve --stdio` run keeps
// between requests (the open indexes behind the node handles, the use
// counter that orders them) and the answering of one decoded request.
// The line transport around it is serveLoop (serve/loop.h); `query`, `du /`
// and `top /` call handle directly, without the transport and its lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "bvx/reader.h"
#include "bvx/shared_with.h"
#include "errors/error.h"
#include "serve/request.h"
#include "store/store.h"

namespace brevane::serve {

// Writes one whole line (the newline included) and flushes it.
using LineSink = std::function<Status(std::string_view line)>;

// One index the server holds open; node handles point into it.
struct OpenIndex {
  bvx::Index ix;
  std::string path;        // the index file's path exactly as it was requested
  std::string root;        // the root path from the index's header
  std::uint64_t used = 0;  // the use counter at its last use
};

// The most indexes of one root kept open at once.
inline constexpr std::size_t kOpenPerRoot = 3;

// The "no index" error: lookups that find no saved index wrap it, and it
// carries exit status 3 for the command line.
const Error& ErrNoIndex();

class Server {
 public:
  Server(store::Store st, LineSink out);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // A server over the default store; fails only when the store directory
  // cannot be found.
  static Result<std::unique_ptr<Server>> newServer(LineSink out);

  // The reply line's object for one request: the op's reply with "id" and
  // "ok": true, or exactly "error", "id" and "ok": false. Takes the server
  // lock for the handling.
  nlohmann::json respond(const Request& req);
  // The op's reply object, or its error. The caller holds the lock (or is
  // the only user of the server).
  Result<nlohmann::json> handle(const Request& req);
  // Writes one line: the object, compact, keys in byte order.
  Status emit(const nlohmann::json& obj);
  // Cancels the context of the work the server started.
  void cancel() { ctx_.Cancel(); }
  // Closes every open index.
  void close();

  const store::Store& st() const { return st_; }
  // The store directory: the parent of the index store's base.
  std::string home() const;
  const bvx::Context& ctx() const { return ctx_; }

  // The open-index cache (serve/open_index.cpp), used under the lock.
  std::uint64_t use() { return ++clock_; }
  struct Target {
    OpenIndex* entry = nullptr;
    bvx::NodeID node = 0;
  };
  Result<Target> handleNode(std::string_view h);
  Result<Target> target(const Request& req);
  Result<OpenIndex*> forRoot(std::string_view root);
  Result<OpenIndex*> forGeneration(std::string_view root,
                                   std::int64_t generation);
  Result<OpenIndex*> openFile(const std::string& path);
  // The cache itself. An index that the caller opened already may be
  // handed in so it is not opened twice.
  Result<OpenIndex*> openPath(const std::string& path,
                              std::optional<bvx::Index> opened = {});
  void closeIndex(std::uint32_t id);
  // The index ids open now, for tests.
  std::vector<std::uint32_t> openIDs() const;

 private:
  // Drops open indexes whose mapping a fault made unreadable, so the next
  // request opens the file anew instead of failing on the dead mapping.
  void dropLost();

  store::Store st_;
  bvx::Context ctx_;
  std::mutex mu_;  // one request at a time
  std::map<std::uint32_t, std::unique_ptr<OpenIndex>> by_id_;
  std::uint64_t clock_ = 0;
  std::mutex out_mu_;  // one line at a time
  LineSink out_;
};

}  // namespace brevane::serve
