/*
 * Builds a disk image with known contents for benchmarks and cleans up after it. Four generators
 * fill a data folder, and the result is accepted only if a separate walk finds as many files as
 * the generators reported. FixtureScratch holds the scratch folder and the image, and releases
 * them in its destructor.
 */
#include "bench/built_fixture.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <functional>

#include "fixture/generators.h"
#include "fixture/oracle.h"

namespace brevane::bench {

Result<BuiltFixture> buildFixture(const std::string& scratch,
                                  const std::atomic<bool>* stop) {
  auto image = fixture::Create(scratch, scratch + "/mnt", 8);
  if (!image) return std::unexpected(image.error());
  BuiltFixture built{.Image = *image, .Data = image->Mount + "/data"};
  // On failure the caller receives no fixture and so could not detach the image itself.
  auto fail = [&built](Error err) -> Result<BuiltFixture> {
    (void)built.Image.Detach();
    return std::unexpected(std::move(err));
  };
  if (::mkdir(built.Data.c_str(), 0755) != 0) {
    return fail(Error::FromErrno(errno, "mkdir " + built.Data));
  }
  const std::string& d = built.Data;
  // The steps are stored as functions, so nothing is generated until the loop runs them, and a
  // failure keeps the later ones from starting.
  const std::function<Result<fixture::Generated>()> steps[] = {
      [&] { return fixture::Flat(d + "/flat", 1'000'000, stop); },
      [&] { return fixture::Deep(d + "/deep", 2'000, stop); },
      [&] { return fixture::Hardlinks(d + "/hard", 2'000, 5, stop); },
      [&] { return fixture::Clones(d + "/clone", 2'000, 5, stop); },
  };
  for (const auto& step : steps) {
    auto made = step();
    if (!made) return fail(made.error());
    built.Expect += made->Names;
  }
  auto walked = fixture::Oracle(d);
  if (!walked || walked->Files != built.Expect) {
    // The walk itself may have failed, so the message uses 0 for the count and shows its error.
    return fail(Error(
        fmt::format("fixture validation: oracle {} files vs {} generated: {}",
                    walked ? walked->Files : 0, built.Expect,
                    walked ? std::string("<nil>") : walked.error().message())));
  }
  return built;
}

namespace {

void Warn(const Error& e) {
  std::fprintf(stderr, "brevane: bench: cleanup: %s\n", e.message().c_str());
}

}  // namespace

FixtureScratch::~FixtureScratch() {
  // The image goes first: buildFixture mounts it below its scratch folder, and removing that
  // folder while mounted would reach into the volume.
  if (image_) {
    if (Status s = image_->Detach(); !s) Warn(s.error());
  }
  if (!dir_.empty()) {
    if (Status s = fixture::RemoveScratch(dir_); !s) Warn(s.error());
  }
}

Result<std::string> FixtureScratch::Make() {
  auto dir = fixture::MakeScratch("brevane-bench-");
  if (!dir) return std::unexpected(dir.error().Wrap("bench"));
  // Set only on success, so after a failed Make the destructor has no folder to remove.
  dir_ = *dir;
  return dir_;
}

}  // namespace brevane::bench
