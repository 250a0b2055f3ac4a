#include <algorithm>

#include "growth/store.h"
#include "growth/summary_writer.h"
#include "store/dirs.h"

namespace brevane::growth {
namespace {

// A summary is written as its name plus ".tmp" and renamed; a process
// killed in between leaves that file, whose stamped name no later save
// reuses. Saves of one root never overlap (its scan holds the root's
// lock), so whatever such file the folder holds now is a leftover.
void SweepTemps(const std::string& dir) {
  auto names = store::ReadDirNames(dir);
  if (!names) return;
  for (const std::string& name : *names) {
    if (name.ends_with(".tmp")) (void)store::RemovePath(dir + "/" + name);
  }
}

}  // namespace

Status Save(const std::string& store, Time now, const Summary& summary,
            const ZoneOffset& zone) {
  SweepTemps(rootDir(store, summary.Root));
  if (auto s = Write(pathFor(store, summary.Root, summary.Created), summary);
      !s) {
    return s;
  }
  auto times = List(store, summary.Root);
  if (!times) return std::unexpected(times.error());
  const std::vector<Time> kept = Retain(*times, now, zone);
  for (Time t : *times) {
    if (std::ranges::find(kept, t) != kept.end()) continue;
    if (auto s = RemoveSummary(pathFor(store, summary.Root, t)); !s) return s;
  }
  return Trim(store, Budget(store));
}

}  // namespace brevane::growth
