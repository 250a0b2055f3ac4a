# Checks that the app's dependencies point one way: a file of an app
# package includes only its own package and the packages listed before it
# in BREVANE_APP_PACKAGES (app/CMakeLists.txt), besides the fixtures of its
# own <package>/testing in its tests and benchmarks; and no file of the engine
# or the updater includes the app. The build links each package only with
# those below it, but every package shares one include root, so an upward
# include would otherwise compile unnoticed wherever the include path
# happens to reach it.
#
#   cmake -DROOT=<source dir> -P cmake/AppLayers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source dir> -P AppLayers.cmake")
endif()

file(READ ${ROOT}/app/CMakeLists.txt app_lists)
string(REGEX MATCH "set\\(BREVANE_APP_PACKAGES([^)]*)\\)" _ "${app_lists}")
string(REGEX REPLACE "[ \t\r\n]+" ";" packages "${CMAKE_MATCH_1}")
list(FILTER packages EXCLUDE REGEX "^$")
if(NOT packages)
  message(FATAL_ERROR "no BREVANE_APP_PACKAGES in app/CMakeLists.txt")
endif()

set(faults)
foreach(pkg ${packages})
  list(FIND packages ${pkg} own)
  file(GLOB files ${ROOT}/app/${pkg}/*.h ${ROOT}/app/${pkg}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} includes REGEX "^#include \"app/")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"app/(.*)/[^/]*\".*" "\\1" used "${line}")
      list(FIND packages ${used} at)
      if(used STREQUAL "${pkg}/testing" AND f MATCHES "_(test|bench|fuzz)\\.cpp$")
        continue()
      endif()
      if(at EQUAL -1 OR at GREATER own)
        file(RELATIVE_PATH rel ${ROOT} ${f})
        list(APPEND faults "${rel} (${pkg}) includes app/${used}")
      endif()
    endforeach()
  endforeach()
endforeach()

file(GLOB_RECURSE below ${ROOT}/engine/*.h ${ROOT}/engine/*.cpp
     ${ROOT}/updater/*.h ${ROOT}/updater/*.cpp)
foreach(f ${below})
  file(STRINGS ${f} includes REGEX "^#include \"app/")
  if(includes)
    file(RELATIVE_PATH rel ${ROOT} ${f})
    list(APPEND faults "${rel} includes the app")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes against the app's layers:\n  ${text}")
endif()
list(LENGTH packages n)
message(STATUS "app layers: ${n} packages, every include points down")
