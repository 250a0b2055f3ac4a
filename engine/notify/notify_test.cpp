#include "notify/notify.h"

#include <gtest/gtest.h>

#include "files/temp_dir_for_test.h"
#include "notify/test_bus.h"

namespace brevane::notify {
namespace {

TEST(EscapeMarkup, EntitiesForMarkupCharacters) {
  EXPECT_EQ(EscapeMarkup("a <b> & \"c\"\n"), "a &lt;b&gt; &amp; \"c\"\n");
}

TEST(SendOn, ReachesTheNotificationServer) {
  files::testing::TempDir dir;
  testing::TestBus bus(dir.path());
  if (!bus.ok()) GTEST_SKIP() << "dbus-daemon is not installed";
  ASSERT_TRUE(bus.StartServer());
  // Quotes, a line feed, markup and a byte that is not UTF-8 arrive intact
  // or escaped, never as a failed call.
  Status s = SendOn(bus.address(), "Title \"q\"", "1 < 2\nnext \xff");
  ASSERT_TRUE(s) << s.error().message();
  auto got = bus.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].app, "Brevane");
  EXPECT_EQ(got[0].title, "Title \"q\"");
  EXPECT_EQ(got[0].body, "1 &lt; 2\nnext \xEF\xBF\xBD");
}

TEST(SendOn, ErrorsWithoutServerOrBus) {
  files::testing::TempDir dir;
  testing::TestBus bus(dir.path());
  if (!bus.ok()) GTEST_SKIP() << "dbus-daemon is not installed";
  // A bus without a notification server: the bus's own error, at once.
  Status s = SendOn(bus.address(), "t", "b", std::chrono::seconds(5));
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().message().starts_with("notification: "))
      << s.error().message();
  s = SendOn("unix:path=" + dir.path() + "/none", "t", "b");
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().message().starts_with("notification: session bus"))
      << s.error().message();
}

}  // namespace
}  // namespace brevane::notify
