// update-verify (benchmark builds only): one verification as a whole
// process, so it can be timed beside sha256sum of the same bytes:
//
//   update-verify bundle APP               VerifyBundle of a signed bundle
//   update-verify file PATH LENGTH SHA256  UpdateVerifier::verifyFile
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codesig/bundle_verify.h"
#include "release/update_verifier.h"

int main(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "bundle" && argc == 3) {
    auto sig = brevane::codesig::VerifyBundle(argv[2]);
    if (!sig) {
      std::fprintf(stderr, "%s\n", sig.error().message().c_str());
      return 1;
    }
    std::printf("team %s\n", sig->team.c_str());
    return 0;
  }
  if (verb == "file" && argc == 5) {
    brevane::kit::AppcastEntry e;
    e.length = std::strtoll(argv[3], nullptr, 10);
    e.sha256 = argv[4];
    auto r = brevane::kit::UpdateVerifier::verifyFile(e, argv[2]);
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().description().c_str());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr,
               "usage: update-verify bundle APP | file PATH LENGTH SHA256\n");
  return 2;
}
