# fmt, compiled into the programs as the static library brevane_fmt.
#
# Debian ships libfmt as a shared library only, and it needs libstdc++'s
# shared library: loading and relocating the two cost every command a few
# milliseconds of start-up, and the agent's small rescans are mostly fixed
# costs. fmt's headers alone (fmt::fmt-header-only) compile its
# implementation into every file that formats, about an eighth more
# compile time for each of them; this compiles it once.
add_library(brevane_fmt STATIC ${CMAKE_CURRENT_LIST_DIR}/fmt_library.cpp)
target_include_directories(
  brevane_fmt SYSTEM
  PUBLIC $<TARGET_PROPERTY:fmt::fmt-header-only,INTERFACE_INCLUDE_DIRECTORIES>)
