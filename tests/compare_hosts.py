#!/usr/bin/env python3
"""Runs the calls of a case file through the native test host and another
host (the Windows module under Wine, or Octave), and checks that both give
the same bytes: the same messages, the same sizes and bit-identical
results.  Also checks each line's "# expect" note against the native
results.  --function names the module (tessary unless given); with
--dirty-truths the Windows host returns its truth values with garbage above
their low byte.  With --thread-counts N..., the other host runs once with
TESSARY_NUM_THREADS unset and once with it set to each N, and must give the
native bytes (TESSARY_NUM_THREADS unset there) every time.

  compare_hosts.py --native HOST --cases FILE [--function NAME] [--dirty-truths]
                   [--thread-counts N...] [--x87-precision 53|64] --wine WINE MATLAB_EXE
  compare_hosts.py --native HOST --cases FILE [--function NAME] [--thread-counts N...]
                   --octave OCTAVE MODULE_DIR
  compare_hosts.py --native HOST --cases FILE --function tessary_batch --scalar TESSARY_HOST

With --scalar (tessary_batch only), every element of each result of the
native host must have the bits the native tessary host (mex_host_cli)
gives for that element's own p, nu and sigma, a scalar argument standing
for every element; --wine and --octave may then be left out.

--random N appends N random calls from a fixed seed (--seed): p uniform in
(0, 1) or log-uniform down to 1e-14, nu in [0, 100], sigma log-uniform in
[0.02, 10]; for tessary_batch each call's P holds 20 such levels.  A
random p lies within a few ulps of a grid sum with a probability of about
1e-13, so these calls must agree bit for bit even where the hosts'
densities differ in their last bits.

--cpus N runs the other host on the first N CPUs of this process's
affinity mask (as taskset would), so that its threads come from a CPU set
of N; the native host runs unrestricted, and the bytes must still agree.

--x87-precision has the Windows host set the x87 precision control before
it loads the module (53 bits as Windows starts a 32-bit process, 64 as the
host's mingw-w64 start-up leaves it).
"""
import argparse
import os
import random
import struct
import subprocess
import sys
import tempfile

MSG_INPUTS = b"Sao necessarias 3 variaves de entrada."
MSG_NOT_REAL_DOUBLE = b"O argumento p deve ser uma matriz real de doubles."
MSG_NU = b"O argumento nu deve ser uma matriz real de doubles."
MSG_SIGMA = b"O argumento sigma deve ser uma matriz real de doubles."
MSG_SIZES = b"Os argumentos devem ter o mesmo tamanho ou ser escalares."
THREADS_VAR = "TESSARY_NUM_THREADS"
MSG_OUTPUTS = {"wine": b"\xc9 necessario 1 variavel de saida.",
               "octave": b"\xc3\x89 necessario 1 variavel de saida."}


def on_cpus(count):
    """A preexec_fn that narrows the child's affinity mask to the first
    count CPUs of ours (None: no change)."""
    if count is None:
        return None
    cpus = sorted(os.sched_getaffinity(0))[:count]
    return lambda: os.sched_setaffinity(0, cpus)


def run(cmd, text, cpus=None, **kw):
    out = subprocess.run(cmd, input=text, capture_output=True, text=True,
                         timeout=600, preexec_fn=on_cpus(cpus), **kw)
    if out.returncode != 0:
        sys.exit(f"{cmd[0]} failed ({out.returncode}):\n{out.stderr}")
    for line in out.stderr.splitlines():  # the Windows host's x87 mode
        if "x87 control word" in line:
            print(line.rstrip("\r"))
    return [line.rstrip("\r") for line in out.stdout.splitlines()]


def as_double(hexbits):
    return struct.unpack("<d", bytes.fromhex(hexbits)[::-1])[0]


def as_other_host(line, message):
    """A native host line, with its output-count message as the other host has it."""
    native = f"error {len(MSG_OUTPUTS['wine'])} {MSG_OUTPUTS['wine'].hex()}"
    return line.replace(native, f"error {len(message)} {message.hex()}")


# How Octave makes an array of each class of the host's array words from
# its real parts, x.
OCTAVE_CLASSES = {
    "double": "{x}", "complex": "complex({x}, ones(size({x})))", "sparse": "sparse({x})",
    "single": "single({x})", "int32": "int32({x})", "uint8": "uint8({x})",
    "char": "char({x})", "logical": "logical({x})", "cell": "num2cell({x})",
    "struct": "struct('p', num2cell({x}))",
}


def octave_input(word):
    """An Octave expression for one input word of the host's call lines."""
    if ":" not in word:
        return f"hex2num('{word}')"
    cls, dims, values = word.split(":")
    dims = "[" + dims.replace("x", " ") + "]"
    if values:
        rows = ";".join(f"'{v}'" for v in values.split(","))
        x = f"reshape(hex2num([{rows}]), {dims})"
    else:
        x = f"zeros({dims})"
    return OCTAVE_CLASSES[cls].format(x=x)


