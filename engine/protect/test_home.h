// A throwaway home folder on disk for the policy's tests.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace brevane::protect {

// Owns the folder tree: the constructor creates it, the destructor deletes it with whatever a test
// added. Check ok() before using the paths.
class TestHome {
 public:
  TestHome() {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "brevane-protect-XXXXXX")
            .string();
    // mkdtemp writes the unique suffix into tmpl itself, so base_ is set only after it succeeds.
    if (::mkdtemp(tmpl.data()) != nullptr) base_ = tmpl;
    home_ = base_ + "/real/home";
    for (const char* dir :
         {"Desktop", "Documents/Projects", "Documents2",
          "Pictures/Photos Library.photoslibrary",
          "Pictures/Photo Booth Library", "Pictures/Holidays", "Music/Music",
          "Library/Mail", "Library/Cookies", "Library/CloudStorage/Drive",
          "Library/Caches/other", "Code"}) {
      std::filesystem::create_directories(home_ + "/" + dir);
    }
  }
  ~TestHome() {
    // An empty base_ means no folder was made, so there is nothing to remove.
    if (!base_.empty()) std::filesystem::remove_all(base_);
  }
  // A copy's destructor would delete the folders while the first object still uses them.
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  bool ok() const { return !base_.empty(); }
  // The temporary folder that holds everything.
  const std::string& base() const { return base_; }
  // base/real/home, with the folders above.
  const std::string& home() const { return home_; }

 private:
  std::string base_;
  std::string home_;
};

}  // namespace brevane::protect
