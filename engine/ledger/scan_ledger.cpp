/*
 * Compares the bytes a scan attributed with the bytes in use on its volume. The shorter forScan
 * passes Statfs to the longer one, which checks the root, picks a source for the used bytes and
 * fills the equation; an early return leaves Available false with a Reason.
 */
#include "ledger/scan_ledger.h"

#include "agent/paths.h"

namespace brevane::ledger {
namespace {

// The CapacityInUse of the APFS volume that holds the mount point, when
// both diskutil queries answer and list it.
std::optional<std::uint64_t> APFSInUse(const bvx::Context& ctx,
                                       const std::string& mount,
                                       const VolumeUUIDFn& volume_uuid,
                                       const ContainersFn& containers) {
  // Calling an empty std::function throws, so a missing query counts as no answer.
  if (!volume_uuid || !containers) return std::nullopt;
  auto uuid = volume_uuid(ctx, mount);
  if (!uuid) return std::nullopt;
  auto list = containers(ctx);
  if (!list) return std::nullopt;
  for (const Container& c : *list) {
    for (const APFSVolume& v : c.Volumes) {
      // The match is on exact text, so both queries must spell the UUID in the same letter case.
      if (v.UUID == *uuid) return v.CapacityInUse;
    }
  }
  return std::nullopt;
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const Equation& e) {
  out = nlohmann::ordered_json::object();
  out["Consumed"] = e.Consumed;
  out["Attributed"] = e.Attributed;
  out["Residual"] = e.Residual;
}

void to_json(nlohmann::ordered_json& out, const ScanLedger& l) {
  out = nlohmann::ordered_json::object();
  out["Available"] = l.Available;
  out["Reason"] = l.Reason;
  out["Source"] = l.Source;
  out["At"] = cli::FormatRFC3339Nano(l.At, cli::LocalOffset(l.At));
  out["Equation"] = l.Equation;
}

ScanLedger forScan(const bvx::Context& ctx, const std::string& root,
                   std::uint64_t attributed, const VolumeUUIDFn& volume_uuid,
                   const ContainersFn& containers) {
  return forScan(ctx, root, attributed, volume_uuid, containers, Statfs);
}

ScanLedger forScan(const bvx::Context& ctx, const std::string& root,
                   std::uint64_t attributed, const VolumeUUIDFn& volume_uuid,
                   const ContainersFn& containers, const StatfsFn& statfs) {
  ScanLedger l;
  l.At = cli::RealNow();
  auto vol = statfs(root);
  if (!vol) {
    l.Reason = vol.error().message();
    return l;
  }
  // Only the mount point itself passes: with a volume on /, scanning a /home inside it gives a
  // reason instead of an equation.
  if (agent::CleanPath(root) != vol->Mount) {
    l.Reason = "subtree scan: " + root + " is inside volume " + vol->Mount +
               "; attribution covers only part of it";
    return l;
  }
  std::uint64_t consumed = 0;
  std::optional<std::uint64_t> in_use;
  if (vol->FSType == "apfs") {
    in_use = APFSInUse(ctx, vol->Mount, volume_uuid, containers);
  }
  // A failed APFS query is not reported; Source alone shows that the statfs figure was used.
  if (in_use) {
    l.Source = kSourceDiskutil;
    consumed = *in_use;
  } else {
    l.Source = kSourceStatfs;
    consumed = vol->Capacity - vol->Free;
  }
  l.Available = true;
  l.Equation.Consumed = consumed;
  l.Equation.Attributed = attributed;
  // Consumed 100 and attributed 150 wrap in unsigned arithmetic, and the cast turns that into -50.
  l.Equation.Residual = static_cast<std::int64_t>(consumed - attributed);
  return l;
}

}  // namespace brevane::ledger
