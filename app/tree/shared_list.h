// A list shared by its copies until one of them changes: one buffer, with
// a count of the lists holding it, copied first by a list that writes to
// it while another holds it too (as NodeTable does with its blocks). A
// finished tree's order and links are remembered by the finish and by
// the last check, and copying 20k texts (a count taken per text) and
// three lists of numbers into each memo was a good part of finishing and
// pairing; here each memo keeps a pointer and asks whether the tree still
// holds the very same list (sameAs) instead of comparing every element.
//
// Reads like the std::vector it replaces. Every access that may write (a
// non-const data(), begin(), [] ...) makes the buffer the list's own
// first, so readers that only read should read through a const list
// (std::as_const): a non-const read of a shared list copies it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace brevane::kit {

template <class T>
class SharedList {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<T*>;
  using const_reverse_iterator = std::reverse_iterator<const T*>;

  SharedList() noexcept = default;
  explicit SharedList(size_type n) { resize(n); }
  SharedList(size_type n, const T& value) { assign(n, value); }
  template <std::input_iterator It>
  SharedList(It first, It last) {
    assign(first, last);
  }
  SharedList(std::initializer_list<T> values) { assign(values); }
  // A copy of the vector's elements, and below a vector copied from the
  // list: for callers that hold their lists as vectors.
  SharedList(const std::vector<T>& values)  // NOLINT: reads as the vector
      : SharedList(values.begin(), values.end()) {}
  operator std::vector<T>() const {  // NOLINT: reads as the vector did
    return std::vector<T>(begin(), end());
  }
  SharedList(const SharedList& other) noexcept
      : data_(other.data_), size_(other.size_) {
    if (data_ != nullptr) head()->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedList(SharedList&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)) {}
  SharedList& operator=(const SharedList& other) noexcept {
    SharedList(other).swap(*this);
    return *this;
  }
  SharedList& operator=(SharedList&& other) noexcept {
    SharedList(std::move(other)).swap(*this);
    return *this;
  }
  SharedList& operator=(std::initializer_list<T> values) {
    assign(values);
    return *this;
  }
  ~SharedList() { release(); }

  void swap(SharedList& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }

  // Whether both hold the very same buffer and size: equal lists while
  // both stand as they were, without an element read.
  bool sameAs(const SharedList& other) const {
    return data_ == other.data_ && size_ == other.size_;
  }

  size_type size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_type capacity() const { return data_ == nullptr ? 0 : head()->capacity; }

  const T* data() const { return data_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  const T* cbegin() const { return data_; }
  const T* cend() const { return data_ + size_; }
  const_reverse_iterator rbegin() const {
    return const_reverse_iterator(end());
  }
  const_reverse_iterator rend() const {
    return const_reverse_iterator(begin());
  }
  const T& operator[](size_type i) const { return data_[i]; }
  const T& front() const { return data_[0]; }
  const T& back() const { return data_[size_ - 1]; }

  T* data() { return own(); }
  T* begin() { return own(); }
  T* end() { return own() + size_; }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  T& operator[](size_type i) { return own()[i]; }
  T& front() { return own()[0]; }
  T& back() { return own()[size_ - 1]; }

  operator std::span<const T>() const {  // NOLINT: reads as the vector did
    return {data_, size_};
  }

  void reserve(size_type n) {
    if (n > capacity()) rebuild(n, size_);
  }
  void shrink_to_fit() {
    if (capacity() > size_) rebuild(size_, size_);
  }
  void clear() { release(); }

  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    // In place when there is room and no other list holds the buffer: a
    // tree's order is built by an append per node.
    if (data_ != nullptr && size_ < head()->capacity && !shared()) {
      T* at = std::construct_at(data_ + size_, std::forward<Args>(args)...);
      ++size_;
      return *at;
    }
    return emplaceMoving(std::forward<Args>(args)...);
  }
  void pop_back() { resize(size_ - 1); }

  void resize(size_type n) {
    resizeWith(n, [](T* at) { std::construct_at(at); });
  }
  void resize(size_type n, const T& value) {
    resizeWith(n, [&value](T* at) { std::construct_at(at, value); });
  }
  // Grows to n with the new elements default-made, which leaves numbers
  // unset: for a caller that writes each one before it reads it, where
  // zeroing them first was a pass over the whole buffer for nothing.
  void resizeForOverwrite(size_type n) {
    resizeWith(n, [](T* at) { ::new (static_cast<void*>(at)) T; });
  }

  void assign(size_type n, const T& value) {
    if (shared() || n > capacity()) {
      SharedList fresh;
      fresh.data_ = allocate(n);
      std::uninitialized_fill_n(fresh.data_, n, value);
      fresh.size_ = n;
      swap(fresh);
      return;
    }
    std::destroy(data_, data_ + size_);
    size_ = 0;
    std::uninitialized_fill_n(data_, n, value);
    size_ = n;
  }
  template <std::input_iterator It>
  void assign(It first, It last) {
    clear();
    if constexpr (std::forward_iterator<It>) {
      reserve(static_cast<size_type>(std::distance(first, last)));
    }
    for (; first != last; ++first) emplace_back(*first);
  }
  void assign(std::initializer_list<T> values) {
    assign(values.begin(), values.end());
  }

