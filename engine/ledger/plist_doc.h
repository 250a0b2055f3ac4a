// A parsed property list (libplist) and typed reads of its values. Reads
// of a missing key give the zero value; a value of another type than the
// field expects is an error, as it is when decoding into typed records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace brevane::ledger {

class PlistDoc {
 public:
  // Parses an XML (or binary) property list. Fails with "plist: ..." for
  // anything that does not parse; never reads beyond the bytes given.
  static Result<PlistDoc> Parse(std::string_view bytes);

  // The root node (a plist_t).
  void* root() const { return root_.get(); }

 private:
  struct Free {
    void operator()(void* node) const;
  };
  std::unique_ptr<void, Free> root_;
};

// Typed reads of dictionary members; node must be a dictionary.
Result<std::string> StringAt(void* dict, const char* key);
Result<std::uint64_t> UintAt(void* dict, const char* key);
Result<std::vector<std::string>> StringsAt(void* dict, const char* key);
// The member when it is an array (null when absent).
Result<void*> ArrayAt(void* dict, const char* key);
bool IsDict(void* node);
std::uint32_t ArraySize(void* array);
void* ArrayItem(void* array, std::uint32_t i);

}  // namespace brevane::ledger
