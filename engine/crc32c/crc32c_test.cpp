/*
 * Checks both CRC implementations against fixed vectors, against each other and against Extend,
 * Value and Combine. The parameterised tests run once for each function pointer listed at the
 * bottom, so a fault in one path fails under its own instance. Long inputs have no fixed vector
 * and are compared path against path.
 */
#include "crc32c/crc32c.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brevane::crc32c {
namespace {

using ExtendFn = std::uint32_t (*)(std::uint32_t, const void*, std::size_t);

class Crc32cImpl : public ::testing::TestWithParam<ExtendFn> {};

TEST_P(Crc32cImpl, KnownValues) {
  ExtendFn f = GetParam();
  struct Case {
    std::string data;
    std::uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000u},
      {"a", 0xC1D04330u},
      {"123456789", 0xE3069283u},
      {std::string(32, '\0'), 0x8A9136AAu},
      {std::string(32, '\xff'), 0x62A8AB43u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f(0, c.data.data(), c.data.size()), c.crc) << c.data.size();
  }
  // iSCSI test vector: 32 ascending bytes.
  std::vector<std::uint8_t> asc(32);
  for (int i = 0; i < 32; ++i) asc[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(f(0, asc.data(), asc.size()), 0x46DD794Eu);
}

TEST_P(Crc32cImpl, ExtendingInPiecesEqualsOneCall) {
  ExtendFn f = GetParam();
  std::string data;
  for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 7));
  std::uint32_t whole = f(0, data.data(), data.size());
  // Cuts 7, 8 and 9 straddle the table's eight-byte step; cut 0 makes the first call empty, which
  // must hand back the CRC it was given.
  for (std::size_t cut : {0u, 1u, 7u, 8u, 9u, 500u, 999u}) {
    std::uint32_t c = f(0, data.data(), cut);
    c = f(c, data.data() + cut, data.size() - cut);
    EXPECT_EQ(c, whole) << cut;
  }
  EXPECT_EQ(Extend(0, data.data(), data.size()), whole);
}

TEST(Crc32c, ImplementationsAgreeOnLongInputs) {
  // Long enough for the hardware path's interleaved stripes, at lengths
  // and alignments around their edges.
  std::vector<std::uint8_t> data(100'000);
  for (std::size_t i = 0; i < data.size(); ++i) {
    // The product is taken before the shift, so each byte is bits 13 to 20 of it.
    data[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  }
  // One below, at and one above 12,288, then 2 × 12,288 + 7; the last ends at 99,993 with offset
  // 3, still inside the buffer.
  for (std::size_t len : {12'287u, 12'288u, 12'289u, 24'583u, 99'990u}) {
    for (std::size_t at : {0u, 3u}) {
      EXPECT_EQ(ExtendHardware(0x1234u, data.data() + at, len),
                ExtendTable(0x1234u, data.data() + at, len))
          << len << "@" << at;
    }
  }
}

TEST(Crc32c, CombineEqualsOneCall) {
  std::string data;
  for (int i = 0; i < 3000; ++i) data.push_back(static_cast<char>(i * 13));
  const std::uint32_t whole = Value(data);
  // At cut 3000 the second piece is empty and Combine must return crc_a; at cut 0 the first is,
  // and it must return crc_b.
  for (std::size_t cut : {0u, 1u, 8u, 1000u, 2999u, 3000u}) {
    const std::uint32_t a = Value(data.data(), cut);
    const std::uint32_t b = Value(data.data() + cut, data.size() - cut);
    EXPECT_EQ(Combine(a, b, data.size() - cut), whole) << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Both, Crc32cImpl,
                         ::testing::Values(&ExtendTable, &ExtendHardware));

}  // namespace
}  // namespace brevane::crc32c
