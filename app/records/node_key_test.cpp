/*
 * Checks the mapping from a node object's key text to its NodeKey, with one table of real keys and
 * of texts that come close to them. Several keys share the value lenient, so for those the test
 * shows that they are recognised, not which one was.
 */
#include "app/records/node_key.h"

#include <gtest/gtest.h>

#include <string>

namespace brevane::kit {
namespace {

TEST(NodeKeyTest, EveryKeyAndItsNearMisses) {
  const struct {
    // A std::string, because the last row holds "h" and a zero byte. Padded with zeros it has the
    // same bytes as "h", and only its size of 2 tells them apart. "growth_approy" differs from a
    // real key only after the first eight bytes, so the rest must be compared too.
    std::string key;
    NodeKey expected;
  } cases[] = {
      {"h", NodeKey::handle},
      {"name", NodeKey::name},
      {"kind", NodeKey::kind},
      {"alloc", NodeKey::alloc},
      {"logical", NodeKey::logical},
      {"naive", NodeKey::naive},
      {"exclusive", NodeKey::exclusive},
      {"files", NodeKey::files},
      {"dirs", NodeKey::dirs},
      {"items", NodeKey::items},
      {"shared", NodeKey::shared},
      {"flags", NodeKey::flags},
      {"growth", NodeKey::growth},
      {"growth_approx", NodeKey::growthApprox},
      {"growth_unsure", NodeKey::growthUnsure},
      {"fid", NodeKey::fid},
      {"crtime", NodeKey::crtime},
      {"children", NodeKey::children},
      {"path", NodeKey::lenient},
      {"inside", NodeKey::lenient},
      {"index", NodeKey::lenient},
      {"includes", NodeKey::lenient},
      {"volume_name", NodeKey::lenient},
      {"capacity", NodeKey::lenient},
      // Same length and first letter as a key, or one letter off.
      {"", NodeKey::other},
      {"H", NodeKey::other},
      {"x", NodeKey::other},
      {"nam", NodeKey::other},
      {"names", NodeKey::other},
      {"Name", NodeKey::other},
      {"nope", NodeKey::other},
      {"fils", NodeKey::other},
      {"filez", NodeKey::other},
      {"iteme", NodeKey::other},
      {"childrem", NodeKey::other},
      {"capacitx", NodeKey::other},
      {"includex", NodeKey::other},
      {"growth_approy", NodeKey::other},
      {"growth_unsurx", NodeKey::other},
      {"growth_", NodeKey::other},
      {"volume_namex", NodeKey::other},
      {std::string("h\0", 2), NodeKey::other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NodeKeyOf(c.key), c.expected) << "key \"" << c.key << "\"";
  }
}

}  // namespace
}  // namespace brevane::kit
