#include "app/records/node_key.h"

#include <utility>

namespace brevane::kit {

NodeKey NodeKeyOf(std::string_view key) {
  // The keys every node has come first: a reply holds 20,000 nodes.
  static constexpr std::pair<std::string_view, NodeKey> kKeys[] = {
      {"name", NodeKey::name},
      {"alloc", NodeKey::alloc},
      {"kind", NodeKey::kind},
      {"logical", NodeKey::logical},
      {"naive", NodeKey::naive},
      {"exclusive", NodeKey::exclusive},
      {"files", NodeKey::files},
      {"h", NodeKey::handle},
      {"dirs", NodeKey::dirs},
      {"children", NodeKey::children},
      {"fid", NodeKey::fid},
      {"crtime", NodeKey::crtime},
      {"flags", NodeKey::flags},
      {"growth", NodeKey::growth},
      {"growth_approx", NodeKey::growthApprox},
      {"growth_unsure", NodeKey::growthUnsure},
      {"items", NodeKey::items},
      {"shared", NodeKey::shared},
      {"path", NodeKey::lenient},
      {"inside", NodeKey::lenient},
      {"index", NodeKey::lenient},
      {"includes", NodeKey::lenient},
      {"volume_name", NodeKey::lenient},
      {"capacity", NodeKey::lenient},
  };
  if (key.empty()) return NodeKey::other;
  // Length and first letter tell most keys apart without a comparison.
  for (const auto& [text, k] : kKeys) {
    if (text.size() == key.size() && text[0] == key[0] && text == key) {
      return k;
    }
  }
  return NodeKey::other;
}

}  // namespace brevane::kit
