#include "spool/record_sort.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace brevane::spool {
namespace {

constexpr std::size_t kInsertionLimit = 16;
constexpr std::size_t kRadixMinimum = 256;
constexpr int kRadixLevels = 6;

// Records of one size. kFixed > 0 fixes the size at compile time, so the
// swaps of the common sizes become plain register moves.
template <std::size_t kFixed, class Cmp>
class Records {
 public:
  Records(std::uint8_t* data, std::size_t size, const Cmp& compare)
      : data_(data), size_(kFixed ? kFixed : size), compare_(compare) {}

  bool Less(std::size_t i, std::size_t j) const {
    return compare_(At(i), At(j)) < 0;
  }

  void Swap(std::size_t i, std::size_t j) const {
    if (i == j) return;
    std::uint8_t* a = At(i);
    std::uint8_t* b = At(j);
    std::uint8_t tmp[64];
    for (std::size_t done = 0; done < size_;) {
      std::size_t n = kFixed ? kFixed : std::min(sizeof tmp, size_ - done);
      std::memcpy(tmp, a + done, n);
      std::memcpy(a + done, b + done, n);
      std::memcpy(b + done, tmp, n);
      done += n;
    }
  }

  void Sort(std::size_t count) { SortRange(0, count); }

  // For a byte-wise order only: a radix sort on the leading bytes, which
  // needs far fewer passes over the records than comparisons would.
  void SortBytewise(std::size_t count) { RadixSort(0, count, 0, 0); }

 private:
  std::uint8_t* At(std::size_t i) const { return data_ + i * size_; }

  void SortRange(std::size_t lo, std::size_t hi) {
    std::size_t depth = 2 * static_cast<std::size_t>(std::bit_width(hi - lo));
    IntroSort(lo, hi, depth);
  }

  // In-place MSD radix sort (American flag sort) of [lo, hi), whose
  // records share their first `byte` bytes: counts the values of that
  // byte, swaps every record into its bucket, then sorts each bucket on
  // the next byte. Small buckets, and buckets past a few levels of
  // splitting (which bounds the stack), finish with comparisons.
  void RadixSort(std::size_t lo, std::size_t hi, std::size_t byte, int levels) {
    for (;;) {
      std::size_t n = hi - lo;
      if (n < kRadixMinimum || byte == size_ || levels == kRadixLevels) {
        SortRange(lo, hi);
        return;
      }
      std::size_t start[257] = {};
      for (std::size_t i = lo; i < hi; ++i) ++start[At(i)[byte] + 1];
      // A byte every record shares splits nothing: go on to the next.
      if (start[At(lo)[byte] + 1] == n) {
        ++byte;
        continue;
      }
      start[0] = lo;
      for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
      std::size_t next[256];
      std::memcpy(next, start, sizeof next);
      for (int b = 0; b < 256; ++b) {
        while (next[b] < start[b + 1]) {
          std::uint8_t v = At(next[b])[byte];
          if (v == b) {
            ++next[b];
          } else {
            Swap(next[b], next[v]++);
          }
        }
      }
      for (int b = 0; b < 256; ++b) {
        if (start[b + 1] - start[b] > 1) {
          RadixSort(start[b], start[b + 1], byte + 1, levels + 1);
        }
      }
      return;
    }
  }

  // Quicksort on [lo, hi) with a median-of-three pivot; heap sort past the
  // depth limit keeps the worst case at n log n; short ranges finish by
  // insertion.
  void IntroSort(std::size_t lo, std::size_t hi, std::size_t depth) {
    while (hi - lo > kInsertionLimit) {
      if (depth == 0) {
        HeapSort(lo, hi);
        return;
      }
      --depth;
      std::size_t p = Partition(lo, hi);
      // Recurse into the smaller side so the stack stays logarithmic.
      if (p - lo < hi - p - 1) {
        IntroSort(lo, p, depth);
        lo = p + 1;
      } else {
        IntroSort(p + 1, hi, depth);
        hi = p;
      }
    }
    InsertionSort(lo, hi);
  }

  // Puts the pivot at its final place and returns it: every record before
  // is not greater, every record after is not smaller. Scans stop on
  // records equal to the pivot, so many equal keys still split evenly.
  std::size_t Partition(std::size_t lo, std::size_t hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (Less(mid, lo)) Swap(mid, lo);
    if (Less(hi - 1, mid)) {
      Swap(hi - 1, mid);
      if (Less(mid, lo)) Swap(mid, lo);
    }
    Swap(lo, mid);  // the median is the pivot, at lo
    std::size_t i = lo + 1;
    std::size_t j = hi - 1;
    for (;;) {
      while (i <= j && Less(i, lo)) ++i;
      while (i <= j && Less(lo, j)) --j;
      if (i >= j) break;
      Swap(i, j);
      ++i;
      --j;
    }
    Swap(lo, j);
    return j;
  }

  void InsertionSort(std::size_t lo, std::size_t hi) {
    for (std::size_t i = lo + 1; i < hi; ++i) {
      for (std::size_t j = i; j > lo && Less(j, j - 1); --j) Swap(j, j - 1);
    }
  }

  void HeapSort(std::size_t lo, std::size_t hi) {
    std::size_t n = hi - lo;
    for (std::size_t i = n / 2; i-- > 0;) SiftDown(lo, i, n);
    for (std::size_t end = n; end-- > 1;) {
      Swap(lo, lo + end);
      SiftDown(lo, 0, end);
    }
  }

  void SiftDown(std::size_t base, std::size_t i, std::size_t n) {
    for (;;) {
      std::size_t child = 2 * i + 1;
      if (child >= n) return;
      if (child + 1 < n && Less(base + child, base + child + 1)) ++child;
      if (!Less(base + i, base + child)) return;
      Swap(base + i, base + child);
      i = child;
    }
  }

  std::uint8_t* data_;
  std::size_t size_;
  const Cmp& compare_;
};

// The record size an order fixes at compile time, 0 for none.
template <class Order>
constexpr std::size_t kFixedSizeOf = 0;
template <std::size_t kSize>
constexpr std::size_t kFixedSizeOf<WordOrder<kSize>> = kSize;

template <class Order>
void SortWith(std::uint8_t* data, std::size_t count, std::size_t size,
              const Order& order) {
  if constexpr (kFixedSizeOf<Order> != 0) {
    Records<kFixedSizeOf<Order>, Order>(data, size, order).SortBytewise(count);
  } else if constexpr (std::is_same_v<Order, BytewiseOrder>) {
    Records<0, Order>(data, size, order).SortBytewise(count);
  } else {
    switch (size) {
      case 8:
        return Records<8, Order>(data, size, order).Sort(count);
      case 16:
        return Records<16, Order>(data, size, order).Sort(count);
      default:
        return Records<0, Order>(data, size, order).Sort(count);
    }
  }
}

}  // namespace

Compare CompareBytes(std::size_t record_size) {
  return BytewiseOrder{record_size};
}

void SortRecords(std::uint8_t* data, std::size_t count, std::size_t record_size,
                 const Compare& compare) {
  if (count < 2) return;
  WithOrder(compare, record_size, [&](const auto& order) {
    SortWith(data, count, record_size, order);
  });
}

}  // namespace brevane::spool
