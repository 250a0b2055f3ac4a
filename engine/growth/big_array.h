// A fixed-size array of plain values for the indexes of big summaries,
// whose elements start as all-zero bytes.
//
// Indexing two summaries of a million directories takes some 150 MB of
// fresh memory. Faulting that in 4 KiB pages cost more than all of the
// indexing work itself (on virtual machines each fault is a trip to the
// hypervisor), so arrays of 2 MiB and more are mapped directly, aligned
// to 2 MiB, and asked to be backed by huge pages where the system allows
// it (transparent huge pages in "madvise" or "always" mode); elsewhere
// they are ordinary zeroed pages. Smaller arrays come from calloc.
#pragma once

#include <cstddef>
#include <span>
#include <type_traits>
#include <utility>

namespace brevane::growth {

namespace big_array {
// Zeroed memory of at least bytes; *mapped is the mapped length to hand
// back to Free (0 when it came from calloc). Throws std::bad_alloc when
// the system has no memory to give, as the standard containers do.
void* Alloc(std::size_t bytes, std::size_t* mapped);
void Free(void* p, std::size_t mapped);
}  // namespace big_array

template <class T>
class BigArray {
  static_assert(std::is_trivially_copyable_v<T> &&
                std::is_trivially_destructible_v<T>);

 public:
  BigArray() = default;
  explicit BigArray(std::size_t n) : size_(n) {
    if (n != 0) {
      data_ = static_cast<T*>(big_array::Alloc(n * sizeof(T), &mapped_));
    }
  }
  BigArray(BigArray&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)),
        size_(std::exchange(o.size_, 0)),
        mapped_(std::exchange(o.mapped_, 0)) {}
  BigArray& operator=(BigArray&& o) noexcept {
    if (this != &o) {
      Release();
      data_ = std::exchange(o.data_, nullptr);
      size_ = std::exchange(o.size_, 0);
      mapped_ = std::exchange(o.mapped_, 0);
    }
    return *this;
  }
  ~BigArray() { Release(); }

  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  std::span<const T> span() const { return {data_, size_}; }

 private:
  void Release() {
    if (data_ != nullptr) big_array::Free(data_, mapped_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;
};

}  // namespace brevane::growth
