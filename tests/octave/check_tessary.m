% Checks tessary.mex in Octave: the main call's result and type, the
% message for a call with no output, NaN where there is no answer, and the
% help text.  Run as: octave-cli check_tessary.m MODULE_DIR
1;
args = argv();
addpath(args{1});

y = tessary(0.5, 1, 1);
assert(isa(y, 'double') && isreal(y) && isequal(size(y), [1 1]));
assert(abs(y - 1.48) < 6e-5, 'tessary(0.5, 1, 1) = %.17g', y);

assert(isnan(tessary(NaN, 1, 1)));
assert(isnan(tessary(1, 1, 1)));

outputs_msg = ['tessary: ' char([195 137]) ' necessario 1 variavel de saida.'];
inputs_msg = 'tessary: Sao necessarias 3 variaves de entrada.';
try
  tessary(0.5, 1, 1);
  error('check:none', 'no error without an output');
catch err
  assert(strcmp(err.message, outputs_msg), 'message: %s', err.message);
end
try
  y = tessary(0.5, 1);
  error('check:none', 'no error with two inputs');
catch err
  assert(strcmp(err.message, inputs_msg), 'message: %s', err.message);
end

h = evalc('help tessary');
assert(! isempty(strfind(h, 'Quantile of the Rice distribution')), 'help: %s', h);
assert(! isempty(strfind(h, 'tessary(rand, 2, 1)')), 'help: %s', h);
printf('tessary.mex: all checks passed\n');
