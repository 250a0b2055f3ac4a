// What one scan run is asked to do: the scan command's settings, with the
// defaults a run gets when nobody sets them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/options.h"
#include "scan/workers.h"

namespace brevane::scanrun {

struct Options {
  int workers = scan::DefaultWorkers();
  int buf = scan::kDefaultBufSize;
  bool readdir = false;
  bool json = false;
  int top = 20;
  int depth = 1;
  std::string indexOut;
  bool noSave = false;
  bool progress = false;
  std::int64_t memLimit = scan::kDefaultMemLimit;
  std::string scheduled;
  std::string throttle = "none";
  bool incremental = false;
  bool jsonl = false;
  std::vector<std::string> exclude;
  bool includeProtected = false;
  std::vector<std::string> allowProtected;
};

}  // namespace brevane::scanrun
