/*
 * Merges changes into one record per folder and device until Take hands them out. A device is
 * either a set of paths with OR-ed flags or, once dropped, a bare marker that makes Add ignore its
 * later folders.
 */
#include "recorder/batch.h"

#include <algorithm>

namespace brevane::recorder {

void Batch::Add(std::uint64_t dev, const std::string& path,
                std::uint32_t flags) {
  Folders& f = pending_[dev];
  if (f.dropped) return;
  auto [it, added] = f.flags.try_emplace(path, flags);
  if (!added) {
    it->second |= flags;
    return;
  }
  // Checked after the insertion: folder 100,000 is kept, folder 100,001 drops the device.
  if (f.flags.size() > kMaxFolders) Drop(dev);
}

void Batch::Drop(std::uint64_t dev) {
  Folders& f = pending_[dev];
  f.dropped = true;
  f.flags.clear();
}

std::size_t Batch::size() const {
  std::size_t n = 0;
  for (const auto& [dev, f] : pending_) n += f.dropped ? 1 : f.flags.size();
  return n;
}

std::map<std::uint64_t, std::vector<bridge::JournalEntry>> Batch::Take() {
  std::map<std::uint64_t, std::vector<bridge::JournalEntry>> out;
  for (auto& [dev, f] : pending_) {
    std::vector<bridge::JournalEntry>& entries = out[dev];
    if (f.dropped) {
      entries.push_back({"/", bridge::kEventKernelDropped});
      continue;
    }
    entries.reserve(f.flags.size());
    for (auto& [path, flags] : f.flags) entries.push_back({path, flags});
    // The hash map has no order of its own, so path order comes from here.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.Path < b.Path; });
  }
  pending_.clear();
  return out;
}

}  // namespace brevane::recorder
