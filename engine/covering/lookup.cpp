/*
 * Finds the newest saved index whose root covers a path, and the path's place in it. There are two
 * searches that must agree: covering takes the first match in the store's listing, while
 * newestCovering climbs from the path to its ancestors and compares stamps. openCovering opens the
 * winner of the first search and resolves the names below its root, and coveringIndex turns an
 * empty result into an exit status 3 error. Paths are compared as text and are not normalized
 * here.
 */
#include "covering/lookup.h"

#include <sys/stat.h>

#include <algorithm>
#include <span>

#include "bvx/format.h"
#include "cli/names.h"
#include "cli/shell_quote.h"
#include "cli/time.h"
#include "store/dirs.h"
#include "store/root_key.h"

namespace brevane::covering {

const Error& ErrNoIndex() {
  static const Error e = Error::Sentinel("no index");
  return e;
}

// Uses lstat, so a symbolic link counts as no folder even when it points to one, and its parent is
// named. A path that cannot be examined is returned unchanged. For a file, /etc/hosts gives /etc
// and /hosts gives /.
std::string scanTarget(std::string_view path) {
  struct stat st {};
  const std::string p(path);
  if (::lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return p;
  const std::size_t slash = p.find_last_of('/');
  if (slash == std::string::npos) return p;
  return slash == 0 ? "/" : p.substr(0, slash);
}

Error noIndex(std::string_view path) {
  return Error::Exit(
      3, ErrNoIndex().Retext("no index for " + cli::displayName(path) +
                             " (run: brevane scan " +
                             cli::ShellQuote(scanTarget(path)) + ")"));
}

// The offset is looked up for the moment itself, not for today, so a time from the other half of
// the year keeps its own daylight saving offset.
std::string LocalRFC3339(store::Time t) {
  const auto whole = std::chrono::floor<std::chrono::seconds>(t);
  return cli::FormatRFC3339Nano(whole, cli::LocalOffset(whole));
}

std::vector<std::string> pathComponents(std::string_view rest) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  // For "a//b/" the pieces start at 0, 2, 3 and 5; those at 2 and 5 are empty and dropped. The
  // next start, 6, is past the size and ends the loop.
  while (pos <= rest.size()) {
    std::size_t end = rest.find('/', pos);
    if (end == std::string_view::npos) end = rest.size();
    if (end > pos) out.emplace_back(rest.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

Result<Covering> covering(const std::string& index_dir, std::string_view path) {
  store::Store st{index_dir};
  auto entries = st.List();
  if (!entries) return std::unexpected(entries.error());
  // Stopping at the first match is right only because the listing runs newest first.
  for (store::Entry& e : *entries) {
    if (!path.starts_with(e.Root)) continue;
    std::string_view rest = path.substr(e.Root.size());
    // Rejects a root that ends in the middle of a name: /Users/a leaves "b" of /Users/ab. The root
    // "/" is exempt, as it takes the slash with it and leaves "etc/x" of /etc/x.
    if (!rest.empty() && !rest.starts_with('/') && e.Root != "/") continue;
    // rest points into the caller's path, not into the entry, so moving the entry does not disturb
    // it.
    return Covering{true, pathComponents(rest), std::move(e)};
  }
  return Covering{};
}

Result<Covering> newestCovering(
    const store::Store& st, std::string_view path,
    const std::function<bool(const std::string&)>& known_open) {
  // Most ancestors are no root: a stat of their folder in each volume
  // folder, listed once here, says so without the store listing its
  // volumes again for each of them.
  auto volumes = store::ReadDirNames(st.Base);
  // Only a filter: true means that the store must be asked, not that an index exists.
  auto may_have_index = [&](const std::string& root) {
    if (!volumes) return true;  // the store answers for itself
    const std::string key = store::RootKey(root);
    struct stat info {};
    for (const std::string& v : *volumes) {
      const std::string dir = st.Base + "/" + v + "/" + key;
      if (::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    }
    return false;
  };
  return newestCovering(path,
                        [&](const std::string& root) -> Result<std::string> {
                          // Gives the same error as a root without an index, so the walk goes on
                          // to the parent.
                          if (!may_have_index(root))
                            return Fail(store::ErrNoIndex());
                          return st.Latest(root, known_open);
                        });
}

Result<Covering> newestCovering(std::string_view path,
                                const NewestIndexOf& newest) {
  Covering out;
  std::string best_stamp;
  std::string candidate(path);
  for (;;) {
    auto latest = newest(candidate);
    if (latest) {
      const std::string stamp = latest->substr(latest->rfind('/') + 1);
      // File names are compared as text, so they must sort by time. On equal stamps the strict
      // comparison keeps the earlier candidate, which is the deeper root.
      if (!out.found || stamp > best_stamp) {
        out.found = true;
        best_stamp = stamp;
        out.entry = store::Entry{};
        out.entry.Path = *latest;
        out.entry.Root = candidate;
      }
    } else if (!latest.error().Is(store::ErrNoIndex())) {
      // Any other error ends the walk, even when a covering index was already found, since the
      // root that failed might hold a newer one.
      return std::unexpected(latest.error());
    }
    // Without this stop the walk would ask for "/" forever, as its parent is itself.
    if (candidate == "/" || candidate.empty()) break;
    const std::size_t slash = candidate.rfind('/');
    if (slash == std::string::npos) break;
    // Cutting at the last slash turns /a/b into /a; for /a the slash is kept, so "/" is asked
    // last.
    candidate.resize(slash == 0 ? 1 : slash);
  }
  if (!out.found) return out;
  std::string_view rest =
      path.substr(std::min(out.entry.Root.size(), path.size()));
  out.components = pathComponents(rest);
  return out;
}

Result<OpenCovering> openCovering(const std::string& index_dir,
                                  std::string_view path) {
  auto cov = covering(index_dir, path);
  if (!cov) return std::unexpected(cov.error());
  OpenCovering out;
  if (!cov->found) return out;
  out.entry = std::move(cov->entry);
  auto index = bvx::Index::Open(out.entry.Path);
  if (!index) return std::unexpected(index.error());
  std::vector<bvx::Bytes> parts;
  for (const std::string& c : cov->components) parts.push_back(bvx::AsBytes(c));
  // A path that does not resolve is no error here: node stays -1 and the index is still handed
  // back open.
  if (auto node = index->Resolve(parts)) out.node = *node;
  out.index = std::move(*index);
  return out;
}

Result<IndexAt> coveringIndex(const std::string& index_dir,
                              std::string_view path, store::Entry* entry) {
  auto open = openCovering(index_dir, path);
  if (!open) return std::unexpected(open.error());
  if (!open->index) {
    // An index for the path that exists but cannot be read is reported as such, rather than
    // advising a first scan.
    if (auto unreadable = store::Store{index_dir}.Unreadable(path)) {
      return std::unexpected(*unreadable);
    }
    return std::unexpected(noIndex(path));
  }
  // Filled before the node check, so the caller learns which index was consulted even when the
  // path is missing from it.
  if (entry != nullptr) *entry = open->entry;
  // The caller gets no index on this route, so it is closed here.
  if (open->node < 0) {
    (void)open->index->Close();
    return std::unexpected(Error::Exit(
        3, Error(cli::displayName(path) + " is not in the index of " +
                 cli::displayName(open->entry.Root) + " (created " +
                 LocalRFC3339(open->entry.Created) + "); rescan it")));
  }
  return IndexAt{std::move(*open->index), static_cast<bvx::NodeID>(open->node),
                 std::move(open->entry)};
}

}  // namespace brevane::covering
