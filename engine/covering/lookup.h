// The one saved index that answers for a path: the newest index whose root
// covers it (not the one with the deepest root), and the path's node in it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bvx/reader.h"
#include "errors/error.h"
#include "store/store.h"

namespace brevane::covering {

// The cause that lookups finding no saved index wrap (test with Is).
const Error& ErrNoIndex();

// What a scan hint names for path: the path, or its folder when it is not
// a folder (a scan takes folders only).
std::string scanTarget(std::string_view path);

// "no index for PATH (run: brevane scan PATH)", exit status 3, wrapping
// ErrNoIndex. The path is shown quoted when it is not plain text and
// shell-quoted in the command, so the hint can be pasted as it is; for a
// file the command names its folder.
Error noIndex(std::string_view path);

// The non-empty names of a path below its root, in order ("a//b/" gives
// "a", "b").
std::vector<std::string> pathComponents(std::string_view rest);

// The path's place in the newest covering index.
struct Covering {
  bool found = false;
  std::vector<std::string> components;  // names below the root
  store::Entry entry;
};
// Walks the store newest first; the first entry whose root covers the
// path (equal to it, or the path continues with "/", or the root is "/")
// wins. Nothing covers: found is false.
Result<Covering> covering(const std::string& index_dir, std::string_view path);

// The same answer found without listing the store: the path and each of
// its ancestors up to "/" are asked for their newest index, and the one
// with the newest stamp wins. Only the entry's Path and Root are filled.
// Index files known_open says are open are known to open and are not
// opened again to check. What a long-lived server asks on every request,
// where listing the store would open every index in it each time.
Result<Covering> newestCovering(
    const store::Store& st, std::string_view path,
    const std::function<bool(const std::string&)>& known_open);
// The same, with the newest index of each candidate root found by newest
// (an error of ErrNoIndex when a root has none), for a caller that
// remembers the store's answers.
using NewestIndexOf =
    std::function<Result<std::string>(const std::string& root)>;
Result<Covering> newestCovering(std::string_view path,
                                const NewestIndexOf& newest);

// covering, with the winner's index open and the path resolved in it.
struct OpenCovering {
  std::optional<bvx::Index> index;  // none when nothing covers
  std::int64_t node = -1;           // -1 when the path does not resolve
  store::Entry entry;
};
Result<OpenCovering> openCovering(const std::string& index_dir,
                                  std::string_view path);

// The open index (the caller closes it) and node of the path. No covering
// index is noIndex; a path missing from the index is exit status 3 "PATH
// is not in the index of ROOT (created TIME); rescan it", with the entry
// still stored in *entry.
struct IndexAt {
  bvx::Index index;
  bvx::NodeID node = 0;
  store::Entry entry;
};
Result<IndexAt> coveringIndex(const std::string& index_dir,
                              std::string_view path,
                              store::Entry* entry = nullptr);

// RFC 3339 without fraction in the local zone.
std::string LocalRFC3339(store::Time t);

}  // namespace brevane::covering
