/*
 * Deletes summary files, oldest first across all roots, until the store's total size fits the
 * budget or no candidate is left.
 */
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "growth/store.h"

namespace brevane::growth {

Status RemoveSummary(const std::string& path) {
  // A file that is already gone counts as removed.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return FailErrno(errno, "remove " + path);
}

Status Trim(const std::string& store, std::uint64_t budget) {
  auto files = Files(store);
  if (!files) return std::unexpected(files.error());
  std::uint64_t total = 0;
  std::vector<const File*> candidates;
  for (const auto& [key, list] : *files) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Files that must stay count too, so Trim can succeed while still over budget.
      total += list[i].Bytes;
      // Each root's newest two always stay, so it can still be compared.
      if (i + 2 < list.size()) candidates.push_back(&list[i]);
    }
  }
  std::ranges::stable_sort(candidates, {},
                           [](const File* f) { return f->Created; });
  // One root with sizes 60, 50, 40 and budget 100: only the 60 may go, leaving 90.
  for (const File* f : candidates) {
    if (total <= budget) break;
    if (auto s = RemoveSummary(f->Path); !s) return s;
    total -= f->Bytes;
  }
  return {};
}

}  // namespace brevane::growth
