/*
 * Builds the container list from the Linux mount table. LiveSystem reads the table and wraps stat,
 * statvfs and the UUID lookup in callbacks; LocalContainers parses the table, settles on one mount
 * per device and asks the callbacks about that mount. Its map holds pointers into the parsed
 * entries, so that vector must stay unchanged.
 */
#include "ledger/local_volumes.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <map>

#include "agent/paths.h"
#include "files/temp_file.h"

namespace brevane::ledger {
namespace {

// Major 0 is what Linux gives file systems without a block device number of their own, btrfs among
// them, so a source that is a block node under /dev/ counts too.
bool BlockDevice(const bridge::MountEntry& m) {
  if (major(static_cast<dev_t>(m.dev)) != 0) return true;
  struct stat st;
  return m.source.starts_with("/dev/") && ::stat(m.source.c_str(), &st) == 0 &&
         S_ISBLK(st.st_mode);
}

}  // namespace

std::string UUIDText(const bridge::UUID& u) {
  std::string out;
  for (std::size_t i = 0; i < u.size(); ++i) {
    // Dashes fall before these bytes to give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += fmt::format("{:02x}", u[i]);
  }
  return out;
}

Result<LocalSystem> LiveSystem() {
  auto table = files::ReadFile("/proc/self/mountinfo");
  if (!table) return std::unexpected(table.error());
  LocalSystem sys;
  sys.mountinfo = std::move(*table);
  // An unknown home is no failure: it stays empty and no volume gets the Data role.
  if (auto home = agent::HomeDir()) sys.home = *home;
  sys.device = [](const std::string& path) -> Result<std::uint64_t> {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return FailErrno(errno, "stat " + path);
    return static_cast<std::uint64_t>(st.st_dev);
  };
  sys.space = [](const std::string& path)
      -> Result<std::pair<std::uint64_t, std::uint64_t>> {
    struct statvfs sv;
    if (::statvfs(path.c_str(), &sv) != 0) {
      return FailErrno(errno, "statfs " + path);
    }
    // Block counts are in units of f_frsize; f_bsize steps in when that is zero.
    const std::uint64_t block = sv.f_frsize != 0 ? sv.f_frsize : sv.f_bsize;
    return std::pair{std::uint64_t{sv.f_blocks} * block,
                     std::uint64_t{sv.f_bfree} * block};
  };
  sys.uuid = [](const std::string& path) -> Result<std::string> {
    auto u = bridge::VolumeUUID(path);
    if (!u) return std::unexpected(u.error());
    return UUIDText(*u);
  };
  return sys;
}

std::vector<Container> LocalContainers(const LocalSystem& sys) {
  const std::vector<bridge::MountEntry> mounts =
      bridge::ParseMountInfo(sys.mountinfo);
  // The mount that shows each file system best: its own root, shortest
  // mount point.
  std::map<std::uint64_t, const bridge::MountEntry*> best;
  // The map sorts by device number, so table order is kept here.
  std::vector<std::uint64_t> order;
  for (const bridge::MountEntry& m : mounts) {
    if (!BlockDevice(m)) continue;
    auto [it, fresh] = best.emplace(m.dev, &m);
    if (fresh) {
      order.push_back(m.dev);
      continue;
    }
    const bridge::MountEntry* had = it->second;
    const bool root_now = m.root == "/", root_had = had->root == "/";
    // A bind mount such as /srv/src with root /u/src loses to /home with root "/"; between equals
    // the shorter path wins, and a tie keeps the earlier entry.
    if ((root_now && !root_had) ||
        (root_now == root_had &&
         m.mount_point.size() < had->mount_point.size())) {
      it->second = &m;
    }
  }
  std::uint64_t home_dev = 0, root_dev = 0;
  bool home_known = false, root_known = false;
  if (!sys.home.empty()) {
    if (auto d = sys.device(sys.home)) home_dev = *d, home_known = true;
  }
  if (auto d = sys.device("/")) root_dev = *d, root_known = true;

  std::vector<Container> out;
  for (std::uint64_t dev : order) {
    const bridge::MountEntry& m = *best[dev];
    auto space = sys.space(m.mount_point);
    auto uuid = sys.uuid(m.mount_point);
    if (!space || !uuid) continue;
    // The device of the mount point as it is now: a stale table entry or an
    // over-mounted folder must not borrow another file system's figures.
    auto now = sys.device(m.mount_point);
    if (!now || *now != dev) continue;
    APFSVolume v;
    v.UUID = *uuid;
    v.Name = m.mount_point;
    if (home_known && home_dev == dev) v.Roles.emplace_back("Data");
    // One file system holding both the home folder and "/" is Data only.
    if (root_known && root_dev == dev && !(home_known && home_dev == dev)) {
      v.Roles.emplace_back("System");
    }
    // Unsigned subtraction would wrap if free exceeded capacity, so that case gives 0.
    v.CapacityInUse =
        space->first >= space->second ? space->first - space->second : 0;
    Container c;
    c.UUID = *uuid;
    c.Capacity = space->first;
    c.Free = space->second;
    c.Volumes.push_back(std::move(v));
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace brevane::ledger

namespace brevane::ledger {

std::string DataVolumePath() {
  struct stat st;
  constexpr const char* kData = "/System/Volumes/Data";
  return ::stat(kData, &st) == 0 && S_ISDIR(st.st_mode) ? kData : "/";
}

}  // namespace brevane::ledger
