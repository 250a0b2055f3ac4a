// A small app bundle for tests: Info.plist, the two programs, a resource
// folder, a relative link and an empty folder; written with fixed modes so
// signing and verifying see the same tree under any umask.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace brevane::codesig::testing {

inline std::string InfoPlist(const std::string& id, const std::string& version,
                             const std::string& build) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<plist version=\"1.0\"><dict>\n"
         "<key>CFBundleIdentifier</key><string>" +
         id + "</string>\n<key>CFBundleShortVersionString</key><string>" +
         version + "</string>\n<key>CFBundleVersion</key><string>" + build +
         "</string>\n</dict></plist>\n";
}

inline void PutFile(const std::string& path, const std::string& bytes,
                    mode_t mode = 0644) {
  std::filesystem::create_directories(
      std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  if (::chmod(path.c_str(), mode) != 0) std::abort();
}

// Makes root (which must not exist) as a bundle of the given identity.
inline void MakeBundle(const std::string& root,
                       const std::string& version = "1.2",
                       const std::string& build = "12") {
  namespace fs = std::filesystem;
  fs::create_directories(root + "/Contents/Resources/empty");
  PutFile(root + "/Contents/Info.plist",
          InfoPlist("app.brevane.Brevane", version, build));
  PutFile(root + "/Contents/MacOS/Brevane", "#!/bin/sh\nexit 0\n", 0755);
  PutFile(root + "/Contents/Helpers/brevane", std::string(5000, 'e'), 0755);
  PutFile(root + "/Contents/Resources/name with blank\n%.txt", "odd name");
  fs::create_symlink("../MacOS/Brevane", root + "/Contents/Resources/link");
  for (const char* dir :
       {"", "/Contents", "/Contents/Resources", "/Contents/Resources/empty",
        "/Contents/MacOS", "/Contents/Helpers"}) {
    if (::chmod((root + dir).c_str(), 0755) != 0) std::abort();
  }
}

}  // namespace brevane::codesig::testing
