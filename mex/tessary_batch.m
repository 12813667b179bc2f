%TESSARY_BATCH  Quantiles of the Rice distribution at many levels and parameters, for drawing many values.
%   Y = TESSARY_BATCH(P, NU, SIGMA) returns, for each element, the quantile
%   of the Rice distribution with noncentrality NU and scale SIGMA at level
%   P: Y(k) is TESSARY(P(k), NU(k), SIGMA(k)), bit for bit, whatever the
%   order of the elements and however often a value repeats.  Each argument
%   is a real, full double array; a scalar (one element) stands for an
%   array of the common size, with its value at every element, as in
%   MATLAB's arithmetic.  The signs of NU and SIGMA do not matter.
%
%   Sizes: the arguments that are not scalars must have the same size,
%   compared dimension by dimension (trailing singleton dimensions aside),
%   and Y has it, all of its dimensions: a 256-by-256-by-64 volume gives
%   a 256-by-256-by-64 Y, with trailing singleton dimensions dropped as
%   MATLAB drops them.  When all three are scalars, Y is a scalar.  An
%   empty array is not a scalar: with it, Y is empty of its size (2-by-0-
%   by-4 stays 2-by-0-by-4).  Since version 2.0.0; before it, an N-d size
%   M-by-N2-by-N3-... gave Y of size M-by-(N2*N3*...).
%
%   Fed uniformly distributed P, TESSARY_BATCH returns Rice-distributed
%   draws (inverse-transform sampling), all from one call; with an image as
%   NU it adds Rician noise to it (see examples/rician_noise.m).
%
%   Accuracy and the values where no answer exists are those of TESSARY:
%   each Y(k) is a grid point (to within 5e-5) within about 0.01 of the
%   exact quantile, NaN where P(k) is NaN or above the largest value the
%   cumulative sum reaches (P(k) = 1 among them), where SIGMA(k) is 0, or
%   where NU(k) or SIGMA(k) is NaN, and 0.2/2^12 where P(k) <= 0.
%
%   Speed: elements with the same |NU| and |SIGMA| share one walk over the
%   grid, so an image with few distinct values costs a few walks.  A call
%   of at least 256 elements with two or more such groups spreads the
%   groups over as many threads as the process may run at once, each group
%   computed whole by one thread, so the results do not depend on the
%   number of threads.  That number is read at each such call: on Linux
%   the CPUs of the affinity mask (taskset, a cluster job's cpuset), at
%   most the cgroup CPU quota rounded up (a container's --cpus); on Windows
%   the processors of the process affinity mask.  The environment variable
%   TESSARY_NUM_THREADS caps it when it is a whole number of at least 1,
%   digits only (1: no threads); any other value is ignored.  Every thread
%   has ended when the call returns.
%
%   Examples:
%      y = tessary_batch(rand(20000, 1), 2, 1);   % 20000 draws, NU = 2, SIGMA = 1
%      hist(y, 60)
%      img = 1000 * max(phantom(256), 0);         % image package / toolbox
%      noisy = tessary_batch(rand(size(img)), img, 20);   % Rician noise, SIGMA = 20
%      vol = cat(3, img, img / 2, img / 4);       % a 256x256x3 volume
%      size(tessary_batch(rand(size(vol)), vol, 20))      % 256 256 3
%
%   TESSARY_BATCH takes exactly three inputs and gives exactly one output.
%   P, NU and SIGMA must each be a real, full double array: complex,
%   sparse, single, integer, char, logical, cell and struct arrays are
%   refused with an error naming the first such argument (convert a
%   single or integer NU with DOUBLE).  Sizes that do not agree are
%   refused with an error.
%   Where memory runs short the call fails with "Memoria insuficiente.":
%   for its result, before any work (in Octave, which copies the result as
%   the call returns, for the copy too; in MATLAB, a result MATLAB itself
%   cannot make fails with MATLAB's own message).
%
%   See also TESSARY.

%!assert (size (tessary_batch (rand (3, 4), 2, 1)), [3 4])
%!assert (size (tessary_batch (zeros (0, 3), 2, 1)), [0 3])
%!assert (size (tessary_batch (rand (2, 3, 4), 2, 1)), [2 3 4])
%!assert (class (tessary_batch (0.5, 1, 1)), "double")
%!assert (tessary_batch (0.5, 1, 1), 1.48, 6e-5)
%!test
%! p = [0.9 0.5; NaN 0.5; 0 1];
%! y = tessary_batch (p, 2, 0.5);
%! assert (y, arrayfun (@(u) tessary (u, 2, 0.5), p));
%!assert (tessary_batch ([0.5 0.5], 1, 0), [NaN NaN])
%!test
%! ## Each element its own (p, nu, sigma), every mix of scalars and arrays,
%! ## with NaN, +-Inf, signs and repeats.
%! p = [0.5 0.1; NaN Inf; 0 0.99; 0.5 -Inf];
%! nu = [2 -2; 0 NaN; Inf 10; 2 1];
%! sigma = [1 -1; 0.5 0; -Inf 2; 1 NaN];
%! args = {p, nu, sigma};
%! scalars = {0.5, 2, 1};
%! for mask = 0:7
%!   a = args;
%!   for i = 1:3
%!     if (bitand (mask, 2^(i-1)))
%!       a{i} = scalars{i};
%!     endif
%!   endfor
%!   y = tessary_batch (a{:});
%!   want = arrayfun (@(u, v, w) tessary (u, v, w), ...
%!                    a{1} .* ones (size (p)), a{2} .* ones (size (p)), a{3} .* ones (size (p)));
%!   if (mask == 7)
%!     want = want(1);
%!   endif
%!   assert (y, want);
%! endfor
%!assert (size (tessary_batch (0.5, ones (2, 3, 4), 1)), [2 3 4])
%!assert (size (tessary_batch (0.5, 1, zeros (0, 3))), [0 3])
%!assert (size (tessary_batch (rand (1, 3), ones (1, 3), 2)), [1 3])
%!assert (size (tessary_batch (rand (3, 1), 2, ones (3, 1))), [3 1])
%!test
%! ## N-d results of every argument's own values, a scalar standing for the
%! ## others, trailing singleton dimensions in any argument, empty N-d
%! ## sizes: Y of the common size, each element tessary of its own.
%! cases = {
%!   [2 3 4],    [2 3 4],    [2 3 4],    [2 3 4]
%!   [2 3 4],    [1 1],      [1 1],      [2 3 4]
%!   [1 1],      [2 3 4],    [1 1],      [2 3 4]
%!   [1 1],      [1 1],      [2 3 4],    [2 3 4]
%!   [1 1 3],    [1 1 3],    [1 1],      [1 1 3]
%!   [1 1],      [1 1 3],    [1 1 3 1],  [1 1 3]
%!   [2 2 3 2],  [2 2 3 2],  [1 1],      [2 2 3 2]
%!   [3 1 2 2],  [1 1],      [3 1 2 2],  [3 1 2 2]
%!   [2 1 2 1 3], [1 1],     [2 1 2 1 3], [2 1 2 1 3]
%!   [4 3 1 1],  [4 3],      [4 3 1],    [4 3]
%!   [2 0 3],    [1 1],      [2 0 3],    [2 0 3]
%!   [1 1],      [0 3 2],    [1 1],      [0 3 2]
%!   [3 2 0 1],  [3 2 0],    [1 1 1],    [3 2 0]
%!   [1 1 1],    [1 1],      [1 1 1 1],  [1 1]
%! };
%! for k = 1:rows (cases)
%!   [dp, dn, ds, dy] = cases{k, :};
%!   p = reshape (mod (0:prod (dp) - 1, 24) * 0.041 + 0.013, [dp 1]);
%!   nu = reshape (mod (0:prod (dn) - 1, 11) * 0.37 + 0.5, [dn 1]);
%!   sigma = reshape (mod (0:prod (ds) - 1, 7) * 0.21 + 0.3, [ds 1]);
%!   y = tessary_batch (p, nu, sigma);
%!   assert (size (y), dy);
%!   grow = @(a) a .* ones (dy);
%!   want = arrayfun (@(u, v, w) tessary (u, v, w), grow (p), grow (nu), grow (sigma));
%!   assert (strcmp (num2hex (y(:)), num2hex (want(:))));
%! endfor
%!test
%! ## A 3-d volume large enough for threads: the shape kept, each slice
%! ## what the same call gives for that slice alone.
%! vol = cat (3, magic (20), magic (20) / 2, zeros (20));
%! p = reshape (mod ((0:1199) * 0.618, 1), 20, 20, 3);
%! y = tessary_batch (p, vol, 2);
%! assert (size (y), [20 20 3]);
%! for k = 1:3
%!   assert (y(:, :, k), tessary_batch (p(:, :, k), vol(:, :, k), 2));
%! endfor
%!test
%! ## Large enough for threads: the same results under any thread count.
%! p = rand (40, 30);
%! nu = reshape (mod (0:1199, 97) * 0.05, 40, 30);
%! y = tessary_batch (p, nu, 0.7);
%! old = getenv ("TESSARY_NUM_THREADS");
%! unwind_protect
%!   for n = {"1", "2", "7", "bad"}
%!     setenv ("TESSARY_NUM_THREADS", n{1});
%!     assert (tessary_batch (p, nu, 0.7), y);
%!   endfor
%! unwind_protect_cleanup
%!   setenv ("TESSARY_NUM_THREADS", old);
%! end_unwind_protect
%! assert (y(1:97:end), arrayfun (@(u, v) tessary (u, v, 0.7), p(1:97:end), nu(1:97:end)));
%!error <O argumento p deve ser uma matriz real de doubles.> y = tessary_batch (single (0.5), 1, 1)
%!error <O argumento p deve ser uma matriz real de doubles.> y = tessary_batch (complex (0.5, 0), 1, 1)
%!error <O argumento p deve ser uma matriz real de doubles.> y = tessary_batch (sparse (0.5), 1, 1)
%!error <O argumento p deve ser uma matriz real de doubles.> y = tessary_batch (int32 (1), 1, 1)
%!error <O argumento p deve ser uma matriz real de doubles.> y = tessary_batch ("p", 1, 1)
%!error <O argumento p deve ser uma matriz real de doubles.> y = tessary_batch (true, 1, 1)
%!error <O argumento p deve ser uma matriz real de doubles.> y = tessary_batch ({0.5}, 1, 1)
%!error <O argumento p deve ser uma matriz real de doubles.> y = tessary_batch (struct ("p", 0.5), 1, 1)
%!error <O argumento p deve ser uma matriz real de doubles.> y = tessary_batch (single (0.5), single (1), 1)
%!error <O argumento nu deve ser uma matriz real de doubles.> y = tessary_batch (0.5, single (1), 1)
%!error <O argumento nu deve ser uma matriz real de doubles.> y = tessary_batch (0.5, int32 (1), 1)
%!error <O argumento nu deve ser uma matriz real de doubles.> y = tessary_batch (0.5, complex (1, 0), 1)
%!error <O argumento nu deve ser uma matriz real de doubles.> y = tessary_batch (0.5, sparse (1), 1)
%!error <O argumento nu deve ser uma matriz real de doubles.> y = tessary_batch (0.5, "1", 1)
%!error <O argumento nu deve ser uma matriz real de doubles.> y = tessary_batch (0.5, true, 1)
%!error <O argumento nu deve ser uma matriz real de doubles.> y = tessary_batch (0.5, {1}, 1)
%!error <O argumento nu deve ser uma matriz real de doubles.> y = tessary_batch (0.5, single (1), single (1))
%!error <O argumento nu deve ser uma matriz real de doubles.> y = tessary_batch (ones (2), single (ones (3)), 1)
%!error <O argumento sigma deve ser uma matriz real de doubles.> y = tessary_batch (0.5, 1, single (1))
%!error <O argumento sigma deve ser uma matriz real de doubles.> y = tessary_batch (0.5, 1, uint8 (1))
%!error <O argumento sigma deve ser uma matriz real de doubles.> y = tessary_batch (0.5, 1, complex (1, 0))
%!error <O argumento sigma deve ser uma matriz real de doubles.> y = tessary_batch (0.5, 1, sparse (1))
%!error <O argumento sigma deve ser uma matriz real de doubles.> y = tessary_batch (0.5, 1, struct ("s", 1))
%!error <O argumento sigma deve ser uma matriz real de doubles.> y = tessary_batch (0.5, 1, false)
%!error <Os argumentos devem ter o mesmo tamanho ou ser escalares.> y = tessary_batch (rand (2, 2), ones (1, 4), 1)
%!error <Os argumentos devem ter o mesmo tamanho ou ser escalares.> y = tessary_batch (rand (1, 3), 1, ones (3, 1))
%!error <Os argumentos devem ter o mesmo tamanho ou ser escalares.> y = tessary_batch (rand (2, 3, 2), ones (2, 6), 1)
%!error <Os argumentos devem ter o mesmo tamanho ou ser escalares.> y = tessary_batch (0.5, ones (1, 2), ones (1, 3))
%!error <Os argumentos devem ter o mesmo tamanho ou ser escalares.> y = tessary_batch (zeros (0, 3), [], 1)
%!error <Sao necessarias 3 variaves de entrada.> y = tessary_batch (0.5, 1)
%!error <Sao necessarias 3 variaves de entrada.> y = tessary_batch (0.5, single (1))
%!error <necessario 1 variavel de saida.> tessary_batch (0.5, 1, 1)
%!error <necessario 1 variavel de saida.> [y, z] = tessary_batch (0.5, 1, 1)
%!error <necessario 1 variavel de saida.> tessary_batch (0.5, single (1), 1)
