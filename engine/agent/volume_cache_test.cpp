/*
 * Covers both kinds of damage to the cache file: a document that cannot be used at all, and single
 * facts with wrong fields among good ones. Size and presence are tested through ReadVolume with
 * files in a temporary folder, malformed text directly through DecodeVolume.
 */
#include "agent/volume_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/test_dir.h"

namespace brevane::agent {
namespace {

using testing::TempDir;
using testing::WriteText;

TEST(VolumeCacheTest, MissingOrDamagedFilesGiveAnEmptyCacheAndTheError) {
  TempDir dir;
  VolumeRead missing = ReadVolume(dir.path());
  ASSERT_TRUE(missing.error);
  EXPECT_FALSE(missing.cache.apfs.HasValue());
  EXPECT_EQ(missing.cache.apfs.At, cli::Time{});

  // Empty and cut-off text, two valid documents that are not objects, and brackets nested far
  // deeper than the eight levels allowed.
  for (const std::string& text : std::vector<std::string>{
           "", "{", "[1,2]", "\"text\"", std::string(100, '[')}) {
    VolumeRead r = DecodeVolume(text);
    EXPECT_TRUE(r.error) << text;
    EXPECT_FALSE(r.cache.data_uuid.HasValue()) << text;
  }

  // A huge file is refused without being read as facts.
  WriteText(VolumePath(dir.path()), "{\"data_uuid\":{\"value\":\"" +
                                        std::string(5 << 20, 'a') + "\"}}");
  // The document is well-formed JSON, so only the 4 MiB limit can refuse its 5 MiB string.
  VolumeRead huge = ReadVolume(dir.path());
  ASSERT_TRUE(huge.error);
  EXPECT_FALSE(huge.cache.data_uuid.HasValue());
}

TEST(VolumeCacheTest, AFactOfTheWrongTypeLeavesTheOthersFilled) {
  TempDir dir;
  WriteText(VolumePath(dir.path()), R"({
  "data_uuid": {"value": "AB-CD", "source": "diskutil",
                "at": "2026-12-14T10:00:00Z",
                "last_attempt": "2026-12-14T10:00:00Z"},
  "swap_used": {"value": 5, "source": 7, "at": "yesterday"},
  "snapshots": {"value": {"count": 2, "names": ["a", "b"]},
                "at": "2026-12-14T09:00:00.5+01:00", "error": "slow"},
  "gocache": "not an object"
})");
  VolumeRead r = ReadVolume(dir.path());
  ASSERT_TRUE(r.error);
  EXPECT_EQ(VolumeCache::Text(r.cache.data_uuid), "AB-CD");
  EXPECT_EQ(r.cache.data_uuid.Source, "diskutil");
  EXPECT_EQ(cli::FormatRFC3339(r.cache.data_uuid.At), "2026-12-14T10:00:00Z");
  // The number 5 alone would be acceptable, but the bad time and source discard the whole fact.
  EXPECT_FALSE(r.cache.swap_used.HasValue());
  EXPECT_EQ(r.cache.snapshots.Value["count"], 2);
  EXPECT_EQ(r.cache.snapshots.Error, "slow");
  // 09:00:00.5 at +01:00 is 08:00:00.5 in UTC, and the formatted text shows whole seconds.
  EXPECT_EQ(cli::FormatRFC3339(r.cache.snapshots.At), "2026-12-14T08:00:00Z");
  EXPECT_FALSE(r.cache.gocache.HasValue());
  EXPECT_EQ(VolumeCache::Text(r.cache.gocache), "");
}

}  // namespace
}  // namespace brevane::agent
