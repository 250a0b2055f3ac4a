#include "app/tree/shared_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/tree/shared_text.h"

namespace brevane::kit {
namespace {

// Texts long enough to live on the heap with a count of their holders.
std::vector<SharedText> texts(std::size_t count) {
  std::vector<SharedText> out;
  for (std::size_t i = 0; i < count; ++i) {
    out.emplace_back("a text long enough for the heap " + std::to_string(i));
  }
  return out;
}

enum class Op {
  pushBack,
  pushOwnFront,
  emplaceBack,
  insertRange,
  insertOwnBack,
  eraseMiddle,
  popBack,
  resizeUp,
  resizeForOverwrite,
  resizeDown,
  resizeFilled,
  assignCount,
  assignRange,
  clear,
  reserve,
  writeAtIndex,
  writeThroughData,
};

// The same change, made to a std::vector or to a SharedList.
template <class List>
void apply(Op op, List& list) {
  const SharedText extra("one more text, also on the heap of course");
  const std::vector<SharedText> more = texts(3);
  switch (op) {
    case Op::pushBack:
      list.push_back(extra);
      break;
    case Op::pushOwnFront:
      if (!list.empty()) list.push_back(std::as_const(list).front());
      break;
    case Op::emplaceBack:
      list.emplace_back("made in place, and long enough for the heap");
      break;
    case Op::insertRange:
      list.insert(list.begin() + static_cast<long>(list.size() / 2),
                  more.begin(), more.end());
      break;
    case Op::insertOwnBack:
      if (!list.empty()) list.insert(list.begin(), std::as_const(list).back());
      break;
    case Op::eraseMiddle:
      if (list.size() >= 3) list.erase(list.begin() + 1, list.begin() + 3);
      break;
    case Op::popBack:
      if (!list.empty()) list.pop_back();
      break;
    case Op::resizeUp:
      list.resize(list.size() + 7);
      break;
    case Op::resizeForOverwrite:
      // Elements of a class are made as resize makes them.
      if constexpr (requires { list.resizeForOverwrite(0); }) {
        list.resizeForOverwrite(list.size() + 7);
      } else {
        list.resize(list.size() + 7);
      }
      break;
    case Op::resizeDown:
      list.resize(list.size() / 2);
      break;
    case Op::resizeFilled:
      list.resize(list.size() + 70, extra);
      break;
    case Op::assignCount:
      list.assign(4, extra);
      break;
    case Op::assignRange:
      list.assign(more.begin(), more.end());
      break;
    case Op::clear:
      list.clear();
      break;
    case Op::reserve:
      list.reserve(list.size() * 3 + 1);
      break;
    case Op::writeAtIndex:
      if (!list.empty()) list[list.size() - 1] = extra;
      break;
    case Op::writeThroughData:
      for (std::size_t i = 0; i < list.size(); ++i) list.data()[i] = more[0];
      break;
  }
}

constexpr Op kOps[] = {
    Op::pushBack,
    Op::pushOwnFront,
    Op::emplaceBack,
    Op::insertRange,
    Op::insertOwnBack,
    Op::eraseMiddle,
    Op::popBack,
    Op::resizeUp,
    Op::resizeForOverwrite,
    Op::resizeDown,
    Op::resizeFilled,
    Op::assignCount,
    Op::assignRange,
    Op::clear,
    Op::reserve,
    Op::writeAtIndex,
    Op::writeThroughData,
};

// Each change gives what it gives a std::vector, to a list held alone and
// to one shared with a copy, and the copy keeps what it held.
TEST(SharedListTest, ChangesAsAVectorAndLeavesItsCopiesAsTheyWere) {
  for (const Op op : kOps) {
    for (const std::size_t size : {0, 1, 5, 40}) {
      const std::vector<SharedText> was = texts(size);
      for (const bool shared : {false, true}) {
        std::vector<SharedText> want = was;
        SharedList<SharedText> list(was.begin(), was.end());
        const SharedList<SharedText> copy =
            shared ? list : SharedList<SharedText>{};
        apply(op, want);
        apply(op, list);
        const auto label = ::testing::Message()
                           << "op " << static_cast<int>(op) << " size " << size
                           << (shared ? " shared" : " alone");
        EXPECT_TRUE(std::ranges::equal(std::as_const(list), want)) << label;
        EXPECT_GE(list.capacity(), list.size()) << label;
        if (shared) {
          EXPECT_TRUE(std::ranges::equal(copy, was)) << label;
        }
      }
    }
  }
}

// A copy is the very same list until one of them changes; reading a
// list held as const never copies it, while a write through it does.
TEST(SharedListTest, CopiesShareTheirBufferUntilOneWrites) {
  const std::vector<int> values{3, 1, 4, 1, 5};
  SharedList<int> list(values.begin(), values.end());
  const SharedList<int> copy = list;
  EXPECT_TRUE(copy.sameAs(list));
  EXPECT_EQ(copy.data(), std::as_const(list).data());
  int sum = 0;
  for (const int x : std::as_const(list)) sum += x;
  EXPECT_EQ(sum, 14);
  EXPECT_TRUE(copy.sameAs(list));

  list[0] = 3;  // the same value, but a write
  EXPECT_FALSE(copy.sameAs(list));
  EXPECT_EQ(copy, list);
  EXPECT_NE(copy.data(), std::as_const(list).data());
  const int* const own = std::as_const(list).data();
  list[1] = 9;  // held alone now: written in place
  EXPECT_EQ(std::as_const(list).data(), own);
  EXPECT_NE(copy, list);
  EXPECT_EQ(std::vector<int>(copy.begin(), copy.end()), values);
}

}  // namespace
}  // namespace brevane::kit
