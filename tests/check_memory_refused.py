#!/usr/bin/env python3
"""Runs tessary_batch in Octave under an address-space limit (ulimit -v)
that holds the call's result but not also the copy Octave makes of it when
the call returns, and checks that the call is refused with the module's
own message ("Memoria insuficiente.") instead of failing in Octave's words
after the work; and that, under the same limit, a call a quarter the size
still gives tessary's bits.

  check_memory_refused.py OCTAVE MODULE_DIR [N]

N levels (4e6, 32 MB of results) with scalar NU and SIGMA, one thread.  A
first Octave, without a limit, measures its own address space with P made
and the module loaded (VmSize); the second runs with that plus 1.5 times
the result's size as its limit: room for Y, none for Y and the copy.
"""
import os
import re
import resource
import subprocess
import sys

octave, module_dir = sys.argv[1:3]
n = int(float(sys.argv[3])) if len(sys.argv) > 3 else 4_000_000
result_kb = n * 8 // 1024

# The same set-up in both runs: the module loaded by a small call, P made.
setup = f"""
addpath('{module_dir}');
y = tessary_batch(0.5, 1, 1);
rand('state', 7);
p = rand({n}, 1);
s = fileread('/proc/self/status');
printf('vmsize %s\\n', regexp(s, 'VmSize:\\s*(\\d+)', 'tokens'){{1}}{{1}});
"""
calls = """
try
  y = tessary_batch(p, 2, 1);
  printf('big ok\\n');
catch err
  printf('big error %s\\n', err.message);
end
q = p(1:4:end);
y = tessary_batch(q, 2, 1);
k = 1:997:numel(q);
want = arrayfun(@(u) tessary(u, 2, 1), q(k));
printf('small %d %d\\n', numel(y), isequal(num2hex(y(k)), num2hex(want)));
"""
env = dict(os.environ, TESSARY_NUM_THREADS="1")
flags = ["--no-gui", "--norc", "--no-history", "--quiet", "--eval"]


def run(script, limit_kb=None):
    def limit():
        if limit_kb is not None:
            resource.setrlimit(resource.RLIMIT_AS, (limit_kb * 1024, limit_kb * 1024))
    out = subprocess.run([octave, *flags, script], capture_output=True, text=True, env=env,
                         timeout=300, preexec_fn=limit)
    print(out.stdout, out.stderr)
    return out


first = run(setup)
base = re.search(r"vmsize (\d+)", first.stdout)
if first.returncode != 0 or not base:
    sys.exit("the measuring run failed")
base_kb = int(base.group(1))
limit_kb = base_kb + result_kb * 3 // 2
print(f"address space {base_kb} kB with P made; result {result_kb} kB; limit {limit_kb} kB")

second = run(setup + calls, limit_kb)
bad = []
again = re.search(r"vmsize (\d+)", second.stdout)
if not again or abs(int(again.group(1)) - base_kb) > result_kb // 4:
    bad.append(f"the limited run's address space before the call is not {base_kb} kB "
               f"to within {result_kb // 4} kB: {again and again.group(1)}")
if "big error tessary_batch: Memoria insuficiente.\n" not in second.stdout:
    bad.append("the call that cannot be handed back was not refused with "
               "'tessary_batch: Memoria insuficiente.'")
if f"small {(n + 3) // 4} 1\n" not in second.stdout:
    bad.append("the call a quarter the size did not give tessary's bits under the limit")
if second.returncode != 0:
    bad.append(f"octave exited with {second.returncode}")
print("\n".join(bad) or "memory refused early: all checks passed")
sys.exit(1 if bad else 0)
