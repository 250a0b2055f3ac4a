/*
 * Checks the decision rules as tables of input and wanted result. The functions take the time as
 * an argument, so a made-up now serves and no test waits or reads a clock. Many rows also hold
 * input that would set off a later rule, which pins down the order of the tests in decide as well
 * as their results.
 */
#include "app/update/auto_update.h"

#include <gtest/gtest.h>

namespace brevane::kit::AutoUpdate {
namespace {

using namespace std::chrono_literals;

TEST(AutoUpdate, DecidesOneActionPerSituation) {
  const Time now = Time() + 1000000s;
  const std::optional<Time> recent = now - 3600s;
  // Exactly one interval old, the youngest age at which a check is due; recent is one hour old.
  const std::optional<Time> overdue = now - 86400s;
  const auto staged = Candidate::staged(true);
  const auto available = Candidate::available(true);
  struct Case {
    const char* name;
    Situation s;
    Action want;
  };
  // Values follow the field order of Situation, and the last two are busy and background. Swapping
  // fields of the same type there would still compile but change what these rows test. In the row
  // for an unverified offer the check is overdue, so Action::nothing() shows that decide returns
  // before it gets to checkDue.
  const Case cases[] = {
      {"unverified staged copy goes even when off at quit",
       {false, overdue, now, Moment::quit, Candidate::staged(false), true,
        true},
       Action::discard()},
      {"off: offered release ignored",
       {false, overdue, now, Moment::timer, available, false, true},
       Action::nothing()},
      {"off: staged copy removed",
       {false, overdue, now, Moment::timer, staged, false, true},
       Action::discard()},
      {"off: no check even when overdue",
       {false, std::nullopt, now, Moment::timer, Candidate::none(), false,
        true},
       Action::nothing()},
      {"quit installs without reopening, even when busy",
       {true, recent, now, Moment::quit, staged, true, false},
       Action::install(false)},
      {"quit never downloads",
       {true, overdue, now, Moment::quit, available, false, true},
       Action::nothing()},
      {"quit never checks",
       {true, std::nullopt, now, Moment::quit, Candidate::none(), false, true},
       Action::nothing()},
      {"verified offer is staged",
       {true, recent, now, Moment::timer, available, true, false},
       Action::stage()},
      {"unverified offer: nothing, not a check",
       {true, overdue, now, Moment::timer, Candidate::available(false), false,
        true},
       Action::nothing()},
      {"idle in the background installs and reopens",
       {true, recent, now, Moment::idle, staged, false, true},
       Action::install(true)},
      {"idle but busy: check when due",
       {true, overdue, now, Moment::idle, staged, true, true},
       Action::check()},
      {"idle in the foreground: nothing when not due",
       {true, recent, now, Moment::idle, staged, false, false},
       Action::nothing()},
      {"timer with a staged copy waits",
       {true, recent, now, Moment::timer, staged, false, true},
       Action::nothing()},
      {"launch with nothing, never checked",
       {true, std::nullopt, now, Moment::launch, Candidate::none(), false,
        false},
       Action::check()},
  };
  for (const Case& c : cases) EXPECT_EQ(decide(c.s), c.want) << c.name;
}

TEST(AutoUpdate, ACheckIsDueDaily) {
  const Time now = Time() + 1000000s;
  struct Case {
    std::optional<Time> last;
    bool due;
  };
  // Both sides of the limit: 86400 seconds is due, 86399 is not. A check made this instant is not
  // due, while one dated a second ahead is.
  const Case cases[] = {{std::nullopt, true},
                        {now - 86400s, true},
                        {now - 86399s, false},
                        {now, false},
                        {now + 1s, true}};
  for (const Case& c : cases) EXPECT_EQ(checkDue(c.last, now), c.due);
}

TEST(AutoUpdate, KnowsWhenTheOfferIsAlreadyStaged) {
  AppcastEntry offered;
  offered.version = "1.3";
  offered.build = 13;
  offered.sha256 = "ab";
  AppcastEntry same = offered;
  // The address is not compared, so the same release offered from elsewhere still counts as
  // staged.
  same.url = "other";
  AppcastEntry other_build = offered;
  other_build.build = 14;
  AppcastEntry other_digest = offered;
  // Digests are compared as plain text, so a change of case alone makes a different release.
  other_digest.sha256 = "AB";
  EXPECT_TRUE(alreadyStaged(offered, same));
  EXPECT_FALSE(alreadyStaged(offered, std::nullopt));
  EXPECT_FALSE(alreadyStaged(offered, other_build));
  EXPECT_FALSE(alreadyStaged(offered, other_digest));
  // Version and build match here, but no digest was passed in, and that is enough to differ.
  EXPECT_FALSE(
      alreadyStaged(offered, AppcastEntry::staged("app.brevane", "1.3", 13)));
}

}  // namespace
}  // namespace brevane::kit::AutoUpdate
