/*
 * Runs privacyFrom over combinations of the reply's flags, the document's flags and a previous
 * document, checking both settled values and that the folders come through unchanged.
 */
#include "app/privacy/privacy_reply.h"

#include <gtest/gtest.h>

namespace brevane::kit {
namespace {

TEST(PrivacyReplyTest, FullDiskAccessSettled) {
  PrivacyDoc inner;
  inner.folders = {
      {"/h/Desktop", "~/Desktop", "protected", "needs_permission"}};
  inner.needsPermission = 1;
  // Differs from inner in its access alone. In the case where the reply is unknown, reply and
  // document both say false, so a true result can only come from here.
  PrivacyDoc seen = inner;
  seen.fullDiskAccess = true;
  struct Case {
    const char* what;
    std::optional<bool> replyAccess, replyKnown;
    bool docAccess, docKnown;
    std::optional<PrivacyDoc> previous;
    bool wantAccess, wantKnown;
  } cases[] = {
      {"the reply's own value wins", true, true, false, true, {}, true, true},
      {"the document's when the reply has none",
       {},
       {},
       true,
       true,
       {},
       true,
       true},
      {"reply unknown keeps the previous", false, false, false, true, seen,
       true, false},
      {"document unknown keeps the previous",
       true,
       {},
       true,
       false,
       seen,
       true,
       false},
      {"unknown without a previous is off",
       true,
       false,
       true,
       true,
       {},
       false,
       false},
  };
  for (const Case& c : cases) {
    Response reply;
    reply.fullDiskAccess = c.replyAccess;
    reply.fullDiskAccessKnown = c.replyKnown;
    reply.privacy = inner;
    // The case's flags go on the copy inside the reply, leaving inner as the reference for the
    // folders.
    reply.privacy->fullDiskAccess = c.docAccess;
    reply.privacy->fullDiskAccessKnown = c.docKnown;
    const std::optional<PrivacyDoc> doc = privacyFrom(reply, c.previous);
    ASSERT_TRUE(doc) << c.what;
    EXPECT_EQ(doc->fullDiskAccess, c.wantAccess) << c.what;
    EXPECT_EQ(doc->fullDiskAccessKnown, c.wantKnown) << c.what;
    EXPECT_EQ(doc->folders, inner.folders) << c.what;
  }
  // A previous document does not stand in for a missing one.
  EXPECT_EQ(privacyFrom(Response{}, seen), std::nullopt);
}

}  // namespace
}  // namespace brevane::kit
