# Precompiled headers.
#
# Every test file parses GoogleTest and GoogleMock, most parse nlohmann-json
# and fmt, and under the sanitizers parsing and instantiating headers is
# about half of a file's compile time. A set of such headers can be compiled
# once per build tree, by a small object library of its own, and reused by
# every target using the set.
#
# Off by default: on the machines measured so far the engine's set made a
# 150 MB header whose loading cost each test file as much CPU time as the
# parsing it saved (less for a file that instantiates much, more for a
# short one). A folder whose headers weigh more per file, such as Qt's,
# may gain where the engine does not: measure before turning it on.
#
# brevane_pch_set(NAME HEADERS headers... [LIBS targets...])
#   Declares the set NAME. LIBS give the headers' include paths and
#   definitions. Declare a set in the folder whose flags its users share:
#   the compiler takes a precompiled header only under the flags it was made
#   with (a folder with flags of its own, such as Qt's -fPIC, declares a set
#   of its own).
# brevane_use_pch(TARGET NAME)
#   TARGET includes the set NAME first in each of its files and links its
#   LIBS, so that its flags match the set's.
#
# Without BREVANE_PCH the two do nothing. A build with it hides an include
# that a file forgot but the precompiled header happened to provide.
option(BREVANE_PCH "Compile the test programs' heavy headers once per build tree" OFF)
# (CMake adds -Winvalid-pch: a precompiled header the compiler cannot use is
# parsed as text instead, correct but slow, and the warning says so.)
if(BREVANE_PCH)
  # ccache caches the files that use a precompiled header only when told
  # that the header's definitions and time macros may be trusted.
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
endif()

function(brevane_pch_set name)
  cmake_parse_arguments(SET "" "" "HEADERS;LIBS" ${ARGN})
  set_property(GLOBAL PROPERTY BREVANE_PCH_${name}_LIBS ${SET_LIBS})
  set_property(GLOBAL PROPERTY BREVANE_PCH_${name}_DECLARED TRUE)
  if(NOT BREVANE_PCH)
    return()
  endif()
  set(source ${PROJECT_BINARY_DIR}/pch/${name}.cpp)
  file(CONFIGURE OUTPUT ${source}
       CONTENT "// Compiles the precompiled header set ${name}.\n")
  add_library(brevane_pch_${name} OBJECT ${source})
  target_link_libraries(brevane_pch_${name} PRIVATE ${SET_LIBS})
  target_precompile_headers(brevane_pch_${name} PRIVATE ${SET_HEADERS})
endfunction()

function(brevane_use_pch target name)
  get_property(declared GLOBAL PROPERTY BREVANE_PCH_${name}_DECLARED)
  if(NOT declared)
    message(FATAL_ERROR "brevane_use_pch: no precompiled header set ${name}")
  endif()
  if(BREVANE_PCH)
    get_property(libs GLOBAL PROPERTY BREVANE_PCH_${name}_LIBS)
    target_link_libraries(${target} PRIVATE ${libs})
    target_precompile_headers(${target} REUSE_FROM brevane_pch_${name})
  endif()
endfunction()

# GoogleTest, GoogleMock, nlohmann-json, fmt and the standard headers most
# test files include. Test programs only: engine files include less, and a
# precompiled header costs a short file more to load than its few headers
# cost to parse.
if(BREVANE_TESTS)
  brevane_pch_set(test
                  HEADERS <algorithm> <array> <chrono> <cstdint> <filesystem>
                          <fstream> <functional> <map> <memory> <optional>
                          <string> <string_view> <thread> <vector>
                          <fmt/format.h> <nlohmann/json.hpp> <gtest/gtest.h>
                          <gmock/gmock.h>
                  LIBS nlohmann_json::nlohmann_json brevane_fmt GTest::gtest
                       GTest::gmock)
endif()

# brevane_test_program(TARGET SOURCES...)
#   A GoogleTest program (with the test header set). The caller links
#   what it tests and registers its tests with CTest.
function(brevane_test_program target)
  add_executable(${target} ${ARGN})
  brevane_use_pch(${target} test)
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock
                        GTest::gtest_main)
endfunction()

# brevane_runs_programs(TARGET PROGRAMS... [MADE_BY TARGET2 FILES files...])
#   TARGET starts PROGRAMS (targets of this build), and FILES that the
#   custom target TARGET2 makes, when it runs: they are built before TARGET
#   links.
#
#   Under Ninja, TARGET's link depends on those files, so TARGET's own
#   files compile without waiting for them: test programs are the build's
#   largest files and would otherwise be the last to start. (The price: a
#   rebuilt program relinks TARGET.) Make knows the rule for a file of
#   another target only inside that target's own makefile, so there TARGET
#   depends on the targets themselves.
function(brevane_runs_programs target)
  cmake_parse_arguments(RUNS "" "MADE_BY" "FILES" ${ARGN})
  if(CMAKE_GENERATOR MATCHES "Ninja")
    foreach(program ${RUNS_UNPARSED_ARGUMENTS})
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
                   $<TARGET_FILE:${program}>)
    endforeach()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${RUNS_FILES})
  else()
    add_dependencies(${target} ${RUNS_UNPARSED_ARGUMENTS} ${RUNS_MADE_BY})
  endif()
