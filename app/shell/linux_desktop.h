// The desktop of a Linux session behind the model's Desktop seam:
// - reveal asks the file manager on the session bus to show the item
//   (org.freedesktop.FileManager1.ShowItems with the item's file URI);
//   when no file manager answers, the parent folder is opened with the
//   desktop's default handler instead;
// - copy puts plain text on the clipboard;
// - openTerminal starts x-terminal-emulator detached, in its own process
//   group, with the folder as its working directory (an argument vector,
//   no shell); when there is none, nothing happens.
#pragma once

#include <QDBusConnection>
#include <QUrl>
#include <functional>
#include <string>

#include "app/bundle/desktop.h"

namespace brevane::ui {

class LinuxDesktop : public model::Desktop {
 public:
  // Opens a folder URL with the desktop's default handler.
  using OpenFolder = std::function<void(const QUrl&)>;

  // The session bus and QDesktopServices by default.
  LinuxDesktop();
  LinuxDesktop(QDBusConnection bus, OpenFolder openFolder);

  void reveal(const std::string& path) override;
  void copy(const std::string& text) override;
  void openTerminal(const std::string& folder) override;

  // "file://" and the path's bytes percent-encoded ("/" kept), so a name
  // that is not UTF-8 reaches the file manager as it is on disk.
  static QString fileURI(const std::string& path);
  // The folder holding path ("/" for an item of the root).
  static std::string parentFolder(const std::string& path);

 private:
  QDBusConnection bus_;
  OpenFolder openFolder_;
};

}  // namespace brevane::ui
