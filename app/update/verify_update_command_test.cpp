/*
 * Runs the command inside the test process, with a memory stream in place of standard output, and
 * compares the exit status and the whole output for each row of a table. One signed bundle and one
 * empty folder are made at the start and shared by the rows, which differ only in their arguments.
 */
#include "app/update/verify_update_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "codesig/bundle_sign.h"
#include "codesig/team.h"
#include "codesig/test_bundle.h"
#include "files/temp_dir_for_test.h"

namespace brevane::kit {
namespace {

struct Outcome {
  int status;
  std::string out;
};

// Puts a program name in front, because the command skips args[0]; the rows list only what follows
// it.
Outcome Verify(std::vector<std::string> args) {
  args.insert(args.begin(), "Brevane");
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&text, &size);
  const int status = VerifyUpdateCommand(args, out);
  // The stream must be closed before text and size are read: open_memstream brings them up to date
  // only on a flush or close.
  std::fclose(out);
  // Copied by size before the buffer, which the caller owns, is freed.
  Outcome o{status, std::string(text, size)};
  std::free(text);
  return o;
}

TEST(VerifyUpdateCommand, TheEdgeCases) {
  files::testing::TempDir dir;
  // The space in the name shows that the accept line prints the folder's name unchanged.
  const std::string app = dir.path() + "/Brevane 2.app";
  // Version 2.0 and build 200 are what the accept line and the --entry rows below refer to.
  codesig::testing::MakeBundle(app, "2.0", "200");
  const auto key = codesig::NewKeyPair();
  ASSERT_TRUE(codesig::SignBundle(app, key));
  const std::string own = codesig::RequirementOf(key.Public);
  // A well-formed requirement whose key signed nothing here, so it passes the argument check and
  // fails only at the signature.
  const std::string other =
      codesig::RequirementOf(codesig::NewKeyPair().Public);
  // It exists but holds no bundle. Without --entry that is a bad argument (2), as there is no
  // identity to read; with --entry the run gets as far as the bundle check and is refused (1).
  const std::string empty = dir.path() + "/Empty";
  std::filesystem::create_directory(empty);
  // The test program is not in a signed bundle, so its own requirement is none. This line comes
  // first in each row that gets past its arguments without --requirement.
  const std::string none =
      "verify-update: requirement: none, this build isn't signed (a valid "
      "signature, bundle id, version and build only)\n";
  const std::string accept =
      "verify-update: accept, Brevane 2.app is app.brevane.Brevane 2.0 (200)\n";

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  // The entry rows pin the build's forms: "200" is accepted, while 200.5 and "2.5" are bad
  // arguments. Version 2.1 is a valid entry but the bundle holds 2.0, so that row is a refusal
  // with status 1.
  const std::vector<Case> cases = {
      {{"--verify-update"},
       2,
       "verify-update: FAIL, --verify-update needs the path of an app "
       "bundle\n"},
      {{"--verify-update", empty},
       2,
       "verify-update: FAIL, Empty has no bundle id, version and numeric "
       "build to check against; pass --entry\n"},
      {{"--verify-update", app}, 0, none + accept},
      {{"--verify-update", app, "--entry",
        R"({"bundle_id":"app.brevane.Brevane","version":"2.0","build":"200"})"},
       0,
       none + accept},
      {{"--verify-update", app, "--entry",
        R"({"bundle_id":"app.brevane.Brevane","version":"2.0","build":200.5})"},
       2,
       "verify-update: FAIL, --entry takes {\"bundle_id\": …, \"version\": "
       "…, \"build\": …}\n"},
      {{"--verify-update", app, "--entry",
        R"({"bundle_id":"app.brevane.Brevane","version":"2.0","build":"2.5"})"},
       2,
       "verify-update: FAIL, --entry takes {\"bundle_id\": …, \"version\": "
       "…, \"build\": …}\n"},
      {{"--verify-update", app, "--entry", "not json"},
       2,
       "verify-update: FAIL, --entry takes {\"bundle_id\": …, \"version\": "
       "…, \"build\": …}\n"},
      {{"--verify-update", app, "--requirement", "anchor apple"},
       2,
       "verify-update: FAIL, --requirement isn't a code requirement\n"},
      {{"--verify-update", app, "--requirement"},
       2,
       "verify-update: FAIL, --requirement isn't a code requirement\n"},
      {{"--verify-update", app, "--requirement", own},
       0,
       "verify-update: requirement (given): " + own + "\n" + accept},
      {{"--verify-update", app, "--requirement", other},
       1,
       "verify-update: requirement (given): " + other +
           "\nverify-update: refuse, the update isn't signed by this app's "
           "developer\n"},
      {{"--verify-update", app, "--entry",
        R"({"bundle_id":"app.brevane.Brevane","version":"2.1","build":200})"},
       1,
       none + "verify-update: refuse, the app in the update archive is not the "
              "signed version\n"},
      {{"--verify-update", empty, "--entry",
        R"({"bundle_id":"app.brevane.Brevane","version":"2.0","build":200})"},
       1,
       none + "verify-update: refuse, bundle check failed: not signed\n"},
  };
  for (const Case& c : cases) {
    const Outcome got = Verify(c.args);
    // The last argument labels a failure, and EXPECT lets the remaining rows run.
    EXPECT_EQ(got.status, c.status) << c.args.back();
    EXPECT_EQ(got.out, c.out) << c.args.back();
  }
}

}  // namespace
}  // namespace brevane::kit
