# Helpers shared by every folder's CMakeLists.txt.

# lm2_test(<name> SOURCES ... LIBS ... [X11] [TIMEOUT s])
# One GoogleTest executable per folder of tests/, registered as one CTest test.
# Widget tests run offscreen; X11 tests get QT_QPA_PLATFORM=xcb and need the
# DISPLAY that the test command provides (xvfb-run).
function(lm2_test name)
  cmake_parse_arguments(T "X11" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT LM2_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} lm2_testmain GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set(env "LM2_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "LM2_BUILD_DIR=${PROJECT_BINARY_DIR}"
          "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  if(T_X11)
    list(APPEND env "QT_QPA_PLATFORM=xcb")
  else()
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
endfunction()

# lm2_fuzz(<name> SOURCES ... LIBS ...): a libFuzzer target, built with LM2_FUZZ.
function(lm2_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT LM2_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# lm2_bench(<name> SOURCES ... LIBS ...): a Google Benchmark program, built with LM2_BENCH.
function(lm2_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT LM2_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endfunction()
