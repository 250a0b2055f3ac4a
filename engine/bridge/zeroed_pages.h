// Large zeroed buffers whose pages are made present in one call. Touching
// fresh memory page by page costs a fault per 4 KiB, and a fault is dear on
// a virtual machine (tens of microseconds here): a table of megabytes that
// is filled at random would otherwise spend longer faulting than filling.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace brevane::bridge {

struct PagesUnmapper {
  std::size_t bytes = 0;
  void operator()(void* p) const;
};
using ZeroedPages = std::unique_ptr<void, PagesUnmapper>;

// bytes of zeroed memory straight from the system, present and writable
// (backed by huge pages where the system allows, from 2 MiB up); empty when
// the system has none to give. Meant for buffers of hundreds of KiB and
// more: each one is a mapping of its own.
ZeroedPages MapZeroedPages(std::size_t bytes);

// An allocator for containers that can grow large: blocks of
// kPrefaultedFrom bytes and more come from MapZeroedPages, smaller ones
// from operator new.
inline constexpr std::size_t kPrefaultedFrom = std::size_t{256} << 10;

template <class T>
struct PrefaultedAllocator {
  using value_type = T;
  PrefaultedAllocator() = default;
  template <class U>
  PrefaultedAllocator(const PrefaultedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kPrefaultedFrom) {
      return static_cast<T*>(::operator new(bytes));
    }
    ZeroedPages pages = MapZeroedPages(bytes);
    if (!pages) throw std::bad_alloc();
    return static_cast<T*>(pages.release());
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kPrefaultedFrom) {
      ::operator delete(p);
    } else {
      PagesUnmapper{bytes}(p);
    }
  }
  friend bool operator==(const PrefaultedAllocator&,
                         const PrefaultedAllocator&) {
    return true;
  }
};

}  // namespace brevane::bridge
