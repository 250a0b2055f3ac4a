/*
 * Reads the snapshot count from the agent's volume.json, at snapshots.value.count. A failure at
 * any step gives 0, so callers cannot tell an unknown count from no snapshots.
 */
#include "agent/config.h"
#include "cli/json_parse.h"
#include "files/temp_file.h"
#include "report/explain.h"

namespace brevane::report {
namespace {

// volume.json is the agent's; a damaged or huge one counts as unknown.
constexpr std::size_t kMaxSnapshotVolumeFile = 4 << 20;

}  // namespace

std::int64_t snapshotCount() {
  auto dir = agent::Dir();
  if (!dir) return 0;
  auto text = files::ReadFile(*dir + "/volume.json", kMaxSnapshotVolumeFile);
  if (!text) return 0;
  auto doc = cli::ParseJSON(*text);
  if (!doc || !doc->is_object()) return 0;
  auto fact = doc->find("snapshots");
  if (fact == doc->end() || !fact->is_object()) return 0;
  auto value = fact->find("value");
  if (value == fact->end() || !value->is_object()) return 0;
  auto count = value->find("count");
  // A fraction or a number in quotes counts as unknown; a negative integer is returned as it
  // stands.
  if (count == value->end() || !count->is_number_integer()) return 0;
  return count->get<std::int64_t>();
}

}  // namespace brevane::report
