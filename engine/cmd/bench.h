// `brevane bench [flags] [TARGET...]`: times the engine's scanner against
// the disk-usage tools installed here on the same trees, one child at a
// time in shuffled order, and writes one result file per target with the
// environment, every run, a summary per tool and a verdict. The first
// target is, unless --fixtures=false, a freshly built XFS image whose
// file count the reference walker confirmed (root only).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/records.h"
#include "cmd/command.h"
#include "errors/error.h"
#include "fixture/image.h"

namespace brevane::cmd {

Status runBench(Args args);

// The fixture's tree on a new image in scratch: a million small files in
// one folder, a chain of 2,000 folders, 2,000 files with five hard links
// each and 2,000 with five clones each, checked with the reference walker.
struct BuiltFixture {
  fixture::Image Image;
  std::string Data;  // the tree's root
  std::uint64_t Expect = 0;
};
Result<BuiltFixture> buildFixture(const std::string& scratch,
                                  const std::atomic<bool>* stop = nullptr);

// The verdict of the tools' summaries, then one line for each required
// peer that was skipped; conclusive when there is nothing to say.
Status benchmarkVerdict(const std::vector<bench::Tool>& tools,
                        const std::vector<bench::Skipped>& skipped,
                        const std::vector<bench::Summary>& summary);

// out/NNN-<base name of path>.json ("root" for "/").
std::string resultPath(const std::string& out, int index,
                       const std::string& path);

}  // namespace brevane::cmd