endfunction()

# brevane_bench_program(TARGET SOURCES...)
#   A Google Benchmark program.
function(brevane_bench_program target)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE benchmark::benchmark
                        benchmark::benchmark_main)
endfunction()

# The fuzz harnesses' replay main, compiled once for all of them.
if(BREVANE_FUZZ)
  add_library(brevane_fuzz_replay_main OBJECT
              ${CMAKE_CURRENT_LIST_DIR}/fuzz_replay_main.cpp)
endif()

# brevane_package_sources([SKIP regex])
#   Sorts the .cpp files of the current folder into lib_sources,
#   test_sources (*_test.cpp), bench_sources (*_bench.cpp) and fuzz_sources
#   (*_fuzz.cpp), set in the caller's scope; files matching SKIP are left
#   out (programs' mains, which the caller adds itself).
macro(brevane_package_sources)
  cmake_parse_arguments(SOURCES "" "SKIP" "" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_sources)
  set(test_sources)
  set(bench_sources)
  set(fuzz_sources)
  foreach(src ${all_sources})
    if(SOURCES_SKIP AND src MATCHES "${SOURCES_SKIP}")
      continue()
    elseif(src MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${src})
    elseif(src MATCHES "_bench\\.cpp$")
      list(APPEND bench_sources ${src})
    elseif(src MATCHES "_fuzz\\.cpp$")
      list(APPEND fuzz_sources ${src})
    else()
      list(APPEND lib_sources ${src})
    endif()
  endforeach()
endmacro()

# brevane_package(NAME [DEPS targets...] [TEST_DEPS targets...]
#                 [TESTS_ALONE patterns...] [CHECK_ALIGNMENT])
#
# One engine package per folder: every .cpp of the folder except *_test.cpp,
# *_bench.cpp and *_fuzz.cpp makes the static library brevane_NAME; the
# *_test.cpp files make the test program NAME_test, run by CTest; each
# *_bench.cpp becomes a Google Benchmark program when benchmarks are on, and
# each *_fuzz.cpp a program that replays inputs through its harness (a fuzz
# target when built with a fuzzing compiler) unless BREVANE_FUZZ is off.
# TESTS_ALONE names tests that run as CTest entries of their own
# (brevane_add_tests' ALONE). CHECK_ALIGNMENT: the sanitized build checks
# the library's accesses for alignment (it reads records out of byte
# buffers).
function(brevane_package name)
  cmake_parse_arguments(PKG "CHECK_ALIGNMENT" "" "DEPS;TEST_DEPS;TESTS_ALONE"
                        ${ARGN})
  brevane_package_sources()

  set(lib brevane_${name})
  if(lib_sources)
    add_library(${lib} STATIC ${lib_sources})
    target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR}/engine)
    target_link_libraries(${lib} PUBLIC ${PKG_DEPS})
  else()
    add_library(${lib} INTERFACE)
    target_include_directories(${lib} INTERFACE ${PROJECT_SOURCE_DIR}/engine)
    target_link_libraries(${lib} INTERFACE ${PKG_DEPS})
  endif()

  if(PKG_CHECK_ALIGNMENT AND BREVANE_SANITIZE AND lib_sources)
    target_compile_options(${lib} PRIVATE -fsanitize=alignment)
  endif()

  if(BREVANE_TESTS AND test_sources)
    brevane_test_program(${name}_test ${test_sources})
    target_link_libraries(${name}_test PRIVATE ${lib} ${PKG_TEST_DEPS})
    if(PKG_TESTS_ALONE)
      brevane_add_tests(${name}_test LABEL ${name} ALONE ${PKG_TESTS_ALONE})
    else()
      brevane_add_tests(${name}_test LABEL ${name})
    endif()
  endif()

  if(BREVANE_BENCH)
    foreach(src ${bench_sources})
      get_filename_component(bench_name ${src} NAME_WE)
      brevane_bench_program(${bench_name} ${src})
      target_link_libraries(${bench_name} PRIVATE ${lib} ${PKG_TEST_DEPS})
    endforeach()
  endif()

  if(BREVANE_FUZZ)
    foreach(src ${fuzz_sources})
      get_filename_component(fuzz_name ${src} NAME_WE)
      add_executable(${fuzz_name} ${src})
      target_link_libraries(${fuzz_name} PRIVATE ${lib}
                            brevane_fuzz_replay_main)
    endforeach()
  endif()
endfunction()
