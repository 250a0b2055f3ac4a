// The serve protocol's server: the state one `serve --stdio` run keeps
// between requests (the open indexes behind the node handles, the use
// counter that orders them) and the answering of one decoded request.
// The line transport around it is serveLoop (serve/loop.h); `query`, `du /`
// and `top /` call handle directly, without the transport and its lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bvx/block_cache.h"
#include "bvx/reader.h"
#include "bvx/shared_with.h"
#include "covering/data_roots.h"
#include "covering/lookup.h"
#include "errors/error.h"
#include "serve/latest_cache.h"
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
  // Decoded blocks kept between requests, for finding paths: a resolve
  // comes with every hover and zoom of the app, mostly in the same few
  // folders.
  std::unique_ptr<bvx::BlockCache> records;

  // The node at that path below the root, or none.
  std::optional<bvx::NodeID> Resolve(std::span<const bvx::Bytes> components);
};

// The most indexes of one root kept open at once.
inline constexpr std::size_t kOpenPerRoot = 3;

class GrowthLookup;
struct PastTree;

// One running rescan, as the status op and the rescan ops see it.
struct ScanState {
  int PID = 0;
  std::string Root;     // canonical
  std::string Started;  // RFC 3339 to the second, local time with offset
  std::int64_t Dirs = 0;
  std::int64_t Entries = 0;
  std::uint64_t Bytes = 0;
  bool cancelled = false;  // set by cancel_scan
  // Asks the relay to stop the child (SIGTERM, then SIGKILL).
  std::shared_ptr<std::atomic<bool>> stop;
};

using covering::DataRoot;
// The roots the disk ledger counts on the Data volume, in its order, from
// the store's index directory: covering::dataVolumeRoots unless a test
// puts its own in place.
using DataRootsFn =
    std::function<Result<std::vector<DataRoot>>(const std::string& index_dir)>;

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
  // Writes one line: the object, compact, keys in byte order; with an id
  // text (a request's id), its "id" member is written as that text.
  Status emit(const nlohmann::json& obj, std::string_view id = {});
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
  // Whether the cache holds the index file at path (as it was requested)
  // open: it opened, so a lookup need not open it again to check.
  bool isOpen(const std::string& path) const;
  // The index ids open now, for tests.
  std::vector<std::uint32_t> openIDs() const;

  // What resolve learnt of the store (serve/node_ops.cpp), under the lock.
  LatestCache& latestCache() { return latest_; }

  // The Data volume's roots for the disk's history.
  void setDataRoots(DataRootsFn fn) { data_roots_ = std::move(fn); }
  Result<std::vector<DataRoot>> dataRoots() const;

  // Running rescans by canonical root (serve/rescan.cpp), under the lock.
  std::map<std::string, ScanState>& scans() { return scans_; }
  // Takes the server lock for a rescan's relay, which runs beside the
  // request loop.
  std::unique_lock<std::mutex> lock() { return std::unique_lock(mu_); }
  // Runs a rescan's relay on a thread of its own that ends with it, so a
  // long session keeps no thread (nor its stack) of a finished rescan;
  // "start rescan relay: <reason>" when no thread can be started.
  Status startRelay(std::function<void()> run);
  // Waits until every relay has written its last event. Called once the
  // input ended and the server's context is cancelled.
  void waitRelays();

  // The one cached comparison of two indexes (serve/growth.cpp): cleared
  // when either index closes. A reply holds its own reference, so a
  // comparison replaced or cleared meanwhile stays valid for it.
  struct Comparison {
    std::uint32_t base = 0;
    std::uint32_t cur = 0;
    std::shared_ptr<const GrowthLookup> lookup;
  };
  Comparison& cmp() { return cmp_; }

  // Cached past trees by summary path (serve/past.cpp), at most
  // kPastTrees, the least recently used evicted first. Shared ownership
  // keeps an evicted tree alive for the reply that still uses it.
  struct HistEntry {
    std::shared_ptr<const PastTree> tree;
    std::uint64_t used = 0;
  };
  std::map<std::string, HistEntry>& hist() { return hist_; }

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
  std::map<std::string, ScanState> scans_;
  std::mutex relays_mu_;
  std::condition_variable relays_ended_;
  int relays_ = 0;  // running, under relays_mu_
  Comparison cmp_;
  DataRootsFn data_roots_ = covering::dataVolumeRoots;
  std::map<std::string, HistEntry> hist_;
  LatestCache latest_;
};

}  // namespace brevane::serve
