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
  for (std::size_t cut : {0u, 1u, 7u, 8u, 9u, 500u, 999u}) {
    std::uint32_t c = f(0, data.data(), cut);
    c = f(c, data.data() + cut, data.size() - cut);
    EXPECT_EQ(c, whole) << cut;
  }
  EXPECT_EQ(Extend(0, data.data(), data.size()), whole);
}

INSTANTIATE_TEST_SUITE_P(Both, Crc32cImpl,
                         ::testing::Values(&ExtendTable, &ExtendHardware));

}  // namespace
}  // namespace brevane::crc32c
