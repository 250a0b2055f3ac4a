// A node's sizes per generation: a vector of doubles that holds up to two
// in place and more on the heap. Most trees have one or two generations
// (a scan, a scan move), and a std::vector cost every node an allocation
// of its own, copied and freed with the node, and the walks over a whole
// tree a cache miss per node to read it; here those sizes sit in the node.
// Same size as a std::vector and the part of its interface the tree uses.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <span>
#include <vector>

namespace brevane::kit {

class Sizes {
 public:
  using value_type = double;
  using size_type = std::size_t;
  using iterator = double*;
  using const_iterator = const double*;

  Sizes() noexcept : local_{} {}
  Sizes(std::initializer_list<double> xs) : Sizes() {
    assign(xs.begin(), xs.end());
  }
  Sizes(std::size_t n, double x) : Sizes() { assign(n, x); }
  // The two sizes of a tree of two generations, set in place: the scan
  // move gives every node of its merged tree such a pair.
  static Sizes pair(double first, double second) noexcept {
    return Sizes(first, second);
  }
  // From a std::vector, as the builders compute sizes.
  Sizes(const std::vector<double>& xs) : Sizes() {  // NOLINT: implicit
    assign(xs.begin(), xs.end());
  }
  // A local copy takes both words as they are: copying the used ones by
  // count was a call to memmove for at most two numbers.
  Sizes(const Sizes& other) : size_(other.size_) {
    if (other.onHeap()) {
      local_[0] = local_[1] = 0;
      size_ = 0;
      assign(other.begin(), other.end());
    } else {
      std::memcpy(local_, other.local_, sizeof local_);
    }
  }
  Sizes(Sizes&& other) noexcept : Sizes() { take(other); }
  Sizes& operator=(const Sizes& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  Sizes& operator=(Sizes&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  Sizes& operator=(std::initializer_list<double> xs) {
    assign(xs.begin(), xs.end());
    return *this;
  }
  ~Sizes() { release(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  double* data() { return onHeap() ? heap_ : local_; }
  const double* data() const { return onHeap() ? heap_ : local_; }
  double* begin() { return data(); }
  double* end() { return data() + size_; }
  const double* begin() const { return data(); }
  const double* end() const { return data() + size_; }
  double& operator[](std::size_t i) { return data()[i]; }
  double operator[](std::size_t i) const { return data()[i]; }
  double& front() { return data()[0]; }
  double front() const { return data()[0]; }
  double& back() { return data()[size_ - 1]; }
  double back() const { return data()[size_ - 1]; }
  operator std::span<const double>() const { return {data(), size_}; }

  template <class It>
  void assign(It first, It last) {
    const auto n = static_cast<std::size_t>(std::distance(first, last));
    if (n <= kLocal && !onHeap()) {
      // Without std::copy's call to memmove, for the one or two sizes most
      // nodes have.
      if (n > 0) local_[0] = *first;
      if (n > 1) local_[1] = *std::next(first);
      size_ = static_cast<std::uint32_t>(n);
      return;
    }
    if (n > capacity_) {
      release();
      grow(n);
    }
    std::copy(first, last, data());
    size_ = static_cast<std::uint32_t>(n);
  }
  void assign(std::size_t n, double x) {
    if (n <= kLocal && !onHeap()) {
      // Every place set, whatever n: a fixed count of stores, no loop, for
      // the one or two sizes of nearly every node.
      std::fill_n(local_, kLocal, x);
    } else {
      if (n > capacity_) {
        release();
        grow(n);
      }
      std::fill_n(data(), n, x);
    }
    size_ = static_cast<std::uint32_t>(n);
  }
  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    Sizes bigger;
    bigger.grow(n);
    std::copy(begin(), end(), bigger.data());
    bigger.size_ = size_;
    *this = std::move(bigger);
  }
  void resize(std::size_t n, double x = 0.0) {
    reserve(n);
    if (n > size_) std::fill(data() + size_, data() + n, x);
    size_ = static_cast<std::uint32_t>(n);
  }
  void push_back(double x) {
    if (size_ == capacity_) reserve(std::max<std::size_t>(capacity_ * 2, 4));
    data()[size_++] = x;
  }
  void clear() { size_ = 0; }

  friend bool operator==(const Sizes& x, const Sizes& y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
  }

 private:
  static constexpr std::uint32_t kLocal = 2;

  Sizes(double first, double second) noexcept
      : size_(2), local_{first, second} {}

  bool onHeap() const { return capacity_ > kLocal; }
  // Room for n on the heap; the box holds nothing yet.
  void grow(std::size_t n) {
    heap_ = new double[n];
    capacity_ = static_cast<std::uint32_t>(n);
  }
  void release() {
    if (onHeap()) delete[] heap_;
    capacity_ = kLocal;
    size_ = 0;
  }
  // Takes other's values, leaving it empty; this one holds nothing.
  void take(Sizes& other) {
    // Both words as they are, whichever the box holds: a copy of the used
    // local ones by count was a loop for at most two numbers.
    std::memcpy(local_, other.local_, sizeof local_);
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.capacity_ = kLocal;
    other.size_ = 0;
  }

  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kLocal;
  union {
    double local_[kLocal];
    double* heap_;
  };
};

}  // namespace brevane::kit
