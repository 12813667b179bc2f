%TESSARY  Quantile of the Rice distribution, for drawing Rice-distributed values.
%   Y = TESSARY(P, NU, SIGMA) returns the P-quantile of the Rice distribution
%   with noncentrality NU and scale SIGMA: the point at which its cumulative
%   distribution first reaches P.  P, NU and SIGMA are real scalars and Y is
%   a 1-by-1 double.  The signs of NU and SIGMA do not matter.
%
%   Fed a uniformly distributed P, TESSARY returns a Rice-distributed draw
%   (inverse-transform sampling), as seen in MRI magnitude noise or in
%   fading radio channels.
%
%   Accuracy: the cumulative distribution is a rectangle-rule sum of the
%   density on the grid 0.01, 0.02, ..., so Y is a grid point (to within
%   5e-5) and lies within about 0.01 of the exact quantile.  It is worse
%   where the rule's missing mass matters: P very close to 1, and SIGMA
%   small compared with the grid step 0.01.
%
%   Y is NaN where no answer exists: P is NaN or above the largest value the
%   sum reaches (P = 1 among them), SIGMA is 0, or NU or SIGMA is NaN.  For
%   P <= 0, Y is 0.2/2^12.  The cost grows with Y: about Y/0.01 density
%   evaluations per call.
%
%   Example: 20000 draws with NU = 2, SIGMA = 1.
%      y = zeros(20000, 1);
%      for k = 1:numel(y)
%        y(k) = tessary(rand, 2, 1);
%      end
%      hist(y, 60)
%
%   TESSARY takes exactly three inputs and gives exactly one output.

%!test
%! ## p, nu, sigma, and the bits of tessary (p, nu, sigma) in the native build.
%! cases = {
%!   0.5,                  1,    1,    "3ff7ae3333333335"   # 1.48
%!   0.1,                  0,    1,    "3fdd70cccccccccf"   # 0.46
%!   0.9,                  2,    0.5,  "4005851999999998"   # 2.69
%!   0.99,                 1,    1,    "400ca3e66666666a"   # 3.58
%!   0.5,                  10,   1,    "4024199333333332"   # 10.05
%!   0.3,                  3,    0.7,  "4005c28000000000"   # the signs of nu and
%!   0.3,                  -3,   -0.7, "4005c28000000000"   # sigma do not matter
%!   0,                    1,    1,    "3f0999999999999a"   # 0.2/2^12 for p <= 0
%!   -Inf,                 1,    1,    "3f0999999999999a"
%!   0.98904856443969169,  0,    1,    "4007ffe666666668"   # p the sum at 3.0: 3.0
%!   0.9890485644396918,   0,    1,    "4008148000000002"   # one ulp above: 3.01
%!   0.99999166662500127,  0,    1,    "4020b85333333332"   # the sum's last value
%!   0.99999166662500139,  0,    1,    "7ff8000000000000"   # one ulp above: NaN
%!   1,                    1,    1,    "7ff8000000000000"
%!   Inf,                  1,    1,    "7ff8000000000000"
%!   NaN,                  1,    1,    "7ff8000000000000"
%!   0.5,                  1,    0,    "7ff8000000000000"
%!   0.5,                  NaN,  1,    "7ff8000000000000"
%! };
%! for k = 1:rows (cases)
%!   [p, nu, sigma, bits] = cases{k, :};
%!   y = tessary (p, nu, sigma);
%!   assert (strcmp (num2hex (y), bits), "tessary (%.17g, %g, %g) = %s, not %s",
%!           p, nu, sigma, num2hex (y), bits);
%! endfor

%!assert (class (tessary (0.5, 1, 1)), "double")
%!assert (size (tessary (0.5, 1, 1)), [1 1])
%!assert (isreal (tessary (0.5, 1, 1)))

## The input count is checked first, then the output count.
%!error <Sao necessarias 3 variaves de entrada\.$> y = tessary ()
%!error <Sao necessarias 3 variaves de entrada\.$> y = tessary (0.5, 1)
%!error <Sao necessarias 3 variaves de entrada\.$> y = tessary (0.5, 1, 1, 1)
%!error <Sao necessarias 3 variaves de entrada\.$> tessary (0.5, 1)
%!error <Sao necessarias 3 variaves de entrada\.$> [y, z] = tessary (0.5, 1, 1, 1)
%!error <É necessario 1 variavel de saida\.$> tessary (0.5, 1, 1)
%!error <É necessario 1 variavel de saida\.$> [y, z] = tessary (0.5, 1, 1)
