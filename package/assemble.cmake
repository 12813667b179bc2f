# cmake -P assemble.cmake: lays out the Octave package tessary-VERSION under
# STAGE and packs it into TARBALL.  Given SOURCE_DIR, VERSION, CXX_STANDARD,
# EXACT_FLAGS, EXACT_FLAGS_X86_32, FUNCTIONS, FILES (the gateways and mex/
# headers for src/) and CORE (the sources of rice/, which keep their folders
# below src/) by cmake/TessaryPackage.cmake.  The Date is today's, or that of
# SOURCE_DATE_EPOCH when set.
set(name tessary-${VERSION})
set(root ${STAGE}/${name})
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${root}/inst ${root}/src)

string(TIMESTAMP TESSARY_DATE "%Y-%m-%d" UTC)
set(TESSARY_VERSION ${VERSION})
set(TESSARY_CXX_STANDARD ${CXX_STANDARD})
list(JOIN FUNCTIONS " " TESSARY_FUNCTIONS)
list(JOIN EXACT_FLAGS " " TESSARY_EXACT_FLAGS)
list(JOIN EXACT_FLAGS_X86_32 " " TESSARY_EXACT_FLAGS_X86_32)

set(pkg ${SOURCE_DIR}/package)
configure_file(${pkg}/DESCRIPTION.in ${root}/DESCRIPTION @ONLY)
configure_file(${pkg}/INDEX.in ${root}/INDEX @ONLY)
configure_file(${pkg}/NEWS ${root}/NEWS COPYONLY)
configure_file(${SOURCE_DIR}/LICENSE ${root}/COPYING COPYONLY)
configure_file(${pkg}/Makefile.in ${root}/src/Makefile @ONLY)
foreach(f IN LISTS FUNCTIONS)
  configure_file(${SOURCE_DIR}/mex/${f}.m ${root}/inst/${f}.m COPYONLY)
endforeach()
file(COPY ${FILES} DESTINATION ${root}/src)
foreach(f IN LISTS CORE)
  file(RELATIVE_PATH rel ${SOURCE_DIR}/rice ${f})
  get_filename_component(dir ${rel} DIRECTORY)
  file(COPY ${f} DESTINATION ${root}/src/${dir})
endforeach()

file(GLOB_RECURSE entries RELATIVE ${STAGE} ${root}/*)
list(SORT entries)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar czf ${TARBALL} --format=gnutar
          "--mtime=${TESSARY_DATE} 00:00:00 UTC" ${entries}
  WORKING_DIRECTORY ${STAGE}
  COMMAND_ERROR_IS_FATAL ANY)
