/*
 * Checks the small records and PrivacyDoc against literal JSON, covering extra keys, missing keys,
 * nulls and names in object form.
 */
#include "app/records/small_records.h"

#include <gtest/gtest.h>

#include "app/records/privacy_doc.h"

namespace brevane::kit {
namespace {

TEST(IndexEntryTest, DecodeAndEncode) {
  // The extra "bytes" key must not fail the decode, and ToJSON leaves it out. The root is not
  // valid UTF-8, so it has to go back out in its object form.
  Result<IndexEntry> e = DecodeAs<IndexEntry>(Json::parse(
      R"({"root":{"b64":"/w=="},"path":"/s/1.bvx","created":"t","bytes":5})"));
  ASSERT_TRUE(e.has_value()) << e.error().message();
  EXPECT_EQ(e->root, NodeName("\xFF"));
  EXPECT_EQ(e->ToJSON(),
            Json::parse(
                R"({"root":{"b64":"/w=="},"path":"/s/1.bvx","created":"t"})"));
  // "created" is missing, and one absent required key fails the record.
  EXPECT_FALSE(
      DecodeAs<IndexEntry>(Json::parse(R"({"root":"/a","path":"/p"})")));
}

TEST(AccessStateTest, Granted) {
  EXPECT_EQ((AccessState{"granted"}).granted(), true);
  EXPECT_EQ((AccessState{"not_granted"}).granted(), false);
  EXPECT_EQ((AccessState{"unknown"}).granted(), std::nullopt);
  EXPECT_EQ((AccessState{""}).granted(), std::nullopt);
}

TEST(NeverScannedTest, Decode) {
  EXPECT_EQ(DecodeAs<NeverScanned>(
                Json::parse(R"({"path":"/h/a","label":"~/a","x":1})")),
            (NeverScanned{"/h/a", "~/a"}));
  // A root whose name is not UTF-8 keeps its repaired text.
  EXPECT_EQ(DecodeAs<NeverScanned>(Json::parse(
                R"({"path":{"b64":"L2j/"},"label":{"b64":"fi8="}})")),
            (NeverScanned{"/h\uFFFD", "~/"}));
  // Without "label" the record fails; the path alone is not enough.
  EXPECT_FALSE(DecodeAs<NeverScanned>(Json::parse(R"({"path":"/h/a"})")));
  EXPECT_EQ((NeverScanned{"/a", "~"}).ToJSON(),
            Json::parse(R"({"path":"/a","label":"~"})"));
}

TEST(PrivacyDocTest, Decode) {
  Result<PrivacyDoc> doc = DecodeAs<PrivacyDoc>(Json::parse(R"({
      "folders":[{"path":"/h/Documents","label":"~/Documents",
                  "kind":"protected","state":"needs_permission",
                  "bytes":5,"measured_at":"2026-01-01T00:00:00Z"},
                 {"path":{"b64":"L2gvYQli"},"label":"~/a","kind":"cloud",
                  "state":"measured","bytes":null}],
      "needs_permission":1,"unmeasured_bytes":5,"unmeasured_unknown":null,
      "full_disk_access":false,"full_disk_access_known":null,"extra":1})"));
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  ASSERT_EQ(doc->folders.size(), 2u);
  EXPECT_EQ(doc->folders[0].bytes, 5u);
  // This path came in object form and is compared as display text: the expected string holds a
  // backslash and a t, not a tab.
  EXPECT_EQ(doc->folders[1].path, "/h/a\\tb");
  // A null size stays without a value instead of turning into 0.
  EXPECT_FALSE(doc->folders[1].bytes);
  // Here null does read as a plain value: 0 for this key, and true for the flag below even though
  // full_disk_access is false.
  EXPECT_EQ(doc->unmeasuredUnknown, 0);
  EXPECT_TRUE(doc->fullDiskAccessKnown);
  // One fault each: full_disk_access absent, a negative unmeasured_bytes, and a folder that has
  // only its path.
  for (const char* bad : {
           R"({"folders":[],"needs_permission":0,"unmeasured_bytes":0})",
           R"({"folders":[],"needs_permission":0,"unmeasured_bytes":-1,
               "full_disk_access":true})",
           R"({"folders":[{"path":"/a"}],"needs_permission":0,
               "unmeasured_bytes":0,"full_disk_access":true})",
       }) {
    EXPECT_FALSE(DecodeAs<PrivacyDoc>(Json::parse(bad)).has_value()) << bad;
  }
}

}  // namespace
}  // namespace brevane::kit
