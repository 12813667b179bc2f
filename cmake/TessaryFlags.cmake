# Exact IEEE 754 double arithmetic on every target: the results are promised
# bit for bit, so no fast-math, no fused multiply-add, and SSE2 rather than
# x87 (which keeps excess precision) on 32-bit x86.  The Octave package's
# Makefile (package/Makefile.in) is given the same flags.
set(TESSARY_EXACT_FLAGS -fno-fast-math -ffp-contract=off)
set(TESSARY_EXACT_FLAGS_X86_32 -msse2 -mfpmath=sse)

function(tessary_exact_math target)
  target_compile_options(${target} PRIVATE ${TESSARY_EXACT_FLAGS})
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
    target_compile_options(${target} PRIVATE ${TESSARY_EXACT_FLAGS_X86_32})
  endif()
endfunction()
