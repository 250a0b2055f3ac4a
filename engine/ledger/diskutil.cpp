/*
 * Supplies APFS container and volume facts in two ways. ParseDiskutil and ParseVolumeInfo read
 * them from property list text, while Diskutil and VolumeUUID ask the running system without
 * starting a program. Parsing goes from the top-level dictionary through ContainerFrom to
 * VolumeFrom, and the first error ends it with no partial result. The to_json overloads write the
 * resulting structs as JSON.
 */
#include "ledger/diskutil.h"

#include "bridge/volume.h"
#include "ledger/child.h"
#include "ledger/local_volumes.h"
#include "ledger/plist_doc.h"

namespace brevane::ledger {
namespace {

// Looks up all four fields first and then checks them in order, so with several bad fields the
// UUID's error is the one returned. The values are moved out only once all are known to be good.
Result<APFSVolume> VolumeFrom(void* dict) {
  if (!IsDict(dict)) return Fail("plist: volume is not a dictionary");
  APFSVolume v;
  auto uuid = StringAt(dict, "APFSVolumeUUID");
  auto name = StringAt(dict, "Name");
  auto roles = StringsAt(dict, "Roles");
  auto in_use = UintAt(dict, "CapacityInUse");
  if (!uuid) return std::unexpected(uuid.error());
  if (!name) return std::unexpected(name.error());
  if (!roles) return std::unexpected(roles.error());
  if (!in_use) return std::unexpected(in_use.error());
  v.UUID = std::move(*uuid);
  v.Name = std::move(*name);
  v.Roles = std::move(*roles);
  v.CapacityInUse = *in_use;
  return v;
}

Result<Container> ContainerFrom(void* dict) {
  if (!IsDict(dict)) return Fail("plist: container is not a dictionary");
  Container c;
  auto uuid = StringAt(dict, "APFSContainerUUID");
  auto capacity = UintAt(dict, "CapacityCeiling");
  auto free = UintAt(dict, "CapacityFree");
  auto volumes = ArrayAt(dict, "Volumes");
  if (!uuid) return std::unexpected(uuid.error());
  if (!capacity) return std::unexpected(capacity.error());
  if (!free) return std::unexpected(free.error());
  if (!volumes) return std::unexpected(volumes.error());
  c.UUID = std::move(*uuid);
  c.Capacity = *capacity;
  c.Free = *free;
  // A null array counts as a container without volumes, not as an error.
  if (*volumes != nullptr) {
    const std::uint32_t n = ArraySize(*volumes);
    for (std::uint32_t i = 0; i < n; ++i) {
      auto v = VolumeFrom(ArrayItem(*volumes, i));
      // One bad volume fails the whole container, and through ParseDiskutil the whole list.
      if (!v) return std::unexpected(v.error());
      c.Volumes.push_back(std::move(*v));
    }
  }
  return c;
}

}  // namespace

// The JSON library finds this overload by argument type. ordered_json keeps keys in insertion
// order, so the order of the assignments is the order in the output.
void to_json(nlohmann::ordered_json& out, const APFSVolume& v) {
  out = nlohmann::ordered_json::object();
  out["UUID"] = v.UUID;
  out["Name"] = v.Name;
  out["Roles"] = v.Roles;
  out["CapacityInUse"] = v.CapacityInUse;
}

void to_json(nlohmann::ordered_json& out, const Container& c) {
  out = nlohmann::ordered_json::object();
  out["UUID"] = c.UUID;
  out["Capacity"] = c.Capacity;
  out["Free"] = c.Free;
  // Add no key to out while this reference is in use: ordered_json stores its members in a vector,
  // which may move them when it grows.
  nlohmann::ordered_json& volumes = out["Volumes"];
  // Set explicitly so that a container without volumes gives [] and not null.
  volumes = nlohmann::ordered_json::array();
  for (const APFSVolume& v : c.Volumes) volumes.push_back(v);
}

Result<std::vector<Container>> ParseDiskutil(std::string_view plist) {
  auto doc = PlistDoc::Parse(plist);
  if (!doc) return std::unexpected(doc.error());
  if (!IsDict(doc->root())) return Fail("plist: top level is not a dictionary");
  auto containers = ArrayAt(doc->root(), "Containers");
  if (!containers) return std::unexpected(containers.error());
  std::vector<Container> out;
  // As with volumes, a null array is a successful, empty result.
  if (*containers == nullptr) return out;
  const std::uint32_t n = ArraySize(*containers);
  out.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    auto c = ContainerFrom(ArrayItem(*containers, i));
    if (!c) return std::unexpected(c.error());
    out.push_back(std::move(*c));
  }
  return out;
}

Result<std::string> ParseVolumeInfo(std::string_view plist) {
  auto doc = PlistDoc::Parse(plist);
  if (!doc) return std::unexpected(doc.error());
  if (!IsDict(doc->root())) return Fail("plist: top level is not a dictionary");
  return StringAt(doc->root(), "VolumeUUID");
}

// The program path goes in front because RunOutput expects it as argv[0]. The output size limit
// stays at RunOutput's default.
Result<std::string> diskutil(const bvx::Context& ctx,
                             const std::vector<std::string>& args) {
  std::vector<std::string> argv{kDiskutilPath};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunOutput(argv, ctx, kDiskutilLimit);
}

// This platform has no diskutil: the same facts come from the mount table,
// statfs and libblkid (local_volumes.h).
Result<std::vector<Container>> Diskutil(const bvx::Context& ctx) {
  // The context is looked at just this once; ending it later doesn't interrupt the queries below.
  if (auto s = ctx.Err(); !s) return std::unexpected(s.error());
  auto sys = LiveSystem();
  if (!sys) return std::unexpected(sys.error());
  return LocalContainers(*sys);
}

Result<std::string> VolumeUUID(const bvx::Context& ctx,
                               const std::string& path) {
  if (auto s = ctx.Err(); !s) return std::unexpected(s.error());
  // The qualified name picks the bridge's lookup instead of this function, and UUIDText turns its
  // result into the text returned.
  auto u = bridge::VolumeUUID(path);
  if (!u) return std::unexpected(u.error());
  return UUIDText(*u);
}

}  // namespace brevane::ledger
