%TESSARY_BATCH  Quantiles of one Rice distribution at many levels, for drawing many values.
%   Y = TESSARY_BATCH(P, NU, SIGMA) returns, for each element of P, the
%   quantile of the Rice distribution with noncentrality NU and scale SIGMA:
%   Y(k) is TESSARY(P(k), NU, SIGMA), bit for bit, whatever the order of P
%   and however often a value repeats.  P is a real double matrix of any
%   size; NU and SIGMA are real scalars, whose signs do not matter.  Y is a
%   double matrix of the size of P; an N-d P gives Y of size
%   M-by-(N2*N3*...).  An empty P gives an empty Y of the same size.
%
%   Fed uniformly distributed P, TESSARY_BATCH returns Rice-distributed
%   draws (inverse-transform sampling), all from one call.
%
%   Accuracy and the values where no answer exists are those of TESSARY:
%   each Y(k) is a grid point (to within 5e-5) within about 0.01 of the
%   exact quantile, NaN where P(k) is NaN or above the largest value the
%   cumulative sum reaches (P(k) = 1 among them), where SIGMA is 0, or where
%   NU or SIGMA is NaN, and 0.2/2^12 where P(k) <= 0.
%
%   Example: 20000 draws with NU = 2, SIGMA = 1.
%      y = tessary_batch(rand(20000, 1), 2, 1);
%      hist(y, 60)
%
%   TESSARY_BATCH takes exactly three inputs and gives exactly one output.
%   P must be a real, full double matrix: complex, sparse, single, integer,
%   char, logical, cell and struct arrays are refused with an error.
%
%   See also TESSARY.

%!assert (size (tessary_batch (rand (3, 4), 2, 1)), [3 4])
%!assert (size (tessary_batch (zeros (0, 3), 2, 1)), [0 3])
%!assert (size (tessary_batch (rand (2, 3, 4), 2, 1)), [2 12])
%!assert (class (tessary_batch (0.5, 1, 1)), "double")
%!assert (tessary_batch (0.5, 1, 1), 1.48, 6e-5)
%!test
%! p = [0.9 0.5; NaN 0.5; 0 1];
%! y = tessary_batch (p, 2, 0.5);
%! assert (y, arrayfun (@(u) tessary (u, 2, 0.5), p));
%!assert (tessary_batch ([0.5 0.5], 1, 0), [NaN NaN])
%!error <O argumento p deve ser uma matriz real de doubles.> y = tessary_batch (single (0.5), 1, 1)
%!error <O argumento p deve ser uma matriz real de doubles.> y = tessary_batch (complex (0.5, 0), 1, 1)
%!error <O argumento p deve ser uma matriz real de doubles.> y = tessary_batch (sparse (0.5), 1, 1)
%!error <O argumento p deve ser uma matriz real de doubles.> y = tessary_batch (int32 (1), 1, 1)
%!error <O argumento p deve ser uma matriz real de doubles.> y = tessary_batch ("p", 1, 1)
%!error <O argumento p deve ser uma matriz real de doubles.> y = tessary_batch (true, 1, 1)
%!error <O argumento p deve ser uma matriz real de doubles.> y = tessary_batch ({0.5}, 1, 1)
%!error <O argumento p deve ser uma matriz real de doubles.> y = tessary_batch (struct ("p", 0.5), 1, 1)
%!error <Sao necessarias 3 variaves de entrada.> y = tessary_batch (0.5, 1)
%!error <necessario 1 variavel de saida.> tessary_batch (0.5, 1, 1)
%!error <necessario 1 variavel de saida.> [y, z] = tessary_batch (0.5, 1, 1)
