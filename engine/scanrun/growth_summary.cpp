/*
 * Makes and saves the summary of a new index on a thread that waits on a promise. published()
 * sends true and the thread runs make(); the destructor sends false if nothing was sent, and the
 * thread ends.
 */
#include "scanrun/growth_summary.h"

#include <utility>

#include "bvx/reader.h"
#include "cli/time.h"
#include "growth/from_index.h"
#include "growth/store.h"
#include "threads/start.h"

namespace brevane::scanrun {

growthSummary::growthSummary(std::string storeDir, std::string indexPath)
    : store_(std::move(storeDir)), path_(std::move(indexPath)) {
  auto started =
      threads::Start("growth summary", [this, go = go_.get_future()]() mutable {
        if (go.get()) result_ = make();
      });
  if (started) thread_ = std::move(*started);
}

growthSummary::~growthSummary() {
  // A thread still waiting must get a value, or the join below would never return.
  if (!told_) go_.set_value(false);
  if (thread_.joinable()) thread_.join();
}

void growthSummary::published() {
  told_ = true;
  go_.set_value(true);
}

Status growthSummary::get() {
  if (!thread_.joinable()) return told_ ? make() : Status{};
  // The join also makes result_ readable without a lock.
  thread_.join();
  return std::move(result_);
}

// The summary of the new index, saved with the current time.
Status growthSummary::make() const {
  auto index = bvx::Index::Open(path_);
  if (!index) return std::unexpected(index.error());
  auto summary = growth::FromWrittenIndex(*index);
  if (!summary) return std::unexpected(summary.error());
  return growth::Save(store_, cli::RealNow(), *summary);
}

}  // namespace brevane::scanrun
