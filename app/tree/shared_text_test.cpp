#include "app/tree/shared_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/tree/id_index.h"

namespace brevane::kit {
namespace {

TEST(SharedTextTest, CopiesShareTheBytesAndOutliveTheOriginal) {
  SharedText copy;
  {
    SharedText text = std::string("a/long/folder/id/beyond/small/strings");
    copy = text;
    EXPECT_TRUE(copy.sameAs(text));
    EXPECT_EQ(copy.data(), text.data());
    SharedText moved = std::move(text);
    EXPECT_TRUE(moved.sameAs(copy));
    EXPECT_TRUE(text.empty());  // NOLINT: a moved-from text is empty
  }
  EXPECT_EQ(copy, "a/long/folder/id/beyond/small/strings");
  copy = copy;  // NOLINT: self-assignment keeps the text
  EXPECT_EQ(copy.size(), 37u);
}

TEST(SharedTextTest, ReadsAndComparesLikeAString) {
  struct Case {
    std::string_view x;
    std::string_view y;
  };
  const Case cases[] = {{"", ""},
                        {"", "a"},
                        {"a", "b"},
                        {"ab", "a"},
                        {"d:x", "d:x"},
                        {"d:x\0y", "d:x\0z"},
                        // the longest text held in place, and one more
                        {"0123456789abcde", "0123456789abcde"},
                        {"0123456789abcdef", "0123456789abcdef"},
                        {"0123456789abcde", "0123456789abcdef"},
                        {"0123456789abcdeg", "0123456789abcdef"}};
  for (const Case& c : cases) {
    const SharedText x = c.x;
    const SharedText y = c.y;
    const std::string ys(c.y);
    EXPECT_EQ(x == y, c.x == c.y) << c.x << " " << c.y;
    EXPECT_EQ(x == ys, c.x == c.y);
    EXPECT_EQ(ys == x, c.x == c.y);
    EXPECT_EQ(x == c.y, c.x == c.y);
    EXPECT_EQ(x <=> y, c.x <=> c.y);
    EXPECT_EQ(x <=> ys, c.x <=> c.y);
    EXPECT_EQ(std::string(x), c.x);
    EXPECT_EQ(x.empty(), c.x.empty());
    EXPECT_EQ(x.hash(), hashId(c.x));
    EXPECT_EQ(x.hash(), x.hash());
    EXPECT_EQ(x + "/rest:", std::string(c.x) + "/rest:");
    EXPECT_EQ("r" + x, "r" + std::string(c.x));
  }
  // Equal texts made apart compare equal, hashed or not.
  const SharedText a = "h:17";
  const SharedText b = std::string("h:") + "17";
  EXPECT_EQ(a, b);
  a.hash();
  EXPECT_EQ(a, b);
  b.hash();
  EXPECT_EQ(a, b);
  const SharedText c = "h:18";
  c.hash();
  EXPECT_NE(a, c);
  EXPECT_EQ(*SharedText().c_str(), '\0');
}

// A text put together from two pieces is the text of both, held in place
// or shared as the whole would be: equal to it word for word where held
// in place, with its closing 0 and its hash.
TEST(SharedTextTest, TwoPiecesMakeTheTextOfBoth) {
  struct Case {
    std::string_view head;
    std::string_view tail;
  };
  const Case cases[] = {{"", ""},
                        {"h:", ""},
                        {"", "17"},
                        {"h:", "0123456789abc"},   // fifteen: in place
                        {"h:", "0123456789abcd"},  // sixteen: shared
                        {"h:", "an/index:and/a/number/of/a/folder"}};
  for (const Case& c : cases) {
    const std::string whole = std::string(c.head) + std::string(c.tail);
    const SharedText joined(c.head, c.tail);
    EXPECT_EQ(joined, SharedText(whole)) << whole;
    EXPECT_EQ(joined.view(), whole);
    EXPECT_EQ(joined.size(), whole.size());
    EXPECT_EQ(joined.c_str()[whole.size()], '\0');
    EXPECT_EQ(joined.hash(), hashId(whole));
    EXPECT_EQ(joined.sameAs(SharedText(whole)), whole.size() <= 15) << whole;
    // The same text written in place reads and compares alike, in place
    // or shared.
    const SharedText written = SharedText::written(whole.size(), [&](char* at) {
      std::copy(whole.begin(), whole.end(), at);
    });
    EXPECT_EQ(written, joined) << whole;
    EXPECT_EQ(written.c_str()[whole.size()], '\0');
    EXPECT_EQ(written.hash(), hashId(whole));
    EXPECT_EQ(written.sameAs(joined), whole.size() <= 15) << whole;
  }
}

TEST(SharedTextTest, ListsCompareWithListsOfStrings) {
  const std::vector<SharedText> texts{"0", "0/d:a", ""};
  EXPECT_EQ(texts, (std::vector<std::string>{"0", "0/d:a", ""}));
  EXPECT_NE(texts, (std::vector<std::string>{"0", "0/d:a"}));
  EXPECT_NE(texts, (std::vector<std::string>{"0", "0/d:b", ""}));
}

TEST(SharedTextTest, CopiesOnManyThreadsKeepTheCount) {
  const SharedText text = "a text every thread copies";
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        SharedText copy = text;
        std::vector<SharedText> more(3, copy);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(text, "a text every thread copies");
}

// Texts made on threads that have ended, of sizes from just past the
// short ones to far beyond a page, read whole and are let go on another
// thread: what a text's bytes live in must stay as long as the text does.
TEST(SharedTextTest, TextsOutliveTheThreadsThatMadeThem) {
  auto bytesOf = [](int t, std::size_t size) {
    std::string bytes(size, static_cast<char>('a' + t));
    bytes.front() = '<';
    bytes.back() = '>';
    return bytes;
  };
  const std::size_t sizes[] = {16, 17, 40, 1000, 4000, 5000, 20'000};
  std::vector<std::vector<SharedText>> made(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (std::size_t size : sizes) made[t].emplace_back(bytesOf(t, size));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) {
    ASSERT_EQ(made[t].size(), 20 * std::size(sizes));
    for (std::size_t i = 0; i < made[t].size(); ++i) {
      const std::size_t size = sizes[i % std::size(sizes)];
      EXPECT_EQ(made[t][i].view(), bytesOf(t, size));
      EXPECT_EQ(made[t][i].c_str()[size], '\0');
    }
  }
  // Every other text goes first, then the rest.
  for (auto& texts : made) {
    for (std::size_t i = 0; i < texts.size(); i += 2) texts[i] = SharedText();
  }
  for (int t = 0; t < 4; ++t) {
    for (std::size_t i = 1; i < made[t].size(); i += 2) {
      EXPECT_EQ(made[t][i].view(), bytesOf(t, sizes[i % std::size(sizes)]));
    }
  }
}

}  // namespace
}  // namespace brevane::kit
