# brevane_package(NAME [DEPS targets...])
#
# One engine package per folder: every .cpp of the folder except *_test.cpp,
# *_bench.cpp and *_fuzz.cpp makes the static library brevane_NAME; the
# *_test.cpp files make the test program NAME_test, run by CTest; each
# *_bench.cpp becomes a Google Benchmark program when benchmarks are on, and
# each *_fuzz.cpp a libFuzzer target when fuzzing is on.
function(brevane_package name)
  cmake_parse_arguments(PKG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_sources)
  set(test_sources)
  set(bench_sources)
  set(fuzz_sources)
  foreach(src ${all_sources})
    if(src MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${src})
    elseif(src MATCHES "_bench\\.cpp$")
      list(APPEND bench_sources ${src})
    elseif(src MATCHES "_fuzz\\.cpp$")
      list(APPEND fuzz_sources ${src})
    else()
      list(APPEND lib_sources ${src})
    endif()
  endforeach()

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

  if(BREVANE_TESTS AND test_sources)
    add_executable(${name}_test ${test_sources})
    target_link_libraries(${name}_test PRIVATE ${lib} ${PKG_TEST_DEPS}
                          GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}_test DISCOVERY_MODE PRE_TEST
                         PROPERTIES LABELS ${name})
  endif()

  if(BREVANE_BENCH)
    foreach(src ${bench_sources})
      get_filename_component(bench_name ${src} NAME_WE)
      add_executable(${bench_name} ${src})
      target_link_libraries(${bench_name} PRIVATE ${lib} ${PKG_TEST_DEPS}
                            benchmark::benchmark benchmark::benchmark_main)
    endforeach()
  endif()

  foreach(src ${fuzz_sources})
    get_filename_component(fuzz_name ${src} NAME_WE)
    add_executable(${fuzz_name} ${src}
                   ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    target_link_libraries(${fuzz_name} PRIVATE ${lib})
  endforeach()
endfunction()
