// The chart's keys over the small two-scan tree, without an engine:
//
//   r ─┬─ a ─┬─ a1 ── a11
//      │     └─ a2
//      └─ b ─── b1
#include <gtest/gtest.h>

#include "app/model/testing/chart_fixture.h"

namespace brevane::model {
namespace {

using testing::ChartModel;

TEST(KeysTest, MoveTheCursorZoomAndWrap) {
  const struct {
    std::optional<std::string> cursor;
    std::string focus;
    ChartKey key;
    std::string wantCursor;
    std::string wantFocus;
  } cases[] = {
      // On the focus the sideways and up arrows stay put.
      {std::nullopt, "r", ChartKey::right, "r", "r"},
      {std::nullopt, "r", ChartKey::left, "r", "r"},
      {std::nullopt, "r", ChartKey::up, "r", "r"},
      {std::nullopt, "r", ChartKey::down, "a", "r"},
      {"a", "r", ChartKey::right, "b", "r"},
      {"b", "r", ChartKey::right, "a", "r"},  // wraps to the first
      {"a", "r", ChartKey::left, "b", "r"},   // wraps to the last
      {"a", "r", ChartKey::up, "r", "r"},
      {"a", "r", ChartKey::down, "a1", "r"},
      {"a11", "a", ChartKey::up, "a1", "a"},
      // A cursor that is not on screen is ignored: the keys act from the
      // focus.
      {"b1", "a", ChartKey::right, "a", "a"},
      {"b1", "a", ChartKey::down, "a1", "a"},
      // Return and Space zoom into the cursor, or out of the focus.
      {"a", "r", ChartKey::enter, "a", "a"},
      {"b", "r", ChartKey::space, "b", "b"},
      {std::nullopt, "a", ChartKey::enter, "a", "r"},
      {"a1", "a", ChartKey::escape, "a", "r"},
      // e explains, which moves nothing (and needs an engine).
      {std::nullopt, "r", ChartKey::e, "", "r"},
  };
  for (const auto& c : cases) {
    ChartModel m;
    m->setFocusID(c.focus);
    m->setCursorID(c.cursor);
    EXPECT_TRUE(m->key(c.key)) << c.cursor.value_or("-") << " " << c.focus;
    EXPECT_EQ(m->cursorID().value_or(""), c.wantCursor)
        << c.cursor.value_or("-") << " " << c.focus;
    EXPECT_EQ(m->focusID(), c.wantFocus)
        << c.cursor.value_or("-") << " " << c.focus;
  }
}

TEST(KeysTest, TheHoverFollowsTheCursor) {
  ChartModel m;
  ASSERT_TRUE(m->key(ChartKey::down));
  EXPECT_EQ(m->hoverID(), "a");
  EXPECT_EQ(m->cursorID(), "a");
}

// A chain one level deeper than the flame shows: the last level drawn has
// children, none of them on screen.
TEST(KeysTest, DownStaysWhenNoChildIsOnScreen) {
  kit::testing::Builder b("r");
  b.add("r", std::nullopt, {1e9});
  std::string parent = "r";
  for (const char* id : {"l1", "l2", "l3", "l4", "l5", "l6"}) {
    b.add(id, parent, {1e9});
    parent = id;
  }
  ChartModel m(b.finished());
  const kit::Instrument::Layout* shown = m->layout(m->lastSize);
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(std::ranges::count(shown->visible, "l6"), 0);
  m->setCursorID("l5");
  ASSERT_TRUE(m->key(ChartKey::down));
  EXPECT_EQ(m->cursorID(), "l5");
}

TEST(KeysTest, UnhandledWithoutATreeOrALayout) {
  ChartModel empty(std::nullopt);
  EXPECT_FALSE(empty->key(ChartKey::down));
  ChartModel zero;
  zero->lastSize = QSizeF(0, 0);
  EXPECT_FALSE(zero->key(ChartKey::enter));
  EXPECT_EQ(zero->focusID(), "r");
}

// A past refine can fold the focused folder away: the keys then start
// from the root.
TEST(KeysTest, AFocusTheTreeLacksActsFromTheRoot) {
  ChartModel m;
  m->setFocusID("folded-away");
  ASSERT_TRUE(m->key(ChartKey::down));
  EXPECT_EQ(m->focusID(), "r");
  EXPECT_EQ(m->cursorID(), "a");
  ASSERT_TRUE(m->key(ChartKey::enter));
  EXPECT_EQ(m->focusID(), "a");
}

TEST(ChartKeyTest, FromQtKeys) {
  const struct {
    int key;
    const char* text;
    std::optional<ChartKey> want;
  } cases[] = {
      {Qt::Key_Left, "", ChartKey::left},
      {Qt::Key_Enter, "\r", ChartKey::enter},
      {Qt::Key_Return, "\r", ChartKey::enter},
      {Qt::Key_Space, " ", ChartKey::space},
      {Qt::Key_Escape, "", ChartKey::escape},
      {Qt::Key_Backspace, "\b", ChartKey::escape},
      {Qt::Key_E, "e", ChartKey::e},
      {Qt::Key_E, "E", std::nullopt},
      {Qt::Key_Q, "q", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChartKeyOf(c.key, QString::fromUtf8(c.text)), c.want) << c.text;
  }
}

}  // namespace
}  // namespace brevane::model
