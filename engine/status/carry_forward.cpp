/*
 * Saves, beside a newly published index, the sizes of folders its scan did not read. carryForward
 * opens that index and looks in its directory for an earlier one, then has updateKnown bring the
 * last-known table on disk up to date. Both indexes, the entries carried so far, that table and
 * the carryReason callback then go to carry::Compute, and its result is written out. Table errors
 * are printed and the work goes on, while a failure to list, open, compute or write is returned to
 * the caller.
 */
#include "status/carry_forward.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "agent/paths.h"
#include "carry/carried.h"
#include "carry/compute.h"
#include "carry/known.h"
#include "files/temp_file.h"
#include "protect/guarded.h"
#include "protect/tables.h"
#include "report/roots.h"
#include "store/dirs.h"
#include "store/store.h"

namespace brevane::status {
namespace {

constexpr std::string_view kUnreadable = "couldn't be read when scanned";
constexpr std::string_view kNeedsFDA =
    "needs Full Disk Access: scans leave it out so macOS doesn't ask";
constexpr std::string_view kCloud =
    "cloud folder; scans skip it so no files are downloaded";

// A home that already ends in a slash gets no second one: "/" and "Documents" give "/Documents".
std::string Joined(const std::string& home, std::string_view rel) {
  std::string out = home;
  if (!out.ends_with('/')) out += '/';
  out += rel;
  return out;
}

void PrintKnownError(const Error& err) {
  std::fprintf(stderr, "brevane: last-known sizes: %s\n",
               err.message().c_str());
}

// Measures the index at path, skipping one that does not open.
void MeasureFile(const std::string& path, const std::vector<std::string>& paths,
                 std::vector<carry::Entry>& out) {
  auto index = bvx::Index::Open(path);
  if (!index) return;
  for (carry::Entry& e : carry::Measure(*index, paths)) {
    out.push_back(std::move(e));
  }
  (void)index->Close();
}

// Every saved index file, <store>/index/*/*/*.bvx without pending names.
std::vector<std::string> AllIndexFiles(const std::string& store_dir) {
  std::vector<std::string> out;
  const std::string base = store_dir + "/index";
  auto volumes = store::ReadDirNames(base);
  // A level that cannot be listed is passed over instead of failing, so the seed is built from
  // whatever indexes can still be reached.
  if (!volumes) return out;
  for (const std::string& v : *volumes) {
    auto roots = store::ReadDirNames(base + "/" + v);
    if (!roots) continue;
    for (const std::string& r : *roots) {
      const std::string dir = base + "/" + v + "/" + r;
      auto names = store::ReadDirNames(dir);
      if (!names) continue;
      for (const std::string& n : *names) {
        if (!n.starts_with('.') && n.ends_with(".bvx")) {
          out.push_back(dir + "/" + n);
        }
      }
    }
  }
  return out;
}

}  // namespace

carry::ReasonFn carryReason(const std::string& home) {
  // home is captured by copy, so the callback stays valid after the caller's string is gone.
  return [home](const std::string& path, std::uint64_t flags) -> std::string {
    // Tested before the tables: a folder under Documents that could not be read is reported as
    // unreadable, not as needing Full Disk Access. It is also the one reason that can be given
    // when home is unknown.
    if ((flags & bvx::kFlagInaccessible) != 0) return std::string(kUnreadable);
    if (home.empty()) return {};
    const protect::GuardedTables guarded = protect::Guarded();
    for (const auto& table : {guarded.TCC, guarded.Vault}) {
      for (std::string_view rel : table) {
        if (report::Within(path, Joined(home, rel))) {
          return std::string(kNeedsFDA);
        }
      }
    }
    for (std::string_view rel : protect::kCloud) {
      if (report::Within(path, Joined(home, rel))) return std::string(kCloud);
    }
    return {};
  };
}

std::vector<std::string> knownPaths(const std::string& home) {
  std::vector<std::string> out;
  // Folders of the Vault table and cloud folders get a reason from carryReason but are not among
  // the paths measured for the table.
  for (std::string_view rel : protect::Guarded().TCC) {
    out.push_back(Joined(home, rel));
  }
  return out;
}

std::vector<carry::Entry> updateKnown(
    const std::string& store_dir, const std::string& home,
    const std::vector<const bvx::Index*>& given) {
  const std::vector<std::string> paths = knownPaths(home);
  if (!carry::Seeded(store_dir)) {
    std::vector<carry::Entry> seed;
    for (const std::string& file : AllIndexFiles(store_dir)) {
      MeasureFile(file, paths, seed);
    }
    if (Status st = carry::MergeKnown(store_dir, seed); !st) {
      PrintKnownError(st.error());
    }
    // Set after the merge, so a run that stops between the two seeds again next time.
    if (Status st = carry::MarkSeeded(store_dir); !st) {
      PrintKnownError(st.error());
    }
  }
  std::vector<carry::Entry> fresh;
  for (const bvx::Index* index : given) {
    // carryForward passes null here when it found no earlier index.
    if (index == nullptr) continue;
    for (carry::Entry& e : carry::Measure(*index, paths)) {
      fresh.push_back(std::move(e));
    }
  }
  // Only an index whose root holds one of the paths has anything to
  // measure: the others are not opened again (every scan comes here, and
  // the store holds every root's indexes).
  store::Store st{store_dir + "/index"};
  if (auto listed = st.List()) {
    for (const store::Entry& e : *listed) {
      if (carry::MeasuresAny(e.Root, paths)) MeasureFile(e.Path, paths, fresh);
    }
  }
  if (Status merged = carry::MergeKnown(store_dir, fresh); !merged) {
    PrintKnownError(merged.error());
  }
  // Read back from disk, so the result also holds entries merged by earlier runs. A table that
  // cannot be read counts as empty.
  auto table = carry::ReadKnown(store_dir);
  return table ? std::move(*table) : std::vector<carry::Entry>{};
}

Status carryForward(const std::string& index_path, const std::string& store_dir,
                    const std::vector<bvx::NodeID>* unread) {
  const std::string dir = files::DirName(index_path);
  auto names = store::ReadDirNames(dir);
  if (!names) return std::unexpected(names.error());
  std::vector<std::string> files;
  for (const std::string& n : *names) {
    if (n.ends_with(".bvx")) files.push_back(n);
  }
  // Descending by name, so the search below meets the highest name first; this is the latest
  // generation as long as names sort by age.
  std::ranges::sort(files, std::greater<>());

  // Must be read before carry::Write replaces it at the end. These entries let a size live on
  // through several scans in a row that skip the folder.
  auto carried = carry::Read(index_path);
  const std::vector<carry::Entry> previous_carried =
      carried ? std::move(*carried) : std::vector<carry::Entry>{};

  auto fresh = bvx::Index::Open(index_path);
  if (!fresh) return std::unexpected(fresh.error());
  std::optional<bvx::Index> previous;
  const std::size_t slash = index_path.rfind('/');
  const std::string own =
      slash == std::string::npos ? index_path : index_path.substr(slash + 1);
  for (const std::string& n : files) {
    // Without the check on own, the fresh index could be taken as its own predecessor.
    if (n == own || n.starts_with('.')) continue;
    // An index that does not open gives way to the next older name; if none opens, previous stays
    // empty.
    if (auto index = bvx::Index::Open(dir + "/" + n)) {
      previous = std::move(*index);
      break;
    }
  }

  auto home_dir = agent::HomeDir();
  const std::string home = home_dir ? *home_dir : std::string();
  // Runs before Compute so that the table already includes what these two indexes measured. The
  // pointers borrow both indexes, which are therefore closed at the very end.
  const std::vector<carry::Entry> known =
      updateKnown(store_dir, home, {&*fresh, previous ? &*previous : nullptr});

  auto entries =
      carry::Compute(*fresh, previous ? &*previous : nullptr, previous_carried,
                     known, carryReason(home), unread);
  // Also called with an empty list: a scan that carries nothing thereby removes the file left by
  // an earlier one.
  Status st = entries ? carry::Write(index_path, *entries)
                      : Status(std::unexpected(entries.error()));
  if (previous) (void)previous->Close();
  (void)fresh->Close();
  return st;
}

}  // namespace brevane::status
