/*
 * Drives LineReader with scripted read functions in place of a real stream. Pieces serves a string
 * in small portions and All collects the results until the input stops, so a case is just an input
 * and its expected list. The remaining tests cover the default limit and failing reads.
 */
#include "serve/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace brevane::serve {
namespace {

// Hands out the input in pieces of at most `piece` bytes, as a pipe may.
ReadFn Pieces(const std::string& input, std::size_t piece) {
  // The position is shared so that copies of the returned function go on from the same place. Once
  // the input is used up n is 0, which the reader takes as its end.
  auto pos = std::make_shared<std::size_t>(0);
  return [input, piece, pos](char* buf, std::size_t size) -> ssize_t {
    const std::size_t n = std::min({piece, size, input.size() - *pos});
    std::memcpy(buf, input.data() + *pos, n);
    *pos += n;
    return static_cast<ssize_t>(n);
  };
}

struct Read {
  LineReader::Got got;
  std::string line;
  bool operator==(const Read&) const = default;
};

std::vector<Read> All(LineReader& r) {
  std::vector<Read> out;
  for (;;) {
    std::string line;
    LineReader::Got got = r.Next(line);
    // End and error both stop the loop unrecorded, so a test that must tell them apart calls Next
    // itself.
    if (got == LineReader::Got::kEnd || got == LineReader::Got::kError) break;
    out.push_back({got, got == LineReader::Got::kLine ? line : ""});
  }
  return out;
}

using G = LineReader::Got;

TEST(LineReader, SplitsLimitsAndKeepsTheLastLine) {
  struct Case {
    std::string input;
    std::vector<Read> want;
  };
  // A limit of 8 bytes per line.
  const std::vector<Case> cases = {
      {"", {}},
      {"a\nb\n", {{G::kLine, "a"}, {G::kLine, "b"}}},
      {"last", {{G::kLine, "last"}}},
      {"\n\n", {{G::kLine, ""}, {G::kLine, ""}}},
      {"12345678\n", {{G::kLine, "12345678"}}},
      {"123456789\nok\n", {{G::kTooLong, ""}, {G::kLine, "ok"}}},
      {"123456789012345678901234\nok", {{G::kTooLong, ""}, {G::kLine, "ok"}}},
      // The input ends inside an over-long line: dropped without a word.
      {"ok\n123456789", {{G::kLine, "ok"}}},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {1, 3, 5, 64}) {
      // The 5-byte buffer is smaller than the 8-byte limit, so a full line always spans several
      // reads. For "123456789" in pieces of 3 the limit is passed at the third read, in pieces of
      // 5 at the second.
      LineReader r(Pieces(c.input, piece), 8, 5);
      EXPECT_EQ(All(r), c.want) << c.input << " in pieces of " << piece;
    }
  }
}

TEST(LineReader, TheRealLimit) {
  const std::string fits(kMaxLine, 'x');
  // The first line is exactly at the limit, the second one byte over, and "next" shows that
  // reading resumes right after the skipped newline.
  const std::string input = fits + "\n" + fits + "y\nnext\n";
  LineReader r(Pieces(input, 1 << 20));
  std::string line;
  ASSERT_EQ(r.Next(line), G::kLine);
  EXPECT_EQ(line.size(), kMaxLine);
  EXPECT_EQ(r.Next(line), G::kTooLong);
  // The slack allows for the small capacity a string may keep even when empty.
  EXPECT_LE(line.capacity(), kMaxLine + 64) << "an over-long line is not kept";
  ASSERT_EQ(r.Next(line), G::kLine);
  EXPECT_EQ(line, "next");
  EXPECT_EQ(r.Next(line), G::kEnd);
}

TEST(LineReader, ReadErrorsEndTheInputAndInterruptsAreRetried) {
  int calls = 0;
  LineReader r([&](char* buf, std::size_t) -> ssize_t {
    // The interrupted first read must stay invisible, the second delivers a line, and the third
    // fails for good.
    switch (++calls) {
      case 1:
        errno = EINTR;
        return -1;
      case 2:
        std::memcpy(buf, "a\n", 2);
        return 2;
      default:
        errno = EIO;
        return -1;
    }
  });
  std::string line;
  ASSERT_EQ(r.Next(line), G::kLine);
  EXPECT_EQ(line, "a");
  EXPECT_EQ(r.Next(line), G::kError);
  EXPECT_EQ(r.error(), EIO);
}

}  // namespace
}  // namespace brevane::serve
