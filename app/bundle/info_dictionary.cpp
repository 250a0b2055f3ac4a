/*
 * Finds a bundle's property list and turns it into JSON. running takes the process's executable to
 * around, which derives the Contents folder and hands its Info.plist to at. That reads the bytes
 * for parse, which converts the libplist tree recursively through ToJSON. parse reports why it
 * failed, while the functions above it reduce any failure to none.
 */
#include "app/bundle/info_dictionary.h"

#include <plist/plist.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "ledger/plist_doc.h"

namespace brevane::kit::InfoDictionary {
namespace {

constexpr int kMaxDepth = 32;

Json ToJSON(plist_t node, int depth) {
  // The root is depth 0, so a value at depth 32 is still converted and one at 33 becomes null. The
  // limit also bounds the recursion's stack.
  if (depth > kMaxDepth) return nullptr;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return b != 0;
    }
    case PLIST_UINT: {
      std::uint64_t u = 0;
      plist_get_uint_val(node, &u);
      return u;
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return d;
    }
    case PLIST_STRING: {
      std::uint64_t len = 0;
      // The pointer belongs to the node, so the text is copied, by length rather than up to a NUL.
      const char* p = plist_get_string_ptr(node, &len);
      // Bytes as they are: whoever dumps the JSON replaces bad UTF-8.
      return p == nullptr ? std::string() : std::string(p, len);
    }
    case PLIST_ARRAY: {
      Json out = Json::array();
      const std::uint32_t n = plist_array_get_size(node);
      for (std::uint32_t i = 0; i < n; ++i) {
        out.push_back(ToJSON(plist_array_get_item(node, i), depth + 1));
      }
      return out;
    }
    case PLIST_DICT: {
      Json out = Json::object();
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        // A null key is how libplist marks the end of the dictionary.
        if (key == nullptr) break;
        out[key] = ToJSON(value, depth + 1);
        std::free(key);  // NOLINT: libplist hands out malloc'd keys
      }
      std::free(it);  // NOLINT
      return out;
    }
    default:
      return nullptr;
  }
}

}  // namespace

Result<Json> parse(std::string_view bytes) {
  Result<ledger::PlistDoc> doc = ledger::PlistDoc::Parse(bytes);
  if (!doc) return std::unexpected(doc.error());
  if (!ledger::IsDict(doc->root())) return Fail("plist: not a dictionary");
  return ToJSON(static_cast<plist_t>(doc->root()), 0);
}

std::optional<std::filesystem::path> bundleContents(
    const std::filesystem::path& executable) {
  // /x/Brevane.app/Contents/MacOS/Brevane gives /x/Brevane.app/Contents. The test is on the path's
  // text and does not touch the disk.
  std::filesystem::path contents = executable.parent_path().parent_path();
  if (contents.filename() != "Contents") return std::nullopt;
  return contents;
}

std::optional<std::filesystem::path> runningExecutable() {
  std::error_code ec;
  std::filesystem::path exe =
      std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

std::optional<Json> at(const std::filesystem::path& file) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  // Asked before the file is opened, so an oversized file is not read; a missing file ends here
  // too, through ec.
  if (ec || size > kMaxBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
  // The iterators read the stream's buffer directly and leave its state alone, so this catches a
  // file that did not open.
  if (!in && !in.eof()) return std::nullopt;
  Result<Json> dict = parse(bytes);
  if (!dict) return std::nullopt;
  return std::move(*dict);
}

std::optional<Json> around(const std::filesystem::path& executable) {
  const std::optional<std::filesystem::path> contents =
      bundleContents(executable);
  if (!contents) return std::nullopt;
  return at(*contents / "Info.plist");
}

std::optional<Json> running() {
  const std::optional<std::filesystem::path> exe = runningExecutable();
  if (!exe) return std::nullopt;
  return around(*exe);
}

}  // namespace brevane::kit::InfoDictionary
