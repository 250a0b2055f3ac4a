// Why a folder of a saved index is as big as it is, what deleting it would
// free and whether that is safe: its sizes and largest rows from the index,
// then three probes in parallel under one deadline (where else its blocks
// are referenced, git, processes working inside), then the verdict.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bridge/processes.h"
#include "bvx/reader.h"
#include "report/git.h"
#include "report/rows.h"
#include "report/verdict.h"

namespace brevane::report {

struct ExplainInput {
  const bvx::Index* Index = nullptr;
  std::string RootPath;
  bvx::NodeID Node = 0;
  std::string Path;  // the probes run on it and the verdict names it
  std::int64_t Snapshots = 0;
  std::string FsType;  // of the file system that holds Path
  std::chrono::nanoseconds Deadline{1'500'000'000};
  int Units = 0;  // 1: decimal size texts; else binary
  std::string Home;
};

// The outcome of one probe; all empty: it answered in time.
struct Probe {
  std::string skipped;
  bool timed_out = false;
  std::string error;
};

struct ExplainResult {
  std::string Path;
  std::uint64_t Attributed = 0;
  std::uint64_t Naive = 0;
  std::uint64_t Exclusive = 0;
  std::uint64_t Files = 0;
  std::uint64_t Dirs = 0;
  bool Approx = false;
  std::uint64_t Flags = 0;
  std::vector<Row> Rows;
  std::vector<SharedPlace> SharedWith;  // the five largest places
  std::uint64_t SharedPlaces = 0;       // how many places there are in all
  std::uint64_t SharedElsewhere = 0;
  std::uint64_t SharedElsewhereObjects = 0;
  std::optional<report::Git> Git;
  std::vector<bridge::Process> Processes;
  // "shared_with", "git", "processes"; "index" when the record failed.
  std::map<std::string, Probe> Probes;
  std::string Verdict;

  // The safety record of this result.
  report::Safety Safety() const;
  // The shared-with probe timed out or failed: shared figures are lower
  // bounds.
  bool SharedIncomplete() const;
};

// The seams the probes run through, replaceable by tests.
struct ExplainProbes {
  std::function<Result<report::Git>(const bvx::Context&, const std::string&)>
      gitFacts = GitFacts;
  std::function<Result<std::vector<bridge::Process>>(std::string_view)>
      processesUnder = bridge::ProcessesUnder;
};

// Never fails as a whole: failures go into Probes.
ExplainResult Explain(const bvx::Context& ctx, const ExplainInput& in,
                      const ExplainProbes& probes = {});

// The probe records keyed by probe name, and the git facts (null when
// there are none), as both explain front ends print them: records with
// their fields in order.
nlohmann::ordered_json probesJSON(const ExplainResult& r);
nlohmann::ordered_json gitJSON(const ExplainResult& r);

// Local snapshots of the volume as the agent last cached them (the
// "snapshots" fact of volume.json); 0 when unknown.
std::int64_t snapshotCount();

// Why the exclusive size of an index's folders is approximate.
std::string approxReason(const std::string& root);

}  // namespace brevane::report
