% rice_sampling.m - draws Rice-distributed values with tessary_batch by
% inverse-transform sampling, plots their histograms over the exact density,
% and prints the Kolmogorov-Smirnov distance of each sample from the exact
% distribution.
%
%   octave-cli --path build/octave examples/rice_sampling.m
%   octave-cli --eval "pkg load tessary; rice_sampling"   (from examples/)
%
% 20000 draws per parameter set; writes rice_sampling.png beside this
% script.  tessary_batch comes from the path, or else from the installed
% Octave package, which the script loads.  Runs without a display.
1;

if exist('OCTAVE_VERSION', 'builtin') && exist('tessary_batch') ~= 3
  pkg load tessary
end

function f = rice_density(x, nu, sigma)
  % The exact density; besseli(0, z, 1) is exp(-z) I0(z), so nothing overflows.
  s2 = sigma^2;
  f = x ./ s2 .* exp(-(x - nu).^2 ./ (2 * s2)) .* besseli(0, x .* nu ./ s2, 1);
end

function F = rice_cumulative(y, nu, sigma)
  % The exact distribution at y: the density integrated by the trapezoid
  % rule on a step of 1e-4 (error below 1e-8 here).
  x = 0:1e-4:(nu + 12 * sigma);
  c = cumtrapz(x, rice_density(x, nu, sigma));
  F = interp1(x, c, y, 'linear', 1);
end

function d = ks_distance(y, nu, sigma)
  y = sort(y(:));
  n = numel(y);
  F = rice_cumulative(y, nu, sigma);
  d = max(max((1:n)' / n - F), max(F - (0:n-1)' / n));
end

n = 20000;
png = fullfile(fileparts(mfilename('fullpath')), 'rice_sampling.png');

rand('state', 20261222);
params = [0 1; 2 0.5; 10 1];       % [nu sigma] per panel
ks = zeros(rows(params), 1);
samples = cell(rows(params), 1);
for k = 1:rows(params)
  nu = params(k, 1); sigma = params(k, 2);
  % The same uniforms, in the same order, as n calls of rand.
  y = tessary_batch(rand(n, 1), nu, sigma);
  samples{k} = y;
  ks(k) = ks_distance(y, nu, sigma);
  printf('nu = %g, sigma = %g: %d draws, KS distance %.4f (sqrt(n) * KS = %.2f)\n', ...
         nu, sigma, n, ks(k), sqrt(n) * ks(k));
end

warning('off', 'all');
graphics_toolkit('gnuplot');
fig = figure('visible', 'off');
% One band of the figure per panel: room below each for its tick labels
% and x-axis label, and above it for its title, so neither runs into the
% panel next to it.
band = 1 / rows(params);
for k = 1:rows(params)
  nu = params(k, 1); sigma = params(k, 2); y = samples{k};
  axes('position', [0.12, 1 - k * band + 0.3 * band, 0.82, 0.52 * band]);
  % The draws are grid points 0.01 apart: bins of whole grid steps, with
  % edges between grid points, keep every bin's share of points even.
  width = 0.01 * max(1, round(sigma / 6 / 0.01));
  lo = max(0, floor((nu - 5 * sigma) / 0.01) * 0.01) + 0.005;
  edges = lo:width:(nu + 5 * sigma);
  counts = histc(y, edges);
  bar(edges + width / 2, counts / (n * width), 1, 'facecolor', [0.7 0.8 1]);
  hold on;
  x = linspace(edges(1), edges(end), 400);
  plot(x, rice_density(x, nu, sigma), 'r', 'linewidth', 2);
  hold off;
  xlim([edges(1) edges(end)]);
  title(sprintf('nu = %g, sigma = %g: KS %.4f', nu, sigma, ks(k)));
  xlabel('y');
  ylabel('density');
end
print(fig, '-dpngcairo', '-S1200,1500', png);
printf('wrote %s\n', png);
