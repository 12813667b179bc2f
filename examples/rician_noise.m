% rician_noise.m - adds Rician noise to an MRI-like image with one
% tessary_batch call: each pixel's noise-free value is its own NU, with one
% SIGMA, so the noisy pixel is a draw of Rice(img, sigma), the magnitude of
% a complex signal with Gaussian noise of SIGMA in each part.  Shows the
% clean and the noisy image side by side and the histogram of the
% background (NU = 0, where the noise is Rayleigh) over the Rayleigh
% density, and prints SIGMA estimated from the background's mean,
% mean / sqrt(pi/2), against the true one.
%
%   octave-cli --path build/octave examples/rician_noise.m
%   octave-cli --eval "pkg load tessary; rician_noise"   (from examples/)
%
% Writes rician_noise.png beside this script.  tessary_batch comes from the
% path, or else from the installed Octave package, which the script loads;
% phantom in Octave from the image package (loaded here too), in MATLAB
% from the Image Processing Toolbox.  Runs without a display.
1;

if exist('OCTAVE_VERSION', 'builtin')
  if exist('tessary_batch') ~= 3
    pkg load tessary
  end
  pkg load image
end

n = 256;
png = fullfile(fileparts(mfilename('fullpath')), 'rician_noise.png');

% The Shepp-Logan phantom, scaled to MRI-like magnitudes, without the small
% negative values where its ellipses overlap.
img = phantom(n) * 1000;
img(img < 0) = 0;
sigma = 20;

rand('state', 20261223);
noisy = tessary_batch(rand(size(img)), img, sigma);

% The background: where the clean image is 0, the noise is Rayleigh(sigma),
% whose mean is sigma * sqrt(pi/2).
background = noisy(img == 0);
estimate = mean(background) / sqrt(pi / 2);
printf('%dx%d phantom, %d distinct values, sigma = %g\n', n, n, numel(unique(img)), sigma);
printf('background: %d pixels, sigma estimated %.3f (true %g)\n', numel(background), ...
       estimate, sigma);

warning('off', 'all');
if exist('OCTAVE_VERSION', 'builtin')
  graphics_toolkit('gnuplot');
end
fig = figure('visible', 'off', 'position', [0 0 1500 560]);
% Text sizes for a picture this wide.
font = {'fontsize', 5};
top = max(noisy(:));
axes('position', [0.02, 0.1, 0.27, 0.76]);
imagesc(img, [0 top]);
colormap(gray);
axis image;
set(gca, 'xtick', [], 'ytick', [], font{:});
title('clean phantom', font{:});
axes('position', [0.31, 0.1, 0.27, 0.76]);
imagesc(noisy, [0 top]);
axis image;
set(gca, 'xtick', [], 'ytick', [], font{:});
title(sprintf('with Rician noise, sigma = %g', sigma), font{:});

axes('position', [0.665, 0.16, 0.30, 0.68]);
% The draws are grid points 0.01 apart: bins of whole grid steps, with
% edges between grid points.
width = 2;
edges = 0.005:width:(6 * sigma);
counts = histc(background, edges);
bar(edges + width / 2, counts / (numel(background) * width), 1, 'facecolor', [0.7 0.8 1]);
hold on;
x = linspace(0, 6 * sigma, 400);
plot(x, x / sigma^2 .* exp(-x.^2 / (2 * sigma^2)), 'r', 'linewidth', 2);
hold off;
xlim([0 6 * sigma]);
set(gca, font{:});
title('background (nu = 0), Rayleigh in red', font{:});
xlabel(sprintf('sigma from the mean %.2f (true %g)', estimate, sigma), font{:});
ylabel('density', font{:});
print(fig, '-dpngcairo', '-S1500,560', png);
printf('wrote %s\n', png);
