# Exact IEEE 754 double arithmetic on every target: the results are promised
# bit for bit, so no fast-math, no fused multiply-add, and SSE2 rather than
# x87 (which keeps excess precision) on 32-bit x86.
function(tessary_exact_math target)
  target_compile_options(${target} PRIVATE
    -fno-fast-math -ffp-contract=off)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
    target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
  endif()
endfunction()
