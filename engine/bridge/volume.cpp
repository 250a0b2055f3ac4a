/*
 * Works out a 16-byte UUID for the volume that holds a path. VolumeUUID takes the path's device
 * number from stat, parses /proc/self/mountinfo into entries and lets FindMount choose one. It
 * then tries three sources in turn: libblkid for a mount source under /dev/, the links in
 * /dev/disk/by-uuid, and last a hash over the mount's facts. ParseUUIDText turns the text of the
 * first two into bytes and leaves its output alone on failure, so a failed source passes nothing
 * on to the next. No state is kept between calls.
 */
#include "bridge/volume.h"

#include <blkid/blkid.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "sha256/sha256.h"

namespace brevane::bridge {
namespace {

// mountinfo escapes space, tab, newline and backslash as \ooo.
std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The bound i + 4 <= size keeps the three digits in range; an incomplete escape is copied as
    // it stands. For \040 the sum is 0 * 64 + 4 * 8 + 0 = 32, a space.
    if (s[i] == '\\' && i + 4 <= s.size() && octal(s[i + 1]) &&
        octal(s[i + 2]) && octal(s[i + 3])) {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 +
                               (s[i + 3] - '0'));
      i += 3;
      continue;
    }
    out += s[i];
  }
  return out;
}

// Runs of spaces give no empty fields. The views point into the text behind line, which must
// outlive them.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    if (end > pos) out.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// A prefix must end at a path separator: /mnt holds /mnt/a but not /mntx. The root needs its own
// case, since in /home the character after the slash is h, not another slash.
bool PrefixOf(std::string_view mount_point, std::string_view path) {
  if (mount_point == "/") return path.starts_with("/");
  return path.starts_with(mount_point) &&
         (path.size() == mount_point.size() || path[mount_point.size()] == '/');
}

Result<std::string> ReadSmallFile(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FailErrno(errno, std::string("open ") + path);
  std::string text;
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

// The UUID of a block device through libblkid: a probe of the device when
// it can be opened, else what the cache recorded of an earlier probe (by
// root, at boot), as libblkid itself answers for a device it may not
// read. Asking through the cache as a whole verified the device's record
// and wrote the cache file back on every call: 1.5 to 3 ms of every scan,
// more than the rest of its way to the walk.
bool BlkidUUID(const std::string& device, UUID* out) {
  if (blkid_probe probe = blkid_new_probe_from_filename(device.c_str())) {
    bool ok = false;
    const char* value = nullptr;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_UUID);
    if (blkid_do_safeprobe(probe) == 0 &&
        blkid_probe_lookup_value(probe, "UUID", &value, nullptr) == 0) {
      // value belongs to the probe, so its text is parsed before the probe is freed.
      ok = ParseUUIDText(value, out);
    }
    blkid_free_probe(probe);
    return ok;
  }
  if (errno != EPERM && errno != EACCES && errno != ENOENT) return false;
  blkid_cache cache = nullptr;
  if (blkid_get_cache(&cache, nullptr) != 0) return false;
  bool ok = false;
  // Found, not verified: nothing changes, so nothing is written back.
  if (blkid_dev dev = blkid_get_dev(cache, device.c_str(), BLKID_DEV_FIND)) {
    blkid_tag_iterate tags = blkid_tag_iterate_begin(dev);
    const char* type = nullptr;
    const char* value = nullptr;
    while (tags != nullptr && blkid_tag_next(tags, &type, &value) == 0) {
      if (std::strcmp(type, "UUID") == 0) {
        ok = ParseUUIDText(value, out);
        break;
      }
    }
    blkid_tag_iterate_end(tags);
  }
  blkid_put_cache(cache);
  return ok;
}

// The UUID udev recorded for the device number, readable without privilege.
bool ByUUIDLink(std::uint64_t dev, UUID* out) {
  constexpr const char* kDir = "/dev/disk/by-uuid";
  DIR* dir = opendir(kDir);
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* d = readdir(dir)) {
    if (d->d_name[0] == '.') continue;
    struct stat st;
    // With flags of 0 fstatat follows the link to the device node, whose st_rdev is the number to
    // compare; st_dev would name the file system that holds the node.
    if (fstatat(dirfd(dir), d->d_name, &st, 0) != 0 || !S_ISBLK(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_rdev) != dev) {
      continue;
    }
    found = ParseUUIDText(d->d_name, out);
    if (found) break;
  }
  closedir(dir);
  return found;
}

