# tessary_add_test(NAME SOURCES src... [LIBS lib...])
# Builds one GoogleTest executable and registers its cases with CTest.
find_package(GTest REQUIRED)
include(GoogleTest)

function(tessary_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  tessary_exact_math(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
