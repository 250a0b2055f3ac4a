/*
 * Opens the indexes of a store and decides which roots reports combine, then describes their age
 * and size. openIndexes splits the listed entries into outermost and nested roots and adds to the
 * merged set those nested roots that fill gaps in the outer ones. The Root records point into
 * indexes owned by the returned Indexes, so it must outlive them and be closed by the caller. For
 * staleness, staleAfter gives a general limit, rootStaleAfter widens it per root, and indexInfo
 * reports the outcome as JSON.
 */
#include "covering/indexes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "agent/config.h"
#include "agent/paths.h"
#include "cli/duration.h"
#include "cli/json.h"
#include "cli/json_parse.h"
#include "cli/names.h"
#include "covering/lookup.h"
#include "files/temp_file.h"
#include "history/estimate.h"
#include "history/file.h"
#include "report/unread.h"
#include "store/root_key.h"

namespace brevane::covering {
namespace {

using std::chrono::nanoseconds;

// Case-insensitive member of a JSON object.
const nlohmann::json* Member(const nlohmann::json& obj, std::string_view key) {
  // Returns null for a non-object or a missing key, so lookups can be chained into Number; if
  // several keys differ only in case, the first in iteration order wins.
  if (!obj.is_object()) return nullptr;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const std::string& k = it.key();
    if (std::ranges::equal(k, key, [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return &*it;
    }
  }
  return nullptr;
}

double Number(const nlohmann::json* v) {
  return v != nullptr && v->is_number() ? v->get<double>() : 0;
}

// Allocated bytes below the directory open as fd (which this closes).
std::uint64_t TreeBytes(int fd) {
  // On success the stream owns fd and closedir releases it; on failure fd is still ours and has to
  // be closed here.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return 0;
  }
  std::uint64_t total = 0;
  while (dirent* d = ::readdir(dir)) {
    const std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // Links are not followed, so nothing outside the tree is counted and a link cannot cause a
    // loop. Entries that cannot be examined are skipped, making the total a best effort.
    if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;
    }
    if (S_ISREG(st.st_mode)) {
      // st_blocks counts 512-byte units, so 8 blocks add 4096 bytes and a sparse file adds just
      // what it occupies.
      total += static_cast<std::uint64_t>(st.st_blocks) * 512;
    } else if (S_ISDIR(st.st_mode)) {
      // Opening relative to the parent's descriptor avoids building paths; each level of nesting
      // holds one descriptor open during the recursion.
      const int sub = ::openat(::dirfd(dir), d->d_name,
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) total += TreeBytes(sub);
    }
  }
  ::closedir(dir);
  return total;
}

std::uint64_t DirBytes(const std::string& path) {
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // A directory that cannot be opened, such as one not created yet, counts as 0 bytes.
  return fd < 0 ? 0 : TreeBytes(fd);
}

}  // namespace

void Indexes::Close() {
  for (auto& index : open) (void)index->Close();
}

