// The ledger of one saved scan: how much of its volume's used space the
// scan attributed. It is only meaningful for a scan of a whole volume; for
// any other root it says why it is not available.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bvx/shared_with.h"
#include "cli/time.h"
#include "errors/error.h"
#include "ledger/diskutil.h"
#include "ledger/volume.h"

namespace brevane::ledger {

struct Equation {
  std::uint64_t Consumed = 0;    // bytes in use on the volume
  std::uint64_t Attributed = 0;  // bytes the scan measured
  std::int64_t Residual = 0;     // Consumed - Attributed
};

struct ScanLedger {
  bool Available = false;
  std::string Reason;  // why it is not available
  std::string Source;  // where Consumed came from
  cli::Time At{};      // when it was taken
  ledger::Equation Equation;
};

// Keys are the field names; At is RFC 3339 with its fraction, in the
// local zone.
void to_json(nlohmann::ordered_json& out, const Equation& e);
void to_json(nlohmann::ordered_json& out, const ScanLedger& l);

// The shapes of VolumeUUID and Diskutil, and of Statfs.
using VolumeUUIDFn =
    std::function<Result<std::string>(const bvx::Context&, const std::string&)>;
using ContainersFn =
    std::function<Result<std::vector<Container>>(const bvx::Context&)>;
using StatfsFn = std::function<Result<Volume>(const std::string&)>;

inline constexpr const char* kSourceDiskutil = "diskutil CapacityInUse";
inline constexpr const char* kSourceStatfs = "statfs (blocks - free)";

// The scan's ledger, stamped now. Never fails: a root that cannot be
// statted, or that is not its volume's mount point, gives an unavailable
// ledger with the reason. On APFS the consumed bytes are the volume's
// CapacityInUse when the two queries find it; otherwise capacity - free.
ScanLedger forScan(const bvx::Context& ctx, const std::string& root,
                   std::uint64_t attributed, const VolumeUUIDFn& volume_uuid,
                   const ContainersFn& containers);

// The same with the statfs call given (tests stand in for the volume).
ScanLedger forScan(const bvx::Context& ctx, const std::string& root,
                   std::uint64_t attributed, const VolumeUUIDFn& volume_uuid,
                   const ContainersFn& containers, const StatfsFn& statfs);

}  // namespace brevane::ledger
