// SHA-256 of data fed in pieces (files read chunk by chunk), so that no
// caller ever holds a whole file to hash it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "sha256/sha256.h"

namespace brevane::sha256 {

class Stream {
 public:
  Stream();
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  void Update(const void* data, std::size_t n);
  // The digest of everything fed; the stream starts over afterwards.
  Digest Final();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest as 64 lower-case hexadecimal digits.
std::string Hex(const Digest& digest);

}  // namespace brevane::sha256
