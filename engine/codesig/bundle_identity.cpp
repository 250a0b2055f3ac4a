/*
 * Loads a bundle's Contents/Info.plist with libplist and takes single values out of it. ReadDict
 * reads and parses the file anew on each call and returns an owning handle to the dictionary.
 * ReadBundleIdentity passes its errors on, while ReadBundleBool turns them into no value.
 */
#include "codesig/bundle_identity.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "files/fd.h"

namespace brevane::codesig {
namespace {

// Property lists of bundles are a few kilobytes; larger ones are refused.
constexpr std::size_t kMaxPlistBytes = 4u << 20;

// Freeing the root frees its children too, so only the root is owned. Nodes from
// plist_dict_get_item are borrowed and must not outlive the Plist.
struct PlistFree {
  void operator()(plist_t p) const { plist_free(p); }
};
using Plist = std::unique_ptr<void, PlistFree>;

Result<Plist> ReadDict(const std::string& root) {
  const std::string path = root + "/Contents/Info.plist";
  files::Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return FailErrno(errno, "open " + path);
  std::string data;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailErrno(errno, "read " + path);
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    // Checking after each piece bounds the memory to the limit plus one buffer, and keeps the size
    // within the 32 bits passed to the parser.
    if (data.size() > kMaxPlistBytes) return Fail(path + ": too large");
  }
  plist_t root_node = nullptr;
  // Binary property lists begin with this magic; anything else is tried as XML.
  if (data.starts_with("bplist00")) {
    plist_from_bin(data.data(), static_cast<std::uint32_t>(data.size()),
                   &root_node);
  } else {
    plist_from_xml(data.data(), static_cast<std::uint32_t>(data.size()),
                   &root_node);
  }
  // Ownership is taken before the type is tested, so a root that is not a dictionary is freed on
  // the way out.
  Plist owned(root_node);
  if (!owned || plist_get_node_type(root_node) != PLIST_DICT) {
    return Fail(path + ": not a property list");
  }
  return owned;
}

// A missing key and a value of another type both give "". libplist allocates the string it
// returns, hence the free after copying.
std::string StringOf(plist_t dict, const char* key) {
  plist_t node = plist_dict_get_item(dict, key);
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return {};
  char* value = nullptr;
  plist_get_string_val(node, &value);
  std::string out = value != nullptr ? value : "";
  std::free(value);
  return out;
}

}  // namespace

Result<BundleIdentity> ReadBundleIdentity(const std::string& root) {
  auto dict = ReadDict(root);
  if (!dict) return std::unexpected(dict.error());
  return BundleIdentity{StringOf(dict->get(), "CFBundleIdentifier"),
                        StringOf(dict->get(), "CFBundleShortVersionString"),
                        StringOf(dict->get(), "CFBundleVersion")};
}

std::optional<bool> ReadBundleBool(const std::string& root,
                                   const std::string& key) {
  auto dict = ReadDict(root);
  if (!dict) return std::nullopt;
  plist_t node = plist_dict_get_item(dict->get(), key.c_str());
  if (node == nullptr || plist_get_node_type(node) != PLIST_BOOLEAN) {
    return std::nullopt;
  }
  std::uint8_t value = 0;
  plist_get_bool_val(node, &value);
  return value != 0;
}

}  // namespace brevane::codesig