  template <std::input_iterator It>
  T* insert(const T* pos, It first, It last) {
    const auto at = static_cast<size_type>(pos - data_);
    const size_type before = size_;
    if constexpr (std::forward_iterator<It>) {
      const auto more = static_cast<size_type>(std::distance(first, last));
      if (size_ + more > capacity()) rebuild(grown(size_ + more), size_);
    }
    // Appended, then turned into place: one path for every kind of range,
    // as quick as a move where the range goes at the end (as it mostly
    // does).
    for (; first != last; ++first) emplace_back(*first);
    T* base = own();
    std::rotate(base + at, base + before, base + size_);
    return base + at;
  }
  T* insert(const T* pos, const T& value) {
    // Copied first: value may lie in this list, which the insert moves.
    T copy(value);
    return insert(pos, std::make_move_iterator(&copy),
                  std::make_move_iterator(&copy + 1));
  }
  T* erase(const T* first, const T* last) {
    const auto from = static_cast<size_type>(first - data_);
    const auto to = static_cast<size_type>(last - data_);
    T* base = own();
    std::move(base + to, base + size_, base + from);
    std::destroy(base + size_ - (to - from), base + size_);
    size_ -= to - from;
    return base + from;
  }
  T* erase(const T* pos) { return erase(pos, pos + 1); }

  friend bool operator==(const SharedList& x, const SharedList& y) {
    return x.sameAs(y) || std::ranges::equal(x, y);
  }
  // Equal elements in the same order, as the vector it replaces compares.
  template <class U>
  friend bool operator==(const SharedList& x, const std::vector<U>& y) {
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
  }

 private:
  // The count of lists holding the buffer and its room, in front of the
  // elements.
  struct Head {
    std::atomic<std::size_t> refs;
    std::size_t capacity;
  };
  static_assert(sizeof(Head) % alignof(T) == 0 &&
                alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  Head* head() const {
    return reinterpret_cast<Head*>(reinterpret_cast<char*>(data_) -
                                   sizeof(Head));
  }
  bool shared() const {
    return data_ != nullptr &&
           head()->refs.load(std::memory_order_acquire) != 1;
  }
  // The buffer, this list's own.
  T* own() {
    if (shared()) [[unlikely]]
      unshare();
    return data_;
  }
  [[gnu::noinline]] void unshare() { rebuild(size_, size_); }

  static T* allocate(size_type capacity) {
    if (capacity == 0) return nullptr;
    void* raw = ::operator new(sizeof(Head) + capacity * sizeof(T));
    Head* head = ::new (raw) Head{};
    head->refs.store(1, std::memory_order_relaxed);
    head->capacity = capacity;
    return reinterpret_cast<T*>(reinterpret_cast<char*>(raw) + sizeof(Head));
  }
  static void deallocate(T* data) {
    if (data == nullptr) return;
    ::operator delete(reinterpret_cast<char*>(data) - sizeof(Head));
  }
  void release() noexcept {
    if (data_ != nullptr &&
        head()->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      std::destroy(data_, data_ + size_);
      deallocate(data_);
    }
    data_ = nullptr;
    size_ = 0;
  }
  // emplace_back into a buffer made for it.
  template <class... Args>
  [[gnu::noinline]] T& emplaceMoving(Args&&... args) {
    // The value may lie in this buffer: made before the buffer moves.
    T value(std::forward<Args>(args)...);
    rebuild(grown(size_ + 1), size_);
    return *std::construct_at(data_ + size_++, std::move(value));
  }
  size_type grown(size_type need) const {
    return std::max(need, 2 * capacity());
  }
  // A buffer of its own with room for capacity elements, holding the
  // first keep of the current ones: moved when the list held its buffer
  // alone, copied when another holds it too.
  void rebuild(size_type capacity, size_type keep) {
    T* fresh = allocate(capacity);
    try {
      if (shared()) {
        std::uninitialized_copy_n(data_, keep, fresh);
      } else {
        std::uninitialized_move_n(data_, keep, fresh);
      }
    } catch (...) {
      deallocate(fresh);
      throw;
    }
    release();
    data_ = fresh;
    size_ = keep;
  }
  template <class Make>
  void resizeWith(size_type n, Make make) {
    if (n == size_) return;
    if (n < size_) {
      if (shared()) {
        rebuild(n, n);
        return;
      }
      std::destroy(data_ + n, data_ + size_);
      size_ = n;
      return;
    }
    if (shared() || n > capacity()) rebuild(std::max(n, grown(n)), size_);
    for (; size_ < n; ++size_) make(data_ + size_);
  }

  T* data_ = nullptr;
  size_type size_ = 0;
};

}  // namespace brevane::kit
