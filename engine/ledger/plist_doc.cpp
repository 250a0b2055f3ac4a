/*
 * Wraps libplist: Parse turns bytes into a tree that PlistDoc owns, and the free functions read
 * typed values out of it. Nodes travel as void pointers and are borrowed, so those from ArrayAt
 * and ArrayItem die with the document, while strings and numbers are copied out. A keyed read
 * needs a node that passes IsDict.
 */
#include "ledger/plist_doc.h"

#include <plist/plist.h>

#include <limits>

namespace brevane::ledger {
namespace {

Error TypeError(const char* key, std::string_view want) {
  return Error(std::string("plist: ") + key + " is not " + std::string(want));
}

}  // namespace

void PlistDoc::Free::operator()(void* node) const {
  plist_free(static_cast<plist_t>(node));
}

Result<PlistDoc> PlistDoc::Parse(std::string_view bytes) {
  if (bytes.empty()) return Fail("plist: empty input");
  // libplist takes a 32-bit length; without this check 4294967296 bytes would be passed on as 0.
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    return Fail("plist: input too large");
  }
  // A terminated copy: the parser is given the length, but a copy keeps
  // any scan past the end inside our own buffer.
  const std::string copy(bytes);
  plist_t root = nullptr;
  plist_from_memory(copy.data(), static_cast<std::uint32_t>(copy.size()),
                    &root);
  // The parser's outcome is judged by the root alone, which stays null when nothing was parsed.
  if (root == nullptr) return Fail("plist: invalid property list");
  PlistDoc doc;
  doc.root_.reset(root);
  return doc;
}

bool IsDict(void* node) {
  return node != nullptr &&
         plist_get_node_type(static_cast<plist_t>(node)) == PLIST_DICT;
}

Result<std::string> StringAt(void* dict, const char* key) {
  plist_t v = plist_dict_get_item(static_cast<plist_t>(dict), key);
  // Absent and present but empty look the same to the caller.
  if (v == nullptr) return std::string();
  if (plist_get_node_type(v) != PLIST_STRING) {
    return std::unexpected(TypeError(key, "a string"));
  }
  std::uint64_t len = 0;
  const char* p = plist_get_string_ptr(v, &len);
  return p == nullptr ? std::string() : std::string(p, len);
}

Result<std::uint64_t> UintAt(void* dict, const char* key) {
  plist_t v = plist_dict_get_item(static_cast<plist_t>(dict), key);
  if (v == nullptr) return std::uint64_t{0};
  if (plist_get_node_type(v) != PLIST_UINT) {
    return std::unexpected(TypeError(key, "an integer"));
  }
  std::uint64_t value = 0;
  plist_get_uint_val(v, &value);
  return value;
}

Result<void*> ArrayAt(void* dict, const char* key) {
  plist_t v = plist_dict_get_item(static_cast<plist_t>(dict), key);
  // Null inside a success means absent, so callers test for the error first and then for null.
  if (v == nullptr) return static_cast<void*>(nullptr);
  if (plist_get_node_type(v) != PLIST_ARRAY) {
    return std::unexpected(TypeError(key, "an array"));
  }
  return static_cast<void*>(v);
}

Result<std::vector<std::string>> StringsAt(void* dict, const char* key) {
  auto array = ArrayAt(dict, key);
  if (!array) return std::unexpected(array.error());
  std::vector<std::string> out;
  // Absent gives an empty list, and there is no node to ask for a size.
  if (*array == nullptr) return out;
  const std::uint32_t n = ArraySize(*array);
  for (std::uint32_t i = 0; i < n; ++i) {
    plist_t v = static_cast<plist_t>(ArrayItem(*array, i));
    // One item of another type fails the whole list; the strings read so far are dropped.
    if (v == nullptr || plist_get_node_type(v) != PLIST_STRING) {
      return std::unexpected(TypeError(key, "an array of strings"));
    }
    std::uint64_t len = 0;
    const char* p = plist_get_string_ptr(v, &len);
    out.emplace_back(p == nullptr ? std::string() : std::string(p, len));
  }
  return out;
}

std::uint32_t ArraySize(void* array) {
  return plist_array_get_size(static_cast<plist_t>(array));
}

void* ArrayItem(void* array, std::uint32_t i) {
  return plist_array_get_item(static_cast<plist_t>(array), i);
}

}  // namespace brevane::ledger