Result<Indexes> openIndexes(const std::string& index_dir) {
  store::Store st{index_dir};
  auto entries = st.List();
  if (!entries) return std::unexpected(entries.error());
  report::RootSplit split = report::Outermost(*entries);

  Indexes out;
  out.Outer = std::move(split.Outer);
  out.Inner = std::move(split.Nested);
  std::vector<report::Root> inner_roots;
  for (auto* list : {&out.Outer, &out.Inner}) {
    for (const store::Entry& e : *list) {
      auto index = bvx::Index::Open(e.Path);
      if (!index) {
        // Indexes opened before the failing one are closed here, since the caller gets just the
        // error.
        out.Close();
        return std::unexpected(index.error());
      }
      // Each index lives on the heap so that the raw pointers in the Root records stay valid when
      // this vector grows.
      out.open.push_back(std::make_unique<bvx::Index>(std::move(*index)));
      report::Root root{out.open.back().get(), e.Root, 0};
      (list == &out.Outer ? out.OuterRoots : inner_roots).push_back(root);
    }
  }
  out.AllRoots = out.OuterRoots;
  out.AllRoots.insert(out.AllRoots.end(), inner_roots.begin(),
                      inner_roots.end());
  out.Merged = out.Outer;
  out.MergedRoots = out.OuterRoots;

  // Positions are sorted instead of the entries, because Inner[i] and inner_roots[i] must keep
  // matching.
  std::vector<std::size_t> order(out.Inner.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Shorter paths come first, so a containing root is handled before those inside it: with /a/b
  // merged, /a/b/c is then dropped as covered.
  std::ranges::stable_sort(
      order, {}, [&](std::size_t i) { return out.Inner[i].Root.size(); });
  std::vector<std::string> merged_nested;
  for (std::size_t i : order) {
    const std::string& root = out.Inner[i].Root;
    if (!report::unreadIn(out.OuterRoots, root)) continue;
    const bool covered = std::ranges::any_of(
        merged_nested,
        [&](const std::string& m) { return report::Within(root, m); });
    if (covered) continue;
    merged_nested.push_back(root);
    out.Merged.push_back(out.Inner[i]);
    out.MergedRoots.push_back(inner_roots[i]);
  }
  return out;
}

Threshold staleAfter() {
  double hours = 1;
  bool manual = false;
  if (auto dir = agent::Dir()) {
    auto home = agent::HomeDir();
    agent::LoadedConfig loaded =
        agent::LoadConfig(*dir, home ? *home : std::string());
    // If the agent directory is unavailable, the defaults above stand: hourly scans, not manual.
    hours = loaded.config.ScanEveryHours;
    manual = loaded.config.Manual;
  }
  if (manual) return {};
  // One and a half scan intervals, in nanoseconds: a 1-hour interval gives 90 minutes.
  const double ns = hours * 3600e9 * 1.5;
  return {nanoseconds(static_cast<std::int64_t>(ns)), true};
}

nanoseconds rootStaleAfter(const std::string& root, Threshold threshold) {
  if (!threshold.ok) return threshold.after;
  nanoseconds typical{};
  if (auto dir = agent::Dir()) {
    history::Runs runs = history::Read(*dir, store::RootKey(root));
    typical = history::TypicalDuration(runs.runs, "full");
  }
  // Two thirds of the limit is the scan interval again, so a slow root gets interval plus typical
  // duration. With hourly scans, a 20-minute scan gives 80 minutes and the 90-minute limit stands,
  // while a 2-hour scan raises it to 3 hours.
  return std::max(threshold.after, typical + threshold.after * 2 / 3);
}

nlohmann::json indexInfo(const bvx::Index& index, cli::Time now,
                         const store::Entry& entry) {
  nlohmann::json info;
  info["root"] = cli::encodeName(entry.Root);
  info["path"] = entry.Path;
  double dirs = 0, files = 0, errors = 0, elapsed = 0;
  const bvx::Bytes stats = index.Stats();
  // Stats that do not parse become a null document, which leaves the four figures below at 0.
  const nlohmann::json doc =
      cli::ParseJSON(
          std::string_view(reinterpret_cast<const char*>(stats.data()),
                           stats.size()))
          .value_or(nlohmann::json());
  if (const nlohmann::json* scan = Member(doc, "scan")) {
    dirs = Number(Member(*scan, "Dirs"));
    files = Number(Member(*scan, "Files"));
    errors = Number(Member(*scan, "Errors"));
    elapsed = Number(Member(*scan, "Elapsed"));
  }
  info["dirs"] = static_cast<std::int64_t>(dirs);
  info["files"] = static_cast<std::int64_t>(files);
  info["inaccessible_or_failed"] = static_cast<std::int64_t>(errors);
  info["scan_s"] = elapsed / 1e9;
  const Threshold threshold = staleAfter();
  const nanoseconds after = rootStaleAfter(entry.Root, threshold);
  // Without a usable threshold the index is not called stale, and the limit is written as null.
  info["stale"] = threshold.ok && now - entry.Created > after;
  info["stale_after_s"] =
      threshold.ok ? nlohmann::json(static_cast<double>(after.count()) / 1e9)
                   : nlohmann::json(nullptr);
  cli::withTime(info, "created", entry.Created, now);
  return info;
}

Status checkMaxAge(nanoseconds max_age, cli::Time created, cli::Time now) {
  // A zero or negative limit turns the check off, and an index aged exactly max_age still passes.
  if (max_age <= nanoseconds::zero() || now - created <= max_age) return {};
  return std::unexpected(Error::Exit(
      4, Error("index from " + LocalRFC3339(created) +
               " is older than --max-age " + cli::FormatDuration(max_age))));
}

std::uint64_t storeBytes(const std::string& index_dir) {
  // The growth directory sits beside the index directory: /s/index is summed with /s/growth.
  return DirBytes(index_dir) + DirBytes(files::DirName(index_dir) + "/growth");
}

}  // namespace brevane::covering