def with_threads(count):
    """The environment with TESSARY_NUM_THREADS set to count, or unset."""
    env = {k: v for k, v in os.environ.items() if k != THREADS_VAR}
    if count is not None:
        env[THREADS_VAR] = count
    return env


def octave_lines(octave, setup, function, calls, env=None, cpus=None):
    """Each call made in Octave after the statements setup (which put the
    function on the path), printed in the host's line format."""
    script = [setup]
    for call in calls:
        nlhs, *args = call.split()
        ins = ", ".join(octave_input(a) for a in args)
        outs = {"0": "", "1": "y = ", "2": "[y, z] = "}[nlhs]
        script.append(
            "try\n"
            f"  {outs}{function}({ins});\n"
            "  if isempty(y), b = '-'; else b = strjoin(cellstr(num2hex(y(:)))', ','); end\n"
            "  d = sprintf('%dx', size(y));\n"
            "  printf('ok %s %s created=1\\n', d(1:end-1), b);\n"
            "catch err\n"
            # Octave puts the function's name before the module's message.
            f"  m = uint8(regexprep(err.message, '^{function}: ', ''));\n"
            "  printf('error %d %s created=0\\n', numel(m), lower(reshape(dec2hex(m, 2)', 1, [])));\n"
            "end")
    # From a file: the calls large enough for threads do not fit on a
    # command line.
    with tempfile.TemporaryDirectory(prefix="compare-hosts-") as d:
        path = os.path.join(d, "calls.m")
        with open(path, "w") as f:
            f.write("\n".join(script) + "\n")
        return run([octave, "--no-gui", "--norc", "--no-history", "--quiet", path], "",
                   env=env, cpus=cpus)


def error_words(message):
    return ["error", str(len(message)), message.hex()]


def check_expectations(case_lines, native, msg_outputs):
    """Each "# expect" note: inputs / outputs / p / nu / sigma (the message
    for the input count, the output count, or a P, NU or SIGMA that is not a
    real double array), sizes (the message for sizes that disagree), nan
    (every element NaN), near V (a 1-by-1 result within 6e-5 of V), size
    DIMS (a result of those dimensions, like 2x3x4)."""
    bad = []
    expects = [l.partition("# expect")[2].split() for l in case_lines]
    for exp, line in zip(expects, native):
        if not exp:
            continue
        word = line.split()
        values = ([as_double(v) for v in word[2].split(",")]
                  if word[0] == "ok" and word[2] != "-" else [])
        if exp[0] == "inputs":
            ok = word[:3] == error_words(MSG_INPUTS)
        elif exp[0] == "outputs":
            ok = word[:3] == error_words(msg_outputs)
        elif exp[0] in ("p", "nu", "sigma", "sizes"):
            want = {"p": MSG_NOT_REAL_DOUBLE, "nu": MSG_NU, "sigma": MSG_SIGMA,
                    "sizes": MSG_SIZES}[exp[0]]
            ok = word[:3] == error_words(want)
        elif exp[0] == "nan":
            ok = word[0] == "ok" and all(v != v for v in values)
        elif exp[0] == "size":
            ok = word[:2] == ["ok", exp[1]]
        else:
            ok = word[:2] == ["ok", "1x1"] and abs(values[0] - float(exp[1])) < 6e-5
        if not ok:
            bad.append(f"expected {' '.join(exp)}: {line}")
    return bad


def random_lines(n, seed, function):
    """n random call lines (decimal, full precision)."""
    rng = random.Random(seed)

    def level():
        return rng.random() if rng.random() < 0.5 else 10.0 ** rng.uniform(-14, 0)

    lines = []
    for _ in range(n):
        nu = rng.uniform(0, 100) * rng.choice((1, -1))
        sigma = 0.02 * 500.0 ** rng.random()
        if function == "tessary_batch":
            p = "double:1x20:" + ",".join(repr(level()) for _ in range(20))
        else:
            p = repr(level())
        lines.append(f"1 {p} {nu!r} {sigma!r}\n")
    return lines


def read_cases(path, native_host, extra=()):
    """The call lines of a case file (and extra lines), their hex form, and
    the native host's line for each (TESSARY_NUM_THREADS unset)."""
    with open(path) as f:
        case_lines = [l for l in f if l.split("#")[0].strip()]
    case_lines += list(extra)
    calls = run([native_host, "encode"], "".join(case_lines))
    native = run([native_host], "\n".join(calls) + "\n", env=with_threads(None))
    return case_lines, calls, native


def element_calls(call):
    """The tessary calls, one per element, of a tessary_batch call line in
    hex form with one output and three double inputs (a scalar or an array
    of one element standing for every element); None for any other line."""
    nlhs, *args = call.split()
    if nlhs != "1" or len(args) != 3:
        return None
    values = []
    for a in args:
        if ":" not in a:
            values.append([a])
            continue
        cls, _, v = a.split(":")
        if cls != "double":
            return None
        values.append(v.split(",") if v else [])
    n = 0 if any(len(v) == 0 for v in values) else max(len(v) for v in values)
    if any(len(v) not in (1, n) for v in values):
        return None
    return [f"1 {' '.join(v[0] if len(v) == 1 else v[k] for v in values)}" for k in range(n)]


