// The native layer of the directory listing: system calls that fill buffers
// the caller owns, without allocating per entry, and return error numbers
// instead of raising. Batch (batch.h) turns their output into Records.
//
// On Linux a batch is read in two steps: getdents64 (or readdir) fills the
// entry slots with names, inode numbers and directory-entry types; then one
// statx per entry (and FIEMAP on file systems that share blocks) fills in
// the attributes. The second step touches only its own slots, so the stat
// work of a wide folder can be split across threads.
#pragma once

#include <dirent.h>
#include <sys/statfs.h>

#include <cstddef>
#include <cstdint>

namespace brevane::bridge {

// One decoded entry. Zeroed before it is filled.
struct bv_entry {
  std::uint64_t fileid;
  std::int64_t crtime_ns;
  std::int64_t mtime_ns;
  std::uint64_t logical;
  std::uint64_t alloc;
  std::uint64_t cloneid;
  std::uint64_t extflags;
  std::uint64_t private_size;
  std::uint32_t name_off;  // where the name lies in the name buffer; a zero
  std::uint32_t name_len;  // byte follows it there (not counted)
  std::uint32_t flags;
  std::uint32_t entrycount;
  std::uint32_t linkcount;
  std::uint32_t valid;
  std::int32_t err;
  std::uint8_t kind;
  std::uint8_t mountpoint;
  std::uint8_t dtype;     // d_type of the directory entry
  std::uint8_t otherdev;  // a directory on another device than the folder
};

// What one batch call reports. Zeroed first.
struct bv_batch_result {
  std::int32_t count;  // entries filled
  std::int32_t eof;    // 1: the folder has no more entries
  std::int32_t err;    // error number, 0 when none
  std::uint32_t names_used;
};

// Whether files of a file system may share blocks with other files.
enum class Sharing : std::uint8_t {
  kNever,    // ext4, tmpfs, ...: every file is exclusive, exactly
  kExtents,  // XFS, btrfs, ...: ask FIEMAP for shared extents
  kUnknown,  // anything else: sharing is not reported
};

// What the stat step needs to know of the folder being listed.
struct FolderFacts {
  std::uint64_t dev = 0;  // st_dev of the folder
  Sharing sharing = Sharing::kUnknown;
  // Where a file's status tells whether its writes copy on write (XFS):
  // the block size, which such a file's direct-I/O write alignment is at
  // least; a file whose alignment is below it shares no blocks and needs
  // no extent map. 0 where the status does not tell.
  std::uint32_t exclusive_below = 0;
};

// The sharing class of the file system with statfs type `f_type`.
Sharing SharingOfFsType(std::int64_t f_type);

// The facts of a folder on device `dev` of the file system `fs`.
FolderFacts FactsOfFileSystem(std::uint64_t dev, const struct statfs& fs);

// fstat + fstatfs of a folder descriptor; 0 or the error number.
int bv_folder_facts(int fd, FolderFacts* facts);

// Reads directory entries with getdents64 into `buf` and fills the slots
// with their names (each followed by a zero byte in `names`), inode numbers
// and types; "." and ".." are skipped. Reads again while a call yields only
// those two, so a result with count 0 always has eof or err set.
int bv_read_names(int fd, void* buf, std::size_t buf_size, bv_entry* slots,
                  std::size_t nslots, char* names, std::size_t names_size,
                  bv_batch_result* result);

// Fills one slot's attributes: statx of its name relative to `dirfd`
// without following a symbolic link, and for a regular file its clone
// facts. A failure leaves `err` set and only name, kind (from d_type) and
// file id (d_ino).
void bv_stat_entry(int dirfd, const char* names, const FolderFacts& folder,
                   bv_entry* slot);

// The fallback reader: a directory stream on a duplicate of the descriptor,
// rewound to the folder's start, with the folder's facts at open.
struct bv_readdir_handle {
  DIR* dir;
  FolderFacts folder;
};
// Null with errno set on failure.
bv_readdir_handle* bv_readdir_open(int fd);
int bv_readdir_fd(bv_readdir_handle* h);
void bv_readdir_close(bv_readdir_handle* h);
// Fills slots with names from readdir (no attributes yet). Stops when the
// slots are full or fewer than NAME_MAX + 1 bytes of the name buffer are
// free; eof only when no entry was filled in this call.
int bv_readdir_names(bv_readdir_handle* h, bv_entry* slots, std::size_t nslots,
                     char* names, std::size_t names_size,
                     bv_batch_result* result);

}  // namespace brevane::bridge
