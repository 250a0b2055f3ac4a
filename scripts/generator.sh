# Sourced by the build scripts. generator DIR prints the CMake generator
# option for a new build tree in DIR: Ninja schedules every compile as soon
# as its own inputs exist, where make waits for each package's library
# before starting the next package's files. A tree made earlier with
# another generator keeps it (CMake refuses to switch).
generator() {
  if [ ! -f "$1/CMakeCache.txt" ] && command -v ninja >/dev/null; then
    echo "-GNinja"
  fi
}
