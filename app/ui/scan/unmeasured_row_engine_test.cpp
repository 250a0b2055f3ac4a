// The unmeasured row over the engine built in this tree: a folder that the
// scan's user may not read shows only its own few blocks, far below the
// tree reply's size floor, and must still be named as not measured.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/texts/chart_texts.h"
#include "app/ui/scan/unmeasured_row.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/scan_views_fixture.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;
using kit::engine_env::kNobody;
using testing::EngineScanFixture;

// Root holds a large readable folder and a folder no one but root may
// read; every other folder on the way is open to the scan's user, and
// the store and home are its own.
fs::path ReadableTreeWithALockedFolder(const EngineScanFixture& fixture) {
  const fs::path root = fixture.base / "root";
  fs::create_directories(root / "big");
  fs::create_directories(root / "locked");
  std::ofstream(root / "big" / "f") << std::string(8 << 20, 'x');
  std::ofstream(root / "locked" / "hidden") << std::string(1 << 20, 'y');
  for (const fs::path& open : {fixture.base, root, root / "big"}) {
    fs::permissions(open, fs::perms(0755));
  }
  fs::permissions(root / "big" / "f", fs::perms(0644));
  fs::permissions(root / "locked", fs::perms::none);
  if (::geteuid() == 0) {
    for (const fs::path& own : {fixture.base / "store", fixture.home}) {
      EXPECT_EQ(::chown(own.c_str(), kNobody, kNobody), 0) << own;
    }
  }
  return root;
}

// Opens the locked folder again on the way out, so that the fixture can
// remove it whoever runs the test.
struct Unlocks {
  fs::path folder;
  ~Unlocks() {
    std::error_code ec;
    fs::permissions(folder, fs::perms(0755), ec);
  }
};

TEST(UnmeasuredRowEngineTest, AFolderTheScanMayNotReadIsNamedWhateverItsSize) {
  std::string why;
  const std::optional<std::vector<std::string>> refused =
      kit::engine_env::RefusedUser(why);
  if (!refused) GTEST_SKIP() << why;
  testing::QtWarningsFail strict;
  EngineScanFixture fixture;
  const fs::path root = ReadableTreeWithALockedFolder(fixture);
  const Unlocks unlocks{root / "locked"};
  kit::engine_env::RunEngine(
      {"scan", "--json", root.string()},
      kit::engine_env::EnvWith(
          {{"BREVANE_HOME", (fixture.base / "store").string()},
           {"HOME", fixture.home.string()},
           {"XDG_CACHE_HOME", (fixture.home / "cache").string()},
           {"XDG_CONFIG_HOME", (fixture.home / "config").string()},
           {"XDG_DATA_HOME", (fixture.home / "data").string()},
           {"XDG_STATE_HOME", (fixture.home / "state").string()}}),
      *refused);

  model::AppModel& model = fixture.Model(root);
  ASSERT_TRUE(fixture.RunToEnd(model.start()));
  ASSERT_TRUE(model.tree()) << model.message().value_or("");
  const kit::VTree& tree = *model.tree();

  const std::vector<std::string> ids = UnmeasuredRow::unmeasured(model);
  ASSERT_EQ(ids.size(), 1u);
  const kit::VNode& locked = tree[ids[0]];
  EXPECT_EQ(locked.name, "locked");
  EXPECT_EQ(locked.facts->why, "no access");
  EXPECT_EQ(kit::Instrument::sizeLabel(locked, 0, 1), "not measured");
  const kit::VNode* big = nullptr;
  for (const auto& kid : tree[model.focusID()].kids) {
    if (tree[kid].name == "big") big = &tree[kid];
  }
  ASSERT_NE(big, nullptr);
  EXPECT_FALSE(big->unmeasured) << "a folder that was read is measured";

  QWidget host;
  UnmeasuredRow row(model, kit::Tokens::dark, &host);
  EXPECT_FALSE(row.isHidden());
  EXPECT_EQ(row.texts(), (QStringList{"Not measured", "locked", "no access",
                                      "Review\u2026"}));
  testing::SaveRender(testing::Render(row), "unmeasured-row-engine.png");
}

}  // namespace
}  // namespace brevane::ui
