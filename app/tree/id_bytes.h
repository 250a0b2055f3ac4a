// The id index's bytes: every id's, one after another, in one block that
// grows by doubling. A std::string held them before; it asked whether its
// bytes lay in place at every look at its size or room, and closed each
// id added with a zero, where a tree adds an id for every node.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "app/tree/short_copy.h"

namespace brevane::kit {

class IdBytes {
 public:
  IdBytes() = default;
  // A copy holds the bytes alone, without the room past them.
  IdBytes(const IdBytes& other) { *this = other; }
  // Keeps this one's room where it holds other's bytes.
  IdBytes& operator=(const IdBytes& other) {
    if (this != &other) {
      size_ = 0;
      reserve(other.size_);
      append(other.view());
    }
    return *this;
  }
  IdBytes(IdBytes&& other) noexcept { swap(other); }
  IdBytes& operator=(IdBytes&& other) noexcept {
    IdBytes gone(std::move(other));
    swap(gone);
    return *this;
  }

  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_.get(), size_}; }

  // Room for n bytes in all.
  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    auto more = std::make_unique_for_overwrite<char[]>(n);
    if (size_ != 0) std::memcpy(more.get(), data_.get(), size_);
    data_ = std::move(more);
    capacity_ = n;
  }
  // Appends bytes where they fit in the room left.
  void appendInRoom(std::string_view bytes) {
    copyShort(data_.get() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  void append(std::string_view bytes) {
    if (capacity_ - size_ < bytes.size()) {
      reserve(std::max(size_ + bytes.size(), 2 * capacity_));
    }
    if (!bytes.empty()) appendInRoom(bytes);
  }
  void swap(IdBytes& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace brevane::kit
