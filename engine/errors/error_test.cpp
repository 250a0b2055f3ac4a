/*
 * Checks what an error keeps while context is added: its exit status, errno and identity. Each
 * case wraps an error at least once or compares it with a plain one. Messages must read from the
 * newest context inwards.
 */
#include "errors/error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace brevane {
namespace {

TEST(Error, ExitStatusSurvivesWrapping) {
  Error inner = Error::Exit(4, Error("index is too old"));
  Error twice = inner.Wrap("lookup").Wrap("status");
  EXPECT_EQ(twice.message(), "status: lookup: index is too old");
  EXPECT_EQ(ExitStatusOf(Status(std::unexpected(twice))), 4);
  EXPECT_EQ(ExitStatusOf(Status(std::unexpected(Error("plain")))), 1);
  EXPECT_EQ(ExitStatusOf(Status()), 0);
}

TEST(Error, OuterExitStatusWins) {
  // Status 4 survives the wrap and is then replaced by 2.
  Error e = Error::Exit(2, Error::Exit(4, Error("x")).Wrap("ctx"));
  EXPECT_EQ(e.exit_code(), 2);
}

TEST(Error, SentinelsAreRecognisedByIdentityNotText) {
  static const Error kMissing = Error::Sentinel("no sidecar");
  Error same_text("no sidecar");
  EXPECT_TRUE(kMissing.Wrap("scan").Is(kMissing));
  EXPECT_FALSE(same_text.Is(kMissing));
  // A second Sentinel call draws a new id, so equal text does not match.
  EXPECT_FALSE(Error::Sentinel("no sidecar").Is(kMissing));
}

TEST(Error, ErrnoIsKept) {
  Error e = Error::FromErrno(ENOENT, "open x").Wrap("store");
  EXPECT_EQ(e.sys_errno(), ENOENT);
  EXPECT_EQ(e.message(), "store: open x: no such file or directory");
}

}  // namespace
}  // namespace brevane