def scalar_differences(calls, native, scalar_host):
    """Where an element of a native tessary_batch result is not the native
    tessary of its own arguments, bit for bit."""
    bad = []
    checked = []
    for call, line in zip(calls, native):
        word = line.split()
        elements = element_calls(call)
        if word[0] == "ok" and elements is not None:
            got = word[2].split(",") if word[2] != "-" else []
            if len(got) != len(elements):
                bad.append(f"call {call[:80]}...: {len(got)} elements for {len(elements)}")
            else:
                checked.append((call, elements, got))
    singles = [e for _, elements, _ in checked for e in elements]
    answers = iter(run([scalar_host], "\n".join(singles) + "\n")) if singles else iter(())
    for call, elements, got in checked:
        for k, (e, g) in enumerate(zip(elements, got)):
            want = next(answers).split()
            if want[:1] != ["ok"] or want[2] != g:
                bad.append(f"call {call[:80]}...: element {k} {g}, tessary {' '.join(want[:3])}")
    return bad


def differences(case_lines, calls, native, other, kind):
    """Where the other host's lines differ from the native host's, and where
    the native lines miss their "# expect" note."""
    msg = MSG_OUTPUTS[kind]
    native = [as_other_host(l, msg) for l in native]
    # Octave creates no array of ours; compare the rest of each line.
    strip = (lambda l: l.rsplit(" created=", 1)[0]) if kind == "octave" else (lambda l: l)
    want = [strip(l) for l in native]
    got = [strip(l) for l in other]

    bad = check_expectations(case_lines, native, msg)
    if len(got) != len(want):
        bad.append(f"{kind} gave {len(got)} lines for {len(want)} calls")
    for call, w, g in zip(calls, want, got):
        if w != g:
            bad.append(f"call {call}: native {w!r}, {kind} {g!r}")
    return bad


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--native", required=True)
    ap.add_argument("--cases", required=True)
    ap.add_argument("--function", default="tessary")
    ap.add_argument("--dirty-truths", action="store_true")
    ap.add_argument("--thread-counts", nargs="+", default=[])
    ap.add_argument("--x87-precision", choices=["53", "64"])
    ap.add_argument("--random", type=int, default=0)
    ap.add_argument("--seed", type=int, default=16)
    ap.add_argument("--wine", nargs=2, metavar=("WINE", "MATLAB_EXE"))
    ap.add_argument("--octave", nargs=2, metavar=("OCTAVE", "MODULE_DIR"))
    ap.add_argument("--scalar")
    ap.add_argument("--cpus", type=int)
    a = ap.parse_args()
    if not (a.wine or a.octave or a.scalar):
        ap.error("give --wine, --octave or --scalar")

    extra = random_lines(a.random, a.seed, a.function) if a.random else []
    case_lines, calls, native = read_cases(a.cases, a.native, extra)
    bad = []
    if a.scalar:
        bad += scalar_differences(calls, native, a.scalar)
        if not (a.wine or a.octave):
            bad += check_expectations(case_lines, native, MSG_OUTPUTS["wine"])
    for count in [None, *a.thread_counts] if (a.wine or a.octave) else []:
        env = with_threads(count)
        if a.wine:
            wine, exe = a.wine
            kind = "wine"
            dirty = ["--dirty-truths"] if a.dirty_truths else []
            if a.x87_precision:
                dirty.append(f"--x87-precision={a.x87_precision}")
            dll = os.path.join(os.path.dirname(exe), a.function + ".dll")
            other = run([wine, exe, *dirty, dll],
                        "\n".join(calls) + "\n", cwd=os.path.dirname(exe), env=env,
                        cpus=a.cpus)
        else:
            kind = "octave"
            other = octave_lines(a.octave[0], f"addpath('{a.octave[1]}');", a.function, calls,
                                 env, a.cpus)
        label = f"{THREADS_VAR}={count}: " if count is not None else ""
        bad += [label + b for b in differences(case_lines, calls, native, other, kind)]
    for b in bad:
        print(b)
    runs = 1 + len(a.thread_counts) if (a.wine or a.octave) else 0
    scalar = ", each element against tessary" if a.scalar else ""
    mode = f" (x87 precision {a.x87_precision} bits)" if a.wine and a.x87_precision else ""
    mode += f" (on {a.cpus} CPUs)" if a.cpus else ""
    randoms = f", {a.random} of them random" if a.random else ""
    print(f"{len(calls)} calls compared{mode}{randoms}{scalar} in {runs} "
          f"other-host run{'' if runs == 1 else 's'}, "
          f"{len(bad)} differences")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
