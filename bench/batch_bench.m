% batch_bench.m - times n Rice(2, 1) draws in Octave, one session:
% tessary_batch(rand(n, 1), 2, 1), the inverse transform through the module,
% against sqrt((2 + randn(n, 1)).^2 + randn(n, 1).^2), the two-normal
% construction, and prints both and their ratio per draw.  Each is run
% REPEATS times and its fastest run kept.
%
%   octave-cli --path build/octave bench/batch_bench.m [N [REPEATS]]
%
% N draws per run (1e6), REPEATS runs of each (3); tessary_batch must be on
% the path.  A benchmark, not a test: it asserts nothing.
1;

function t = fastest(f, repeats)
  t = Inf;
  for r = 1:repeats
    tic;
    y = f();  % one output: tessary_batch gives exactly one
    t = min(t, toc);
  end
end

args = argv();
n = 1e6;
repeats = 3;
if numel(args) >= 1, n = str2double(args{1}); end
if numel(args) >= 2, repeats = str2double(args{2}); end

rand('state', 1);
randn('state', 1);
% Each timed run draws its own uniforms or normals, as a sampler would.
t_batch = fastest(@() tessary_batch(rand(n, 1), 2, 1), repeats);
t_normals = fastest(@() sqrt((2 + randn(n, 1)).^2 + randn(n, 1).^2), repeats);

printf('%d draws of Rice(2, 1), fastest of %d runs each:\n', n, repeats);
printf('  tessary_batch(rand(n, 1), 2, 1)               %10.4f s  %9.4f us/draw\n', ...
       t_batch, 1e6 * t_batch / n);
printf('  sqrt((2 + randn(n, 1)).^2 + randn(n, 1).^2)   %10.4f s  %9.4f us/draw\n', ...
       t_normals, 1e6 * t_normals / n);
printf('  ratio tessary_batch / two normals             %10.1f\n', t_batch / t_normals);
