# Everything specific to the mingw-w64 build of the Windows modules:
#   NAME.dll      a MEX module (tessary, tessary_batch), exporting
#                 mexFunction @1 (mex/NAME.def), with the one string table
#                 (mex/tessary.rc), importing the host calls it uses from
#                 matlab.exe through an import library that dlltool makes
#                 from mex/matlab.def;
#   matlab.exe    the test host that loads them (tests/host).
# All link their runtime statically, so a module needs nothing but
# matlab.exe, KERNEL32.dll and msvcrt.dll.
enable_language(RC)
set(TESSARY_WINDOWS_OUT ${CMAKE_BINARY_DIR}/bin)
set(TESSARY_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

set(_matlab_def ${PROJECT_SOURCE_DIR}/mex/matlab.def)
set(_matlab_imp ${CMAKE_BINARY_DIR}/libmatlab.a)
add_custom_command(OUTPUT ${_matlab_imp}
  COMMAND ${CMAKE_DLLTOOL} --input-def ${_matlab_def} --output-lib ${_matlab_imp}
  DEPENDS ${_matlab_def}
  COMMENT "Import library for matlab.exe")
add_custom_target(matlab_imports DEPENDS ${_matlab_imp})

# tessary_windows_module(target sources...): the DLL target.dll.
function(tessary_windows_module target)
  add_library(${target} SHARED ${ARGN}
    ${PROJECT_SOURCE_DIR}/mex/${target}.def ${PROJECT_SOURCE_DIR}/mex/tessary.rc)
  add_dependencies(${target} matlab_imports)
  target_link_libraries(${target} PRIVATE ${_matlab_imp})
  target_link_options(${target} PRIVATE ${TESSARY_STATIC_RUNTIME})
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${target}
    RUNTIME_OUTPUT_DIRECTORY ${TESSARY_WINDOWS_OUT})
endfunction()

# tessary_windows_host(target sources...): the test host matlab.exe, which
# exports the host calls for the module to import.
function(tessary_windows_host target)
  add_executable(${target} ${ARGN})
  target_link_options(${target} PRIVATE ${TESSARY_STATIC_RUNTIME})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME matlab
    RUNTIME_OUTPUT_DIRECTORY ${TESSARY_WINDOWS_OUT})
endfunction()
