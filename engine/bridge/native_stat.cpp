// Filling an entry's attributes: statx per entry, and the clone facts of
// regular files on file systems that share blocks.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bridge/native.h"
#include "bridge/record.h"

namespace brevane::bridge {
namespace {

constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_NLINK |
                                STATX_INO | STATX_SIZE | STATX_BLOCKS |
                                STATX_MTIME | STATX_BTIME;

// Linux 6.14 reports the direct-I/O read alignment apart from the write
// alignment; the headers here predate it.
#ifndef STATX_DIO_READ_ALIGN
#define STATX_DIO_READ_ALIGN 0x00020000U
#endif
constexpr unsigned kCopyOnWriteMask = STATX_DIOALIGN | STATX_DIO_READ_ALIGN;

// Whether the status says that the file shares no blocks, so that its
// extent map need not be read. XFS gives a file whose writes copy on write
// (every file that shares blocks carries the reflink flag that makes them
// do so) a direct-I/O write alignment of a whole allocation unit, at least
// a block, while every other file keeps the device's sector; the kernels
// that report the read alignment apart (6.14 on) are those that do.
bool SharesNothing(const struct statx& sx, const FolderFacts& folder) {
  if (folder.exclusive_below == 0) return false;
  if ((sx.stx_mask & kCopyOnWriteMask) != kCopyOnWriteMask) return false;
  return sx.stx_dio_offset_align != 0 &&
         sx.stx_dio_offset_align < folder.exclusive_below;
}

std::int64_t Nanos(const statx_timestamp& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::uint8_t KindOfMode(unsigned mode) {
  switch (mode & S_IFMT) {
    case S_IFREG:
      return kKindFile;
    case S_IFDIR:
      return kKindDir;
    case S_IFLNK:
      return kKindSymlink;
    default:
      return kKindOther;
  }
}

std::uint32_t BsdFlags(const struct statx& sx) {
  std::uint64_t a = sx.stx_attributes & sx.stx_attributes_mask;
  std::uint32_t flags = 0;
  if (a & STATX_ATTR_NODUMP) flags |= kFlagNoDump;
  if (a & STATX_ATTR_IMMUTABLE) flags |= kFlagImmutable;
  if (a & STATX_ATTR_APPEND) flags |= kFlagAppend;
  if (a & STATX_ATTR_COMPRESSED) flags |= kFlagCompressed;
  return flags;
}

bool IsMountRoot(const struct statx& sx, std::uint64_t folder_dev) {
#ifdef STATX_ATTR_MOUNT_ROOT
  if ((sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
      (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT)) {
    return true;
  }
#endif
  return makedev(sx.stx_dev_major, sx.stx_dev_minor) != folder_dev;
}

// Opens a regular file for FIEMAP only; -1 when it cannot be opened.
// O_NONBLOCK and O_NOCTTY keep an entry that turned into a FIFO or a
// terminal since it was listed from blocking or taking the terminal.
int OpenForMap(int dirfd, const char* name) {
  constexpr int kFlags =
      O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int fd = openat(dirfd, name, kFlags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = openat(dirfd, name, kFlags);
  return fd;
}

// OpenForMap, then -1 as well when it is no longer the file statx
// described.
int OpenForExtents(int dirfd, const char* name, std::uint64_t ino) {
  int fd = OpenForMap(dirfd, name);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_ino) != ino) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads the file's extent map and fills extflags, private_size and, for a
// file whose every extent is shared, cloneid. False when the map cannot be
// read (the slot then claims nothing about sharing).
bool ReadExtents(int fd, bv_entry* e) {
  constexpr unsigned kExtents = 64;
  alignas(fiemap) unsigned char
      buf[sizeof(fiemap) + kExtents * sizeof(fiemap_extent)];
  auto* fm = reinterpret_cast<fiemap*>(buf);
  std::uint64_t start = 0;
  std::uint64_t shared = 0, unshared = 0, first_physical = 0;
  std::uint64_t extents = 0;
  bool last = false;
  while (!last) {
    std::memset(buf, 0, sizeof buf);
    fm->fm_start = start;
    fm->fm_length = FIEMAP_MAX_OFFSET - start;
    fm->fm_extent_count = kExtents;
    if (ioctl(fd, FS_IOC_FIEMAP, fm) != 0) return false;
    if (fm->fm_mapped_extents == 0) break;
    std::uint64_t next = start;
    for (unsigned i = 0; i < fm->fm_mapped_extents && i < kExtents; ++i) {
      const fiemap_extent& x = fm->fm_extents[i];
      if (extents++ == 0) first_physical = x.fe_physical;
      if (x.fe_flags & FIEMAP_EXTENT_SHARED) {
        shared += x.fe_length;
      } else {
        unshared += x.fe_length;
      }
      next = x.fe_logical + x.fe_length;
      if (x.fe_flags & FIEMAP_EXTENT_LAST) last = true;
    }
    if (next <= start) break;  // a map that does not advance: stop
    start = next;
  }
  e->extflags = 0;
  if (shared > 0) e->extflags |= kExtMayShareBlocks;
  // A full clone needs an id to be counted once; without one the file only
  // says that it may share blocks.
  if (shared > 0 && unshared == 0 && first_physical != 0) {
    e->extflags |= kExtSharesAllBlocks;
    e->cloneid = first_physical;
    e->valid |= kValidCloneID;
  }
  e->private_size = unshared;
  e->valid |= kValidExtFlags | kValidPrivateSize;
  return true;
}

// What bv_stat_entry passes for a regular file it did not open: kNotOpened
// (its kind was not known before its status) has it opened here; a file it
// tried and failed to open claims nothing of sharing.
constexpr int kNotOpened = -1;
constexpr int kWouldNotOpen = -2;

// The clone facts of a regular file; `open` is the file already open (from
// the same open as its status `sx`), or kNotOpened or kWouldNotOpen.
void FillCloneFacts(const struct statx& sx, int dirfd, const char* name,
                    int open, const FolderFacts& folder, bv_entry* e) {
  switch (folder.sharing) {
    case Sharing::kNever:
      e->extflags = 0;
      e->valid |= kValidExtFlags;
      return;
    case Sharing::kUnknown:
      return;
    case Sharing::kExtents:
      break;
  }
  if (e->alloc == 0) {
    // Nothing allocated, nothing shared.
    e->valid |= kValidExtFlags | kValidPrivateSize;
    return;
  }
  if (SharesNothing(sx, folder)) {
    // Every allocated block is its own.
    e->extflags = 0;
    e->private_size = e->alloc;
    e->valid |= kValidExtFlags | kValidPrivateSize;
    return;
  }
  if (open >= 0) {
    ReadExtents(open, e);
    return;
  }
  if (open == kWouldNotOpen) return;
  int fd = OpenForExtents(dirfd, name, e->fileid);
  if (fd < 0) return;
  ReadExtents(fd, e);
  close(fd);
}

// Fills the entry from its status; `open` is the regular file opened for
// its extent map, or kNotOpened or kWouldNotOpen.
void FillStatus(const struct statx& sx, int dirfd, const char* name, int open,
                const FolderFacts& folder, bv_entry* e) {
  e->err = 0;
  e->fileid = sx.stx_ino;
  e->kind = KindOfMode(sx.stx_mode);
  e->valid = kValidIdentity | kValidFlags;
  e->flags = BsdFlags(sx);
  if (sx.stx_mask & STATX_BTIME) {
    e->crtime_ns = Nanos(sx.stx_btime);
    e->valid |= kValidCrtime;
  }
  if (sx.stx_mask & STATX_MTIME) {
    e->mtime_ns = Nanos(sx.stx_mtime);
    e->valid |= kValidMtime;
  }
  if (sx.stx_mask & STATX_BLOCKS) {
    e->alloc = sx.stx_blocks * 512;
    e->valid |= kValidAlloc;
  }
  if (e->kind == kKindDir) {
    e->mountpoint = IsMountRoot(sx, folder.dev) ? 1 : 0;
    e->otherdev =
        makedev(sx.stx_dev_major, sx.stx_dev_minor) != folder.dev ? 1 : 0;
    e->valid |= kValidMountPoint;
    return;
  }
  if (sx.stx_mask & STATX_NLINK) {
    e->linkcount = sx.stx_nlink;
    e->valid |= kValidLinkCount;
  }
  if (sx.stx_mask & STATX_SIZE) {
    e->logical = sx.stx_size;
    e->valid |= kValidLogical;
  }
  if (e->kind == kKindFile) {
    FillCloneFacts(sx, dirfd, name, open, folder, e);
  } else {
    // Only regular files can share blocks (FICLONE takes nothing else).
    e->valid |= kValidExtFlags;
  }
}

}  // namespace

Sharing SharingOfFsType(std::int64_t f_type) {
  switch (static_cast<std::uint32_t>(f_type)) {
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case 0x7461636f:  // OCFS2
    case 0xca451a4e:  // bcachefs
      return Sharing::kExtents;
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case 0x2011BAB0:  // exFAT
    case ISOFS_SUPER_MAGIC:
    case SQUASHFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
      return Sharing::kNever;
    default:
      return Sharing::kUnknown;
  }
}

FolderFacts FactsOfFileSystem(std::uint64_t dev, const struct statfs& fs) {
  FolderFacts facts{dev, SharingOfFsType(fs.f_type)};
  if (static_cast<std::uint32_t>(fs.f_type) == XFS_SUPER_MAGIC &&
      fs.f_bsize > 0 && fs.f_bsize <= UINT32_MAX) {
    facts.exclusive_below = static_cast<std::uint32_t>(fs.f_bsize);
  }
  return facts;
}

int bv_folder_facts(int fd, FolderFacts* facts) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  struct statfs sf;
  if (fstatfs(fd, &sf) != 0) return errno;
  *facts = FactsOfFileSystem(static_cast<std::uint64_t>(st.st_dev), sf);
  return 0;
}

void bv_stat_entry(int dirfd, const char* names, const FolderFacts& folder,
                   bv_entry* e) {
  const char* name = names + e->name_off;
  // Where files may share blocks, a regular file's extent map needs it
  // open: it is opened first and its status read from the open file, which
  // is then the file mapped by construction. Statting it by name, then
  // checking the opened file's identity, cost one more call and one more
  // lookup of its name per file (a sixth of such a listing's CPU). A file
  // that will not open is statted by name and claims nothing of sharing,
  // as when it could be statted but not opened. Where the status tells
  // which files may share (XFS), the file is statted by name first and
  // only those are opened: most files then cost one call, not four.
  int open = kNotOpened;
  if (folder.sharing == Sharing::kExtents && e->dtype == DT_REG &&
      folder.exclusive_below == 0) {
    open = OpenForMap(dirfd, name);
    if (open < 0) open = kWouldNotOpen;
  }
  struct statx sx;
  const unsigned mask =
      folder.exclusive_below != 0 ? kStatxMask | kCopyOnWriteMask : kStatxMask;
  // AT_NO_AUTOMOUNT: listing a folder must not mount what an automount
  // point stands for (the stat family other than statx never does).
  const int failed =
      open >= 0
          ? statx(open, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, mask, &sx)
          : statx(dirfd, name,
                  AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT,
                  mask, &sx);
  if (failed != 0) {
    e->err = errno;
    if (open >= 0) close(open);
    return;
  }
  FillStatus(sx, dirfd, name, open, folder, e);
  if (open >= 0) close(open);
}

}  // namespace brevane::bridge
