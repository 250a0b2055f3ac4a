// brevane-hicolor-icons ICONS: a step of the build. Writes the app's icon
// into the bundle's icon theme folder, hicolor/<n>x<n>/apps/, each size
// drawn at its own size by the icon's painter.
#include <cstdio>
#include <string>

#include "app/ui/pig/app_icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: brevane-hicolor-icons ICONS\n");
    return 2;
  }
  if (brevane::Status ok = brevane::ui::IconSet::writeHicolor(argv[1]); !ok) {
    std::fprintf(stderr, "brevane-hicolor-icons: %s\n",
                 ok.error().message().c_str());
    return 1;
  }
  return 0;
}
