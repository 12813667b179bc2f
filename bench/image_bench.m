% image_bench.m - times Rician noise on a 256x256 Shepp-Logan phantom
% (phantom(256) * 1000, negatives set to 0), sigma = 20, in one Octave
% session:
%   - tessary_batch(rand(size(img)), img, sigma) on the phantom (6 distinct
%     values: 6 walks) against the two-normal construction
%     sqrt((img + sigma*randn(size(img))).^2 + (sigma*randn(size(img))).^2);
%   - the same on the phantom smoothed by imfilter with a Gaussian of width
%     1.5 (nearly every pixel its own nu), on every hardware thread and
%     with TESSARY_NUM_THREADS=1;
%   - a 256x256x64 volume of the smoothed phantom under a slow bias along
%     its third axis (every slice its own values), on every hardware
%     thread, against the two-normal construction on it;
%   - the smoothed phantom under a slow bias across its columns (nearly
%     every pixel its own nu), with TESSARY_NUM_THREADS=1.
% Prints the fastest of REPEATS runs of each (one run for the smoothed
% phantom on one thread) and the ratios.
%
%   octave-cli --path build/octave bench/image_bench.m [REPEATS]
%
% REPEATS runs of each (5); tessary_batch must be on the path, and the
% image package installed.  A benchmark, not a test: it asserts nothing.
1;
pkg load image

function t = fastest(f, repeats)
  t = Inf;
  for r = 1:repeats
    tic;
    y = f();
    t = min(t, toc);
  end
end

args = argv();
repeats = 5;
if numel(args) >= 1, repeats = str2double(args{1}); end

img = phantom(256) * 1000;
img(img < 0) = 0;
sigma = 20;
smooth = imfilter(img, fspecial('gaussian', 9, 1.5), 'replicate');
smooth(smooth < 0) = 0;

rand('state', 1);
randn('state', 1);
old = getenv('TESSARY_NUM_THREADS');
unsetenv('TESSARY_NUM_THREADS');
t_normals = fastest(@() sqrt((img + sigma * randn(size(img))).^2 + ...
                             (sigma * randn(size(img))).^2), repeats);
t_phantom = fastest(@() tessary_batch(rand(size(img)), img, sigma), repeats);
t_smooth = fastest(@() tessary_batch(rand(size(smooth)), smooth, sigma), max(1, ceil(repeats / 2)));
vol = smooth .* reshape(1 + 0.1 * linspace(-1, 1, 64), 1, 1, 64);
t_vol_normals = fastest(@() sqrt((vol + sigma * randn(size(vol))).^2 + ...
                                 (sigma * randn(size(vol))).^2), max(1, ceil(repeats / 2)));
t_vol = fastest(@() tessary_batch(rand(size(vol)), vol, sigma), max(1, ceil(repeats / 2)));
setenv('TESSARY_NUM_THREADS', '1');
t_phantom_1 = fastest(@() tessary_batch(rand(size(img)), img, sigma), repeats);
t_smooth_1 = fastest(@() tessary_batch(rand(size(smooth)), smooth, sigma), 1);
biased = smooth .* (1 + 0.1 * linspace(-1, 1, 256));
t_biased_1 = fastest(@() tessary_batch(rand(size(biased)), biased, sigma), 1);
if isempty(old)
  unsetenv('TESSARY_NUM_THREADS');
else
  setenv('TESSARY_NUM_THREADS', old);
end

printf('256x256 phantom, sigma = %g, fastest of %d runs (%d hardware threads):\n', ...
       sigma, repeats, nproc());
printf('  two normals                                       %9.4f s\n', t_normals);
printf('  tessary_batch, phantom (%d values), all threads   %9.4f s  %6.2f x two normals\n', ...
       numel(unique(img)), t_phantom, t_phantom / t_normals);
printf('  tessary_batch, phantom, TESSARY_NUM_THREADS=1     %9.4f s  %6.2f x two normals\n', ...
       t_phantom_1, t_phantom_1 / t_normals);
printf('  tessary_batch, smoothed (%d values), all threads %9.4f s\n', ...
       numel(unique(smooth)), t_smooth);
printf('  tessary_batch, smoothed, TESSARY_NUM_THREADS=1    %9.4f s  %6.2f x all threads, %6.2f x two normals\n', ...
       t_smooth_1, t_smooth_1 / t_smooth, t_smooth_1 / t_normals);
printf('256x256x64 smoothed volume (%d values):\n', numel(unique(vol)));
printf('  two normals                                       %9.4f s\n', t_vol_normals);
printf('  tessary_batch, all threads                        %9.4f s  %6.2f x two normals\n', ...
       t_vol, t_vol / t_vol_normals);
printf('256x256 smoothed phantom under a bias (%d values):\n', numel(unique(biased)));
printf('  tessary_batch, TESSARY_NUM_THREADS=1              %9.4f s  %6.2f x two normals\n', ...
       t_biased_1, t_biased_1 / t_normals);
