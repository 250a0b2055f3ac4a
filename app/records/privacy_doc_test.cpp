/*
 * Checks the name taken from a folder's label and the sum of what still needs permission under
 * different sets of allowed labels.
 */
#include "app/records/privacy_doc.h"

#include <gtest/gtest.h>

namespace brevane::kit {
namespace {

// The label must begin with "~/", as label + 2 skips those two characters to build the path.
PrivacyDoc::Folder Needing(const char* label, std::optional<std::uint64_t> b) {
  return {std::string("/Users/u/") + (label + 2), label, "protected",
          "needs_permission", b};
}

TEST(PrivacyDocTest, NameIsTheLabelsLastComponent) {
  EXPECT_EQ(Needing("~/Library/Mail", {}).name(), "Mail");
  EXPECT_EQ(Needing("~/Desktop", {}).name(), "Desktop");
}

TEST(PrivacyDocTest, StillNeedingLeavesOutAllowedLabels) {
  PrivacyDoc doc;
  doc.folders = {
      Needing("~/Desktop", 3'000'000'000),
      Needing("~/Documents", {}),
      {"/Users/u/Pictures", "~/Pictures", "protected", "measured", 5}};
  doc.folders.push_back(Needing("~/Music", 7));
  struct Case {
    bool fullDiskAccess;
    Labels allowed;
    PrivacyDoc::Still want;
  } cases[] = {
      {false, {}, {3, 3'000'000'007}},
      {false, {"~/Desktop"}, {2, 7}},
      {false, {"~/Desktop", "~/Music"}, {1, 0}},
      // Labels, not paths, are compared.
      {false, {"/Users/u/Desktop"}, {3, 3'000'000'007}},
      {true, {}, {0, 0}},
  };
  // With nothing allowed, the sizes 3'000'000'000, unknown and 7 give three folders and
  // 3'000'000'007 bytes; the measured folder's 5 is left out.
  for (const Case& c : cases) {
    doc.fullDiskAccess = c.fullDiskAccess;
    EXPECT_EQ(doc.still(c.allowed), c.want);
  }
  // The last case left fullDiskAccess true, which empties still() but not needing().
  ASSERT_EQ(doc.needing().size(), 3u);
  EXPECT_EQ(doc.needing()[2].label, "~/Music");
}

}  // namespace
}  // namespace brevane::kit
