# The one way tests are registered with CTest.
#
# tessary_add_test(NAME SOURCES src... [LIBS lib...])
#   a GoogleTest executable; each of its cases becomes a CTest test.
# tessary_add_test(NAME COMMAND cmd args... [ENVIRONMENT var=value...]
#                  [FIXTURES_SETUP name] [FIXTURES_REQUIRED name...])
#   a command whose exit status is the verdict.
find_package(GTest REQUIRED)
include(GoogleTest)

# The link options that route rice_pdf, its bounds and their block through
# the density counter of fuzz/count_pdf.cpp (GNU ld's --wrap, on the
# mangled names).
set(TESSARY_WRAP_PDF
    -Wl,--wrap=_Z8rice_pdfddd,--wrap=_Z15rice_pdf_boundsdddPdS_,--wrap=_Z21rice_pdf_bounds_blockPKdiddPdS1_Pb)

function(tessary_add_test name)
  cmake_parse_arguments(T "" "FIXTURES_SETUP"
    "SOURCES;LIBS;COMMAND;ENVIRONMENT;FIXTURES_REQUIRED" ${ARGN})
  if(T_SOURCES)
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
    tessary_exact_math(${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  if(T_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  if(T_FIXTURES_SETUP)
    set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${T_FIXTURES_SETUP})
  endif()
  if(T_FIXTURES_REQUIRED)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES_REQUIRED}")
  endif()
endfunction()
