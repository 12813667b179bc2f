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
