// Where the running app sits. The app is a relocatable folder
// Brevane.app/Contents/{MacOS/Brevane, Helpers/brevane, Info.plist}; its
// place comes from /proc/self/exe (never argv[0], which whoever starts us
// chooses), so a copied or moved bundle finds its own engine.
#pragma once

#include <optional>
#include <string>

namespace brevane::ui {

struct Bundle {
  std::string executable;  // the running app's file
  // The folder ending in ".app" that holds Contents/MacOS/<executable>;
  // none when the app runs from anywhere else (a build folder).
  std::optional<std::string> root;

  // <root>/Contents/Info.plist, when there is a root.
  std::optional<std::string> infoPlist() const;
  // Whether infoPlist stamps this bundle a release; a build outside a
  // bundle never is one.
  bool isRelease() const;
  // <root>/Contents/Helpers/<name>, when there is a root.
  std::optional<std::string> helper(const std::string& name) const;
  // <root>/Contents/Resources/icons, the icon theme folder the build
  // paints the app's icons into, when there is a root.
  std::optional<std::string> icons() const;

  // The bundle of the given executable path.
  static Bundle of(const std::string& executable);
  // The bundle of this process.
  static Bundle current();
};

}  // namespace brevane::ui
