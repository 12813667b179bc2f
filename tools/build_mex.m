function build_mex(out)
% BUILD_MEX  Builds tessary and tessary_batch with this MATLAB's or Octave's own mex.
%   BUILD_MEX builds both MEX modules from the source tree this file sits
%   in, into build/mex below the tree's root; BUILD_MEX(OUT) builds them
%   into the folder OUT (made when missing).  From the tree's root:
%
%      addpath tools; build_mex          % MATLAB or Octave
%      octave-cli --eval "addpath('tools'); build_mex"
%
%   The core's sources are every .cpp file below rice/, found by a
%   recursive listing, so the list never goes stale; its headers are
%   included by their path below rice/, the folder that holds rice.h.
%   Each module is one gateway, mex/NAME.cpp, compiled with all of them.
%   The help files mex/NAME.m are copied beside the modules, and the line
%   that puts them on the path is printed.
%
%   The flags keep the results the same, bit for bit, as every other build
%   (cmake/TessaryFlags.cmake): C++17, no contraction of multiply-adds and
%   no fast-math (-ffp-contract=off -fno-fast-math with GCC or Clang,
%   /fp:precise with Microsoft's compiler), and on 32-bit x86 SSE2 rather
%   than x87 arithmetic (-msse2 -mfpmath=sse, /arch:SSE2).  Octave's
%   messages are UTF-8, as are MATLAB's outside Windows; MATLAB on Windows
%   gets the Windows-1252 ones of the R11 DLL.

root = fileparts(fileparts(mfilename('fullpath')));
if nargin < 1
  out = fullfile(root, 'build', 'mex');
end
if ~exist(out, 'dir')
  mkdir(out);
end
out = absolute(out);

rice = fullfile(root, 'rice');
core = sources_below(rice);
if isempty(core) || ~exist(fullfile(rice, 'rice.h'), 'file')
  error('build_mex: no core sources below %s', rice);
end

octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if octave
  flags = {'-std=c++17', '-fno-fast-math', '-ffp-contract=off', '-DTESSARY_UTF8_MESSAGES'};
  if ~isempty(regexp(computer(), '^i[3-6]86', 'once'))
    flags = [flags, {'-msse2', '-mfpmath=sse'}];
  end
else
  flags = matlab_flags();
end

for name = {'tessary', 'tessary_batch'}
  gateway = fullfile(root, 'mex', [name{1} '.cpp']);
  fprintf('build_mex: %s from %s and %d core sources\n', name{1}, gateway, numel(core));
  if octave
    target = {'-o', fullfile(out, [name{1} '.' mexext()])};
  else
    target = {'-outdir', out, '-output', name{1}};
  end
  mex(flags{:}, ['-I' rice], target{:}, gateway, core{:});
  copyfile(fullfile(root, 'mex', [name{1} '.m']), out);
end
fprintf('addpath(''%s'')\n', out);
end

function files = sources_below(folder)
% Every .cpp file below folder, in sorted order at each level.
files = {};
entries = dir(folder);
[~, order] = sort({entries.name});
for e = entries(order)'
  path = fullfile(folder, e.name);
  if e.isdir
    if ~any(strcmp(e.name, {'.', '..'}))
      files = [files, sources_below(path)];
    end
  elseif numel(e.name) > 4 && strcmp(e.name(end-3:end), '.cpp')
    files{end+1} = path;
  end
end
end

function path = absolute(path)
% path from the root of the file system.
if isempty(regexp(path, '^([A-Za-z]:)?[\\/]', 'once'))
  path = fullfile(pwd(), path);
end
end

function flags = matlab_flags()
% MATLAB's mex takes compiler flags as a variable of its own: COMPFLAGS
% for Microsoft's compiler, CXXFLAGS for the others.
cc = mex.getCompilerConfigurations('C++', 'Selected');
if isempty(cc)
  error('build_mex: no C++ compiler is set up for mex (mex -setup C++)');
end
win32 = strcmp(computer('arch'), 'win32');
if ~isempty(strfind(lower(cc(1).ShortName), 'msvc'))
  extra = '/std:c++17 /fp:precise';
  if win32
    extra = [extra ' /arch:SSE2'];
  end
  flags = {['COMPFLAGS=$COMPFLAGS ' extra]};
else
  extra = '-std=c++17 -fno-fast-math -ffp-contract=off';
  if win32 || strcmp(computer('arch'), 'glnx86')
    extra = [extra ' -msse2 -mfpmath=sse'];
  end
  flags = {['CXXFLAGS=$CXXFLAGS ' extra]};
end
if ~ispc()
  flags{end+1} = '-DTESSARY_UTF8_MESSAGES';
end
end
