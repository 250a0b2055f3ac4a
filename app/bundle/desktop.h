// What the model asks of the desktop it runs on: show a file in the file
// manager, put text on the clipboard, open a terminal in a folder. The
// model stays free of widgets and buses; the app gives it the real desktop
// (app/shell/linux_desktop.h) and tests give it one that records the requests.
// Paths are the file system's bytes, which need not be UTF-8.
#pragma once

#include <string>

namespace brevane::model {

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Shows the file or folder at path selected in the file manager.
  virtual void reveal(const std::string& path) = 0;
  // Replaces the clipboard's contents with text, as plain text.
  virtual void copy(const std::string& text) = 0;
  // Opens a terminal whose working directory is folder.
  virtual void openTerminal(const std::string& folder) = 0;
};

}  // namespace brevane::model
