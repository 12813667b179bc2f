% rician_volume.m - adds Rician noise to a 3-D volume with one
% tessary_batch call: a stack of Shepp-Logan phantoms, each slice scaled
% (brightest in the middle of the stack, as an object's cross-sections
% might be), is the volume's noise-free NU, with one SIGMA.  The result has
% the volume's size, slices and all.  Shows a few slices side by side,
% clean above and noisy below, and prints SIGMA estimated from the
% background (NU = 0, where the noise is Rayleigh), mean / sqrt(pi/2),
% against the true one.
%
%   octave-cli --path build/octave examples/rician_volume.m
%   octave-cli --eval "pkg load tessary; rician_volume"   (from examples/)
%
% Writes rician_volume.png beside this script.  tessary_batch comes from
% the path, or else from the installed Octave package, which the script
% loads; phantom in Octave from the image package (loaded here too), in
% MATLAB from the Image Processing Toolbox.  Runs without a display.
1;

if exist('OCTAVE_VERSION', 'builtin')
  if exist('tessary_batch') ~= 3
    pkg load tessary
  end
  pkg load image
end

n = 128;          % each slice n-by-n
slices = 12;
sigma = 20;
png = fullfile(fileparts(mfilename('fullpath')), 'rician_volume.png');

% The stack: slice k is the phantom scaled by 0.4 + 0.6 sin(pi k / 13),
% MRI-like magnitudes, without the small negative values where the
% phantom's ellipses overlap.
slice = phantom(n) * 1000;
slice(slice < 0) = 0;
scale = 0.4 + 0.6 * sin(pi * (1:slices) / (slices + 1));
vol = zeros(n, n, slices);
for k = 1:slices
  vol(:, :, k) = slice * scale(k);
end

rand('state', 20261224);
noisy = tessary_batch(rand(size(vol)), vol, sigma);
if ~isequal(size(noisy), size(vol))
  error('rician_volume: the result is %s, not the volume''s size', mat2str(size(noisy)));
end

% The background: where the clean volume is 0, the noise is
% Rayleigh(sigma), whose mean is sigma * sqrt(pi/2).
background = noisy(vol == 0);
estimate = mean(background) / sqrt(pi / 2);
printf('%dx%dx%d volume, %d scaled phantoms, %d distinct values, sigma = %g\n', ...
       size(noisy, 1), size(noisy, 2), size(noisy, 3), slices, numel(unique(vol)), sigma);
printf('background: %d voxels, sigma estimated %.3f (true %g)\n', numel(background), ...
       estimate, sigma);

warning('off', 'all');
if exist('OCTAVE_VERSION', 'builtin')
  graphics_toolkit('gnuplot');
end
shown = round(linspace(1, slices, 4));
fig = figure('visible', 'off', 'position', [0 0 1600 860]);
font = {'fontsize', 4};
top = max(noisy(:));
for j = 1:numel(shown)
  k = shown(j);
  axes('position', [0.01 + (j - 1) * 0.2475, 0.51, 0.235, 0.40]);
  imagesc(vol(:, :, k), [0 top]);
  colormap(gray);
  axis image;
  set(gca, 'xtick', [], 'ytick', [], font{:});
  title(sprintf('slice %d of %d, clean', k, slices), font{:});
  axes('position', [0.01 + (j - 1) * 0.2475, 0.03, 0.235, 0.40]);
  imagesc(noisy(:, :, k), [0 top]);
  axis image;
  set(gca, 'xtick', [], 'ytick', [], font{:});
  title(sprintf('slice %d, sigma = %g', k, sigma), font{:});
end
print(fig, '-dpngcairo', '-S1600,860', png);
printf('wrote %s\n', png);
