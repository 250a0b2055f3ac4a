// Where the known space consumers ("wumps") stand. Pattern wumps are the
// folders the scanner recognises by name while it walks (node_modules, git
// worktrees and repositories), summed from each index's statistics. Named
// wumps are the fixed locations where tools keep caches, package stores,
// container and model data on Linux, looked up in the indexes and, where
// none covers them, probed with one lstat, never opening a protected
// folder.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "report/roots.h"

namespace brevane::report {

struct WumpDir {
  std::string Path;  // bytes: names need not be UTF-8
  std::uint64_t Attributed = 0;
  std::uint64_t Naive = 0;
  std::uint64_t Exclusive = 0;
};

struct WumpPattern {
  std::uint64_t Count = 0;
  std::uint64_t Attributed = 0;
  std::uint64_t Naive = 0;
  std::uint64_t Exclusive = 0;
  std::vector<WumpDir> Top;  // the largest folders, at most 10
};

// The pattern statistics of the roots summed per pattern, with the ten
// largest folders of each over all roots (largest first, equal sizes by
// path). The first statistics, record or path error ends the call.
Result<std::map<std::string, WumpPattern>> PatternWumps(
    std::span<const Root> roots);

struct NamedPath {
  std::string Name;
  std::string Path;
};

struct NamedWump {
  std::string Name;
  std::string Path;
  std::string State;  // indexed, carried, not_indexed, inaccessible, absent
  std::string Reason;
  std::string Index;  // the answering root, for states found in an index
  std::optional<std::uint64_t> Attributed;  // present when indexed
  std::optional<std::uint64_t> Naive;
  std::optional<std::uint64_t> Exclusive;
};

// The named locations, in order: below home (the XDG cache and data
// folders where set) and the system's Docker and Ollama folders. An empty
// build-cache or module-cache folder selects the default path of its row.
std::vector<NamedPath> DefaultNamedPaths(std::string_view home,
                                         std::string_view build_cache,
                                         std::string_view module_cache);

// The display label of each named location's key.
const std::map<std::string, std::string, std::less<>>& knownWumpLabels();

// One entry per named path, in order. Never fails: every problem becomes a
// state and a reason. The deepest covering index answers; a location it
// lacks is probed on disk unless it lies in a protected place.
std::vector<NamedWump> NamedWumps(std::span<const Root> roots,
                                  std::span<const NamedPath> paths);

}  // namespace brevane::report
