/*
 * Compares Sum with known SHA-256 digests, written as hexadecimal by a small local helper.
 */
#include "sha256/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace brevane::sha256 {
namespace {

std::string Hex(const Digest& d) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : d) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

TEST(Sha256, KnownDigests) {
  struct Case {
    std::string in;
    const char* want;
  };
  // The 56-byte text leaves no room in its 64-byte block for the padding and length, which forces
  // a second block; the million letters span many. The last input holds a zero byte and needs its
  // explicit length, or it would end after one letter.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string("a\0b", 3),
       "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(Sum(c.in)), c.want) << c.in.size() << " bytes";
  }
}

}  // namespace
}  // namespace brevane::sha256
