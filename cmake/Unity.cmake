# Unity builds.
#
# Most of a file's compile time here is parsing and instantiating the same
# headers (the standard library, nlohmann-json, fmt, GoogleTest, Qt) that
# the next file of the same target parses again. With BREVANE_UNITY every
# target compiles its .cpp files in batches, BREVANE_UNITY_BATCH files to
# a generated source that includes them one after another, so the headers
# are paid once per batch. New files join their target's batches without
# any list to update.
#
# The files of a batch share one translation unit, so names in anonymous
# namespaces, `static` functions and macros of one file are seen by the
# files after it: two files of one target must not both define such a
# name (give each a name saying what it is for). A file that cannot share
# (one whose macros change how the headers after them read) sets the
# source property SKIP_UNITY_BUILD_INCLUSION; a file with compile flags of
# its own is compiled alone anyway.
#
# BREVANE_UNITY=OFF compiles every file by itself, as an editor's checks
# or a single changed file want; both ways must build.
option(BREVANE_UNITY "Compile each target's files in batches" ON)
# Thirty-two files a batch: with both sanitizers at -O0 the headers alone
# take a test file several seconds, and most of a batch's code generation
# is the same templates instantiated again. At sixteen the sanitized tree
# compiled with a sixth less CPU time than at eight, at thirty-two with
# another thirteenth less; a target then rarely has more than one batch,
# and the largest test programs start early enough to end with the rest.
set(BREVANE_UNITY_BATCH 32 CACHE STRING "Files per unity batch")
if(BREVANE_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${BREVANE_UNITY_BATCH})
  # A batch includes its .cpp files, so g++ judges them as it judges
  # headers and warns of a type without linkage (a lambda kept in a
  # coroutine's frame) as if the file were included by many: each batch is
  # still one translation unit, so the warning says nothing here.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()
