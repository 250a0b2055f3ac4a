# Registering GoogleTest programs with CTest.
#
# brevane_add_tests(TARGET LABEL label [PER_SHARD n] [COST c]
#                   [ALONE patterns...] [ENVIRONMENT vars...])
#   Registers the GoogleTest program TARGET as shards of its tests: CTest
#   entries TARGET/0, TARGET/1, ..., each running the program once with
#   GoogleTest's GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX, which deal the
#   program's tests out in turn. There is one shard for every PER_SHARD
#   tests (default 16) that the program's sources declare. Every entry
#   carries LABEL, the ENVIRONMENT given and COST, by which a parallel run
#   that has no timings yet starts the slow shards first.
#
#   Each ALONE pattern (a --gtest_filter pattern such as "Suite.*") names
#   tests too slow to share an entry: they run as the entry
#   TARGET/PATTERN of their own, with the whole time limit to themselves,
#   and no shard runs them. They start before every shard, whatever COST
#   the shards carry: a clean run has no timings, and a minute-long test
#   that started late (behind the end-to-end shards) was the whole run's
#   last minute, with every other core idle.
#
# One process per test, as GoogleTest's own discovery registers them, made
# process start and exit most of a sanitized test run: the sanitizers
# register every global of the program at start and LeakSanitizer scans
# them all at exit, over a second of CPU in the larger programs, for tests
# that mostly take milliseconds. Shards pay it a few times per program and
# still give a parallel run enough pieces to keep every core busy. Listing
# the tests is not needed either, where discovery ran every program once
# more before the first test.
#
# Tests in one shard share a process: a test leaves the process as it
# found it (environment, working folder, signal handlers). To run one
# test, run the program with --gtest_filter; `ctest -R NAME` selects
# programs and shards.
function(brevane_add_tests target)
  cmake_parse_arguments(ARG "" "LABEL;PER_SHARD;COST" "ALONE;ENVIRONMENT"
                        ${ARGN})
  if(NOT ARG_PER_SHARD)
    set(ARG_PER_SHARD 16)
  endif()
  if(NOT ARG_COST)
    set(ARG_COST 1)
  endif()
  if(BREVANE_SANITIZE)
    list(APPEND ARG_ENVIRONMENT
         "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
  endif()

  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(tests 0)
  foreach(src ${sources})
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${source_dir})
    if(src MATCHES "_test\\.cpp$" AND EXISTS ${src})
      file(STRINGS ${src} declared
           REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
      list(LENGTH declared n)
      math(EXPR tests "${tests} + ${n}")
    endif()
  endforeach()
  math(EXPR shards "(${tests} + ${ARG_PER_SHARD} - 1) / ${ARG_PER_SHARD}")
  if(shards LESS 1)
    set(shards 1)
  endif()

  set(rest)
  if(ARG_ALONE)
    set(alone_cost 10000)
    foreach(pattern ${ARG_ALONE})
      add_test(NAME ${target}/${pattern}
               COMMAND ${target} --gtest_filter=${pattern}
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${target}/${pattern} PROPERTIES
        LABELS "${ARG_LABEL}"
        COST ${alone_cost}
        ENVIRONMENT "${ARG_ENVIRONMENT}")
    endforeach()
    list(JOIN ARG_ALONE ":" alone)
    set(rest --gtest_filter=-${alone})
  endif()

  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${target}/${i} COMMAND ${target} ${rest}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set(environment GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${i}
                    ${ARG_ENVIRONMENT})
    set_tests_properties(${target}/${i} PROPERTIES
      LABELS "${ARG_LABEL}"
      COST ${ARG_COST}
      ENVIRONMENT "${environment}")
  endforeach()
endfunction()
