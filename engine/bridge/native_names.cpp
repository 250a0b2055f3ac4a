// Reading the names of a folder: getdents64 and the readdir fallback.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bridge/native.h"

namespace brevane::bridge {
namespace {

// The smallest getdents64 record: 19 header bytes and a one-byte name with
// its zero byte, rounded up to 8.
constexpr std::size_t kMinDirentSize = 24;

// The fixed head of a getdents64 record; the name follows at offset 19.
struct linux_dirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
};
constexpr std::size_t kDirentNameOffset = 19;

bool IsDots(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

std::uint8_t KindOfDtype(unsigned char type) { return type == DT_DIR ? 2 : 4; }

// Appends one name to the slot array; false when it does not fit.
bool AddName(const char* name, std::size_t len, std::uint64_t ino,
             unsigned char type, bv_entry* slot, char* names,
             std::size_t names_size, std::uint32_t* used) {
  if (names_size - *used < len + 1) return false;
  std::memset(slot, 0, sizeof *slot);
  std::memcpy(names + *used, name, len);
  names[*used + len] = 0;
  slot->name_off = *used;
  slot->name_len = static_cast<std::uint32_t>(len);
  slot->fileid = ino;
  slot->dtype = type;
  slot->kind = KindOfDtype(type);
  *used += static_cast<std::uint32_t>(len + 1);
  return true;
}

}  // namespace

int bv_read_names(int fd, void* buf, std::size_t buf_size, bv_entry* slots,
                  std::size_t nslots, char* names, std::size_t names_size,
                  bv_batch_result* result) {
  std::memset(result, 0, sizeof *result);
  // Never ask for more records than there are slots; the names of a buffer
  // take less room than the buffer, so they always fit a name buffer of at
  // least buf_size bytes.
  std::size_t ask = buf_size;
  if (nslots < buf_size / kMinDirentSize) ask = nslots * kMinDirentSize;
  if (ask > names_size) ask = names_size;
  std::uint32_t used = 0;
  std::int32_t count = 0;
  while (count == 0) {
    long n = syscall(SYS_getdents64, fd, buf, ask);
    if (n < 0) {
      result->err = errno != 0 ? errno : EIO;
      return -result->err;
    }
    if (n == 0) {
      result->eof = 1;
      break;
    }
    auto* p = static_cast<char*>(buf);
    for (long off = 0; off < n;) {
      linux_dirent64 d;
      if (n - off < static_cast<long>(kDirentNameOffset + 1)) {
        result->err = EINVAL;
        return -EINVAL;
      }
      std::memcpy(&d, p + off, sizeof d);
      if (d.d_reclen <= kDirentNameOffset || off + d.d_reclen > n) {
        result->err = EINVAL;
        return -EINVAL;
      }
      const char* name = p + off + kDirentNameOffset;
      std::size_t len = strnlen(name, d.d_reclen - kDirentNameOffset);
      off += d.d_reclen;
      if (IsDots(name)) continue;
      if (static_cast<std::size_t>(count) >= nslots ||
          !AddName(name, len, d.d_ino, d.d_type, &slots[count], names,
                   names_size, &used)) {
        result->err = EOVERFLOW;
        return -EOVERFLOW;
      }
      ++count;
    }
  }
  result->count = count;
  result->names_used = used;
  return 0;
}

bv_readdir_handle* bv_readdir_open(int fd) {
  int dup = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return nullptr;
  FolderFacts facts;
  int err = 0;
  if (lseek(dup, 0, SEEK_SET) < 0) {
    err = errno;
  } else {
    err = bv_folder_facts(dup, &facts);
  }
  DIR* dir = nullptr;
  if (err == 0) {
    dir = fdopendir(dup);
    if (dir == nullptr) err = errno;
  }
  if (err != 0) {
    close(dup);
    errno = err;
    return nullptr;
  }
  auto* h = new (std::nothrow) bv_readdir_handle{dir, facts};
  if (h == nullptr) {
    closedir(dir);
    errno = ENOMEM;
  }
  return h;
}

int bv_readdir_fd(bv_readdir_handle* h) { return dirfd(h->dir); }

void bv_readdir_close(bv_readdir_handle* h) {
  if (h == nullptr) return;
  closedir(h->dir);
  delete h;
}

int bv_readdir_names(bv_readdir_handle* h, bv_entry* slots, std::size_t nslots,
                     char* names, std::size_t names_size,
                     bv_batch_result* result) {
  std::memset(result, 0, sizeof *result);
  std::uint32_t used = 0;
  std::int32_t count = 0;
  if (names_size < NAME_MAX + 1) {
    // Could never take a long name: report it rather than spin on empty
    // batches.
    result->err = EOVERFLOW;
    return -EOVERFLOW;
  }
  while (static_cast<std::size_t>(count) < nslots &&
         names_size - used >= NAME_MAX + 1) {
    errno = 0;
    dirent* d = readdir(h->dir);
    if (d == nullptr) {
      if (errno != 0) {
        result->err = errno;
      } else if (count == 0) {
        result->eof = 1;
      }
      break;
    }
    if (IsDots(d->d_name)) continue;
    AddName(d->d_name, std::strlen(d->d_name), d->d_ino, d->d_type,
            &slots[count], names, names_size, &used);
    ++count;
  }
  result->count = count;
  result->names_used = used;
  return result->err != 0 ? -result->err : 0;
}

}  // namespace brevane::bridge