std::uint64_t FsidBits(const struct statfs& sf) {
  std::uint64_t bits = 0;
  static_assert(sizeof(sf.f_fsid) == sizeof bits);
  std::memcpy(&bits, &sf.f_fsid, sizeof bits);
  return bits;
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::vector<std::string_view> f = Fields(text.substr(pos, end - pos));
    pos = end + 1;
    // id parent maj:min root mount-point options [optional...] - type source
    std::size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    // The number of optional fields varies, so type and source are found from the dash. In "36 35
    // 8:1 / /mnt rw - ext4 /dev/sda1" the dash is field 6, the type 7 and the source 8.
    if (f.size() < 7 || dash + 2 >= f.size()) continue;
    std::string_view devtext = f[2];
    std::size_t colon = devtext.find(':');
    unsigned major = 0, minor = 0;
    if (colon == std::string_view::npos) continue;
    auto r1 = std::from_chars(devtext.data(), devtext.data() + colon, major);
    auto r2 = std::from_chars(devtext.data() + colon + 1,
                              devtext.data() + devtext.size(), minor);
    if (r1.ec != std::errc() || r2.ec != std::errc()) continue;
    MountEntry m;
    m.dev = makedev(major, minor);
    // Unescaping comes after the split, since a decoded space would cut a field in two. It also
    // copies, so the entries do not depend on text staying alive.
    m.root = Unescape(f[3]);
    m.mount_point = Unescape(f[4]);
    m.fs_type = Unescape(f[dash + 1]);
    m.source = Unescape(f[dash + 2]);
    out.push_back(std::move(m));
  }
  return out;
}

const MountEntry* FindMount(const std::vector<MountEntry>& mounts,
                            std::uint64_t dev, std::string_view path) {
  const MountEntry* best = nullptr;
  const MountEntry* last_of_dev = nullptr;
  for (const MountEntry& m : mounts) {
    if (m.dev != dev) continue;
    last_of_dev = &m;
    // With >= a tie goes to the entry listed later, the mount on top when two share a mount point.
    if (PrefixOf(m.mount_point, path) &&
        (best == nullptr || m.mount_point.size() >= best->mount_point.size())) {
      best = &m;
    }
  }
  if (best != nullptr) return best;
  // A relative path, or one through a symbolic link, may match no mount point as text even though
  // its device is listed.
  if (last_of_dev != nullptr) return last_of_dev;
  for (const MountEntry& m : mounts) {
    if (PrefixOf(m.mount_point, path) &&
        (best == nullptr || m.mount_point.size() >= best->mount_point.size())) {
      best = &m;
    }
  }
  return best;
}

bool ParseUUIDText(std::string_view text, UUID* out) {
  if (text.size() != 36) return false;
  UUID u{};
  std::size_t byte = 0;
  // The length check keeps text[i + 1] in range: the last pair is 34 and 35. The 32 digits fill u
  // exactly; the pair 3f gives 3 * 16 + 15 = 63.
  for (std::size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
      ++i;
      continue;
    }
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int hi = hex(text[i]), lo = hex(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    u[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  *out = u;
  return true;
}

UUID DerivedUUID(std::uint64_t fsid, const MountEntry& mount) {
  std::string facts("brevane volume", 15);  // with its zero byte
  for (int i = 0; i < 8; ++i) facts += static_cast<char>(fsid >> (8 * i));
  // The zero byte after each string keeps neighbours apart: "ab", "c" and "a", "bc" give different
  // input. Changing the order or form of these bytes changes the UUIDs derived from them.
  for (const std::string* s :
       {&mount.fs_type, &mount.source, &mount.mount_point}) {
    facts += *s;
    facts += '\0';
  }
  const sha256::Digest digest = sha256::Sum(facts);
  UUID u;
  std::memcpy(u.data(), digest.data(), u.size());
  // The masks replace just the marker bits: 0x3c becomes 0x8c here, and 0xff in byte 8 becomes
  // 0xbf.
  u[6] = static_cast<std::uint8_t>((u[6] & 0x0f) | 0x80);  // version 8
  u[8] = static_cast<std::uint8_t>((u[8] & 0x3f) | 0x80);  // RFC variant
  return u;
}

Result<UUID> VolumeUUID(std::string_view path) {
  std::string p(path);
  struct statfs sf;
  if (statfs(p.c_str(), &sf) != 0) return FailErrno(errno, "statfs " + p);
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return FailErrno(errno, "stat " + p);
  auto text = ReadSmallFile("/proc/self/mountinfo");
  if (!text) return std::unexpected(text.error());
  std::vector<MountEntry> mounts = ParseMountInfo(*text);
  auto dev = static_cast<std::uint64_t>(st.st_dev);
  // The result points into mounts, so the vector must stay alive and unchanged while mount is
  // used.
  const MountEntry* mount = FindMount(mounts, dev, p);
  if (mount == nullptr) return Fail("volume uuid: no mount holds " + p);

  UUID u{};
  if (mount->source.starts_with("/dev/") && BlkidUUID(mount->source, &u)) {
    return u;
  }
  if (ByUUIDLink(dev, &u)) return u;
  return DerivedUUID(FsidBits(sf), *mount);
}

}  // namespace brevane::bridge
