// The fixture tree `brevane bench` times first: a freshly built XFS image
// whose file count the reference walker confirmed (root only), and the
// scratch folder it lives in.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "errors/error.h"
#include "fixture/image.h"

namespace brevane::bench {

// The fixture's tree on a new image in scratch: a million small files in
// one folder, a chain of 2,000 folders, 2,000 files with five hard links
// each and 2,000 with five clones each, checked with the reference walker.
struct BuiltFixture {
  fixture::Image Image;
  std::string Data;  // the tree's root
  std::uint64_t Expect = 0;
};
Result<BuiltFixture> buildFixture(const std::string& scratch,
                                  const std::atomic<bool>* stop = nullptr);

// The fixture's scratch folder and image, undone in this order when the
// command ends however it ends: the image is detached, then the folder
// removed (never entering a file system still mounted in it).
class FixtureScratch {
 public:
  FixtureScratch() = default;
  FixtureScratch(const FixtureScratch&) = delete;
  FixtureScratch& operator=(const FixtureScratch&) = delete;
  ~FixtureScratch();

  Result<std::string> Make();
  void Hold(const fixture::Image& image) { image_ = image; }

 private:
  std::string dir_;
  std::optional<fixture::Image> image_;
};

}  // namespace brevane::bench
