#!/usr/bin/env python3
"""Runs the calls of a case file through the native test host and another
host (the Windows module under Wine, or Octave), and checks that both give
the same bytes: the same messages and bit-identical results.  Also checks
each line's "# expect" note against the native results.

  compare_hosts.py --native HOST --cases FILE --wine WINE MATLAB_EXE
  compare_hosts.py --native HOST --cases FILE --octave OCTAVE MODULE_DIR
"""
import argparse
import os
import struct
import subprocess
import sys

MSG_INPUTS = b"Sao necessarias 3 variaves de entrada."
MSG_OUTPUTS = {"wine": b"\xc9 necessario 1 variavel de saida.",
               "octave": b"\xc3\x89 necessario 1 variavel de saida."}


def run(cmd, text, **kw):
    out = subprocess.run(cmd, input=text, capture_output=True, text=True,
                         timeout=600, **kw)
    if out.returncode != 0:
        sys.exit(f"{cmd[0]} failed ({out.returncode}):\n{out.stderr}")
    return [line.rstrip("\r") for line in out.stdout.splitlines()]


def as_double(hexbits):
    return struct.unpack("<d", bytes.fromhex(hexbits)[::-1])[0]


def as_other_host(line, message):
    """A native host line, with its output-count message as the other host has it."""
    native = f"error {len(MSG_OUTPUTS['wine'])} {MSG_OUTPUTS['wine'].hex()}"
    return line.replace(native, f"error {len(message)} {message.hex()}")


def octave_lines(octave, setup, calls):
    """Each call made in Octave after the statements setup (which put
    tessary on the path), printed in the host's line format."""
    script = [setup]
    for call in calls:
        nlhs, *args = call.split()
        ins = ", ".join(f"hex2num('{a}')" for a in args)
        outs = {"0": "", "1": "y = ", "2": "[y, z] = "}[nlhs]
        script.append(
            "try\n"
            f"  {outs}tessary({ins});\n"
            "  printf('ok %dx%d %s created=1\\n', rows(y), columns(y), num2hex(y));\n"
            "catch err\n"
            # Octave puts the function's name before the module's message.
            "  m = uint8(regexprep(err.message, '^tessary: ', ''));\n"
            "  printf('error %d %s created=0\\n', numel(m), lower(reshape(dec2hex(m, 2)', 1, [])));\n"
            "end")
    return run([octave, "--no-gui", "--norc", "--no-history", "--quiet", "--eval",
                "\n".join(script)], "")


def check_expectations(case_lines, native, msg_outputs):
    bad = []
    expects = [l.partition("# expect")[2].split() for l in case_lines]
    for exp, line in zip(expects, native):
        if not exp:
            continue
        word = line.split()
        if exp[0] == "inputs":
            ok = word[:3] == ["error", "38", MSG_INPUTS.hex()]
        elif exp[0] == "outputs":
            ok = word[:3] == ["error", str(len(msg_outputs)), msg_outputs.hex()]
        elif exp[0] == "nan":
            ok = word[0] == "ok" and as_double(word[2]) != as_double(word[2])
        else:
            ok = word[:2] == ["ok", "1x1"] and abs(as_double(word[2]) - float(exp[1])) < 6e-5
        if not ok:
            bad.append(f"expected {' '.join(exp)}: {line}")
    return bad


def read_cases(path, native_host):
    """The call lines of a case file, their hex form, and the native host's
    line for each."""
    with open(path) as f:
        case_lines = [l for l in f if l.split("#")[0].strip()]
    calls = run([native_host, "encode"], "".join(case_lines))
    native = run([native_host], "\n".join(calls) + "\n")
    return case_lines, calls, native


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
    ap.add_argument("--wine", nargs=2, metavar=("WINE", "MATLAB_EXE"))
    ap.add_argument("--octave", nargs=2, metavar=("OCTAVE", "MODULE_DIR"))
    a = ap.parse_args()

    case_lines, calls, native = read_cases(a.cases, a.native)
    if a.wine:
        wine, exe = a.wine
        kind = "wine"
        other = run([wine, exe, os.path.join(os.path.dirname(exe), "tessary.dll")],
                    "\n".join(calls) + "\n", cwd=os.path.dirname(exe))
    else:
        kind = "octave"
        other = octave_lines(a.octave[0], f"addpath('{a.octave[1]}');", calls)
    bad = differences(case_lines, calls, native, other, kind)
    for b in bad:
        print(b)
    print(f"{len(calls)} calls compared, {len(bad)} differences")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
