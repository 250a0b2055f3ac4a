// The growth summary of a scan's new index, made on a thread of its own
// while the sizes are carried forward and old generations pruned. The
// thread starts before the index is written and waits for it: its start,
// a good part of a millisecond, then passes during the writing.
#pragma once

#include <future>
#include <string>
#include <thread>

#include "errors/error.h"

namespace brevane::scanrun {

class growthSummary {
 public:
  growthSummary(std::string storeDir, std::string indexPath);
  // An index never published lets the thread end without a summary.
  ~growthSummary();
  growthSummary(const growthSummary&) = delete;
  growthSummary& operator=(const growthSummary&) = delete;

  // The index is in the store: the summary may be made. Call once.
  void published();
  // The summary's outcome, once published; made here, in line, when no
  // thread could be started. Call once.
  Status get();

 private:
  Status make() const;

  const std::string store_;
  const std::string path_;
  std::promise<bool> go_;
  bool told_ = false;
  Status result_;
  std::thread thread_;
};

}  // namespace brevane::scanrun
