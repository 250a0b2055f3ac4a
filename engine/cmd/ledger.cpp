/*
 * Reports how full the Data volume is, with the containers that diskutil knows of. The volume's
 * figures are required, so a Statfs error ends the command, while a Diskutil error only costs the
 * container part. The JSON document is built in either mode and printed with --json; otherwise the
 * text is put together from the same two results.
 */
#include "cmd/ledger.h"

#include <fmt/format.h>

#include "cli/flags.h"
#include "cli/json.h"
#include "cli/output.h"
#include "cli/sizes.h"
#include "ledger/diskutil.h"
#include "ledger/local_volumes.h"
#include "ledger/volume.h"

namespace brevane::cmd {

Status runLedger(Args args) {
  bool json = false;
  cli::FlagSet flags("ledger");
  flags.Bool(&json, "json", false, "JSON output");
  if (Status st = flags.Parse(args); !st) return st;
  if (!flags.Args().empty()) return Fail("ledger: no arguments expected");

  const std::string data = ledger::DataVolumePath();
  auto volume = ledger::Statfs(data);
  if (!volume) return std::unexpected(volume.error());
  bvx::Context ctx;
  auto containers = ledger::Diskutil(ctx);

  // The document's keys in byte order; the volume and container records
  // keep their field order.
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  // Keys print in the order they are assigned, so a new one has to be inserted at its sorted
  // place.
  doc["attribution"] =
      "unavailable without a scan; run `brevane scan " + data + "`";
  if (containers) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ledger::Container& c : *containers) list.push_back(c);
    doc["containers"] = std::move(list);
  } else {
    // Null tells a failed query from a successful one that found no containers, which gives [].
    doc["containers"] = nullptr;
    doc["diskutil_error"] = containers.error().message();
  }
  doc["statfs"] = *volume;
  if (json) return cli::WriteText(stdout, cli::DumpJSON(doc) + "\n");

  // Free is capped at Capacity so that the subtraction can't go below zero: with 100 of capacity
  // and 120 free, used comes out as 0.
  std::string text = fmt::format(
      "Data volume: {} used of {}, {} available, \u2248{} inodes used\n",
      cli::human(volume->Capacity - std::min(volume->Free, volume->Capacity)),
      cli::human(volume->Capacity), cli::human(volume->Avail),
      volume->FilesUsed);
  if (containers) {
    for (const ledger::Container& c : *containers) {
      text += fmt::format("Container {}: {} free of {}\n", c.UUID,
                          cli::human(c.Free), cli::human(c.Capacity));
      for (const ledger::APFSVolume& v : c.Volumes) {
        // Roles are joined by single spaces inside brackets: two roles A and B give "[A B]", none
        // gives "[]".
        std::string roles = "[";
        for (std::size_t i = 0; i < v.Roles.size(); ++i) {
          if (i > 0) roles += ' ';
          roles += v.Roles[i];
        }
        roles += ']';
        // The widths are minimums, so a name longer than 24 characters is kept whole and pushes
        // the later columns right.
        text += fmt::format("  {:<24} {:<14} {}\n", v.Name, roles,
                            cli::human(v.CapacityInUse));
      }
    }
  }
  return cli::WriteText(stdout, text);
}

}  // namespace brevane::cmd
