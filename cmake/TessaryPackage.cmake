# The Octave package: target octave_package writes
# tessary-VERSION.tar.gz into the build folder, for `pkg install`.
#
# Its src/ holds the gateways of the package's functions, the headers of
# mex/ and every source and header of rice/, in rice/'s folders;
# package/Makefile.in builds one .mex per function from them.  The globs
# are checked again at each build, so a new rice/ source goes into the
# next tarball.

# The package's functions: each a gateway mex/NAME.cpp with its help
# mex/NAME.m.
set(TESSARY_PACKAGE_FUNCTIONS tessary tessary_batch)

file(GLOB _tessary_gateways CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/mex/*.cpp)
set(TESSARY_PACKAGED_FUNCTIONS)
set(_tessary_package_files)
foreach(f IN LISTS TESSARY_PACKAGE_FUNCTIONS)
  if(${PROJECT_SOURCE_DIR}/mex/${f}.cpp IN_LIST _tessary_gateways)
    list(APPEND TESSARY_PACKAGED_FUNCTIONS ${f})
    list(APPEND _tessary_package_files ${PROJECT_SOURCE_DIR}/mex/${f}.cpp)
  else()
    message(WARNING "mex/${f}.cpp is missing: the Octave package leaves ${f} out")
  endif()
endforeach()
file(GLOB _tessary_mex_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/mex/*.h)
list(APPEND _tessary_package_files ${_tessary_mex_headers})
file(GLOB_RECURSE _tessary_core CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/rice/*.cpp ${PROJECT_SOURCE_DIR}/rice/*.h)

set(TESSARY_PACKAGE ${CMAKE_BINARY_DIR}/tessary-${PROJECT_VERSION}.tar.gz)
set(_tessary_templates DESCRIPTION.in INDEX.in Makefile.in NEWS)
list(TRANSFORM _tessary_templates PREPEND ${PROJECT_SOURCE_DIR}/package/)
set(_tessary_help ${TESSARY_PACKAGED_FUNCTIONS})
list(TRANSFORM _tessary_help PREPEND ${PROJECT_SOURCE_DIR}/mex/)
list(TRANSFORM _tessary_help APPEND .m)

add_custom_command(OUTPUT ${TESSARY_PACKAGE}
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DSTAGE=${CMAKE_BINARY_DIR}/package
    -DTARBALL=${TESSARY_PACKAGE}
    -DVERSION=${PROJECT_VERSION}
    -DCXX_STANDARD=${CMAKE_CXX_STANDARD}
    "-DEXACT_FLAGS=${TESSARY_EXACT_FLAGS}"
    "-DEXACT_FLAGS_X86_32=${TESSARY_EXACT_FLAGS_X86_32}"
    "-DFUNCTIONS=${TESSARY_PACKAGED_FUNCTIONS}"
    "-DFILES=${_tessary_package_files}"
    "-DCORE=${_tessary_core}"
    -P ${PROJECT_SOURCE_DIR}/package/assemble.cmake
  DEPENDS ${_tessary_package_files} ${_tessary_core} ${_tessary_help} ${_tessary_templates}
          ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/package/assemble.cmake
  COMMENT "Octave package tessary-${PROJECT_VERSION}.tar.gz"
  VERBATIM)

# Part of the default build when the tests install it in Octave.
if(TESSARY_OCTAVE AND TESSARY_TESTS)
  add_custom_target(octave_package ALL DEPENDS ${TESSARY_PACKAGE})
else()
  add_custom_target(octave_package DEPENDS ${TESSARY_PACKAGE})
endif()
