#include "sha256/stream.h"

#include <gtest/gtest.h>

#include <string>

namespace brevane::sha256 {
namespace {

// Pieces of every size, across the 64-byte block boundary, give the digest
// of the whole; Final starts the stream over.
TEST(Sha256Stream, PiecesGiveTheDigestOfTheWhole) {
  std::string data(1000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
  for (std::size_t piece : {1u, 63u, 64u, 65u, 1000u}) {
    Stream s;
    for (std::size_t at = 0; at < data.size(); at += piece) {
      s.Update(data.data() + at, std::min(piece, data.size() - at));
    }
    EXPECT_EQ(Hex(s.Final()), Hex(Sum(data))) << piece;
    EXPECT_EQ(Hex(s.Final()), Hex(Sum(""))) << piece;
  }
  EXPECT_EQ(Hex(Sum("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace brevane::sha256
