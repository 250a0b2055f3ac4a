#include "app/records/node_key.h"

#include <cstddef>
#include <cstring>

namespace brevane::kit {
namespace {

// k when key is text, else other. The text's length is known here, so the
// comparison compiles to a few loads instead of a call.
template <std::size_t N>
NodeKey Is(std::string_view key, const char (&text)[N], NodeKey k) {
  return key.size() == N - 1 && std::memcmp(key.data(), text, N - 1) == 0
             ? k
             : NodeKey::other;
}

}  // namespace

NodeKey NodeKeyOf(std::string_view key) {
  // A reply holds 20,000 nodes of a dozen keys each: the length and the
  // first letter pick the one candidate, and a single comparison settles
  // it.
  if (key.empty()) return NodeKey::other;
  switch (key.size()) {
    case 1:
      return Is(key, "h", NodeKey::handle);
    case 3:
      return Is(key, "fid", NodeKey::fid);
    case 4:
      switch (key[0]) {
        case 'n':
          return Is(key, "name", NodeKey::name);
        case 'k':
          return Is(key, "kind", NodeKey::kind);
        case 'd':
          return Is(key, "dirs", NodeKey::dirs);
        case 'p':
          return Is(key, "path", NodeKey::lenient);
      }
      return NodeKey::other;
    case 5:
      switch (key[0]) {
        case 'a':
          return Is(key, "alloc", NodeKey::alloc);
        case 'n':
          return Is(key, "naive", NodeKey::naive);
        case 'f':
          if (Is(key, "files", NodeKey::files) != NodeKey::other)
            return NodeKey::files;
          return Is(key, "flags", NodeKey::flags);
        case 'i':
          if (Is(key, "items", NodeKey::items) != NodeKey::other)
            return NodeKey::items;
          return Is(key, "index", NodeKey::lenient);
      }
      return NodeKey::other;
    case 6:
      switch (key[0]) {
        case 'c':
          return Is(key, "crtime", NodeKey::crtime);
        case 'g':
          return Is(key, "growth", NodeKey::growth);
        case 's':
          return Is(key, "shared", NodeKey::shared);
        case 'i':
          return Is(key, "inside", NodeKey::lenient);
      }
      return NodeKey::other;
    case 7:
      return Is(key, "logical", NodeKey::logical);
    case 8:
      if (key[0] == 'c') {
        if (Is(key, "children", NodeKey::children) != NodeKey::other)
          return NodeKey::children;
        return Is(key, "capacity", NodeKey::lenient);
      }
      return Is(key, "includes", NodeKey::lenient);
    case 9:
      return Is(key, "exclusive", NodeKey::exclusive);
    case 11:
      return Is(key, "volume_name", NodeKey::lenient);
    case 13:
      if (Is(key, "growth_approx", NodeKey::growthApprox) != NodeKey::other)
        return NodeKey::growthApprox;
      return Is(key, "growth_unsure", NodeKey::growthUnsure);
  }
  return NodeKey::other;
}

}  // namespace brevane::kit
