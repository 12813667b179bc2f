#!/usr/bin/env python3
"""Installs the Octave package as a user would, in real Octave, with an empty
HOME of its own: pkg install -local, pkg load, then checks the functions,
their help, each function's own tests (`test tessary`, `test
tessary_batch`), the examples and `pkg list`, and that pkg uninstall takes
the functions away.

  octave_package.py --octave OCTAVE --tarball TGZ --version VERSION
                    --native HOST --cases FILE --help-dir DIR --functions NAME...
                    [--examples DIR]

Each example of DIR runs from a copy in a folder of its own, without a
display, twice: `octave-cli --eval "pkg load tessary; NAME"`, and
`octave-cli --eval NAME`, where it loads the package itself.

The calls of the case file go through the installed tessary and through the
native test host, and must give the same bytes.  tessary_batch, when among
the functions, must give for each (nu, sigma) of the case file and every p
in it the bits the native host gives for tessary(p, nu, sigma).  The help
of each function must be the leading comment of DIR/NAME.m.
"""
import argparse
import os
import sys
import tempfile

import check_rician_noise
import check_sampling
import compare_hosts
from compare_hosts import run

OCTAVE_FLAGS = ["--no-gui", "--norc", "--no-history", "--quiet"]


def octave(octave_cli, script):
    return run([octave_cli, *OCTAVE_FLAGS, "--eval", script], "")


def leading_comment(path):
    """The help text Octave takes from a help file: its first comment block,
    each line without the %."""
    lines = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.startswith("%"):
                break
            lines.append(line[1:].rstrip("\n"))
    return "\n".join(lines)


def batch_cases(calls, native_host):
    """For tessary_batch: each (nu, sigma) of the calls with three inputs and
    one output, with every p of those calls and the native bits of
    tessary(p, nu, sigma), as hex words."""
    three = [c.split()[1:] for c in calls if c.split()[0] == "1" and len(c.split()) == 4]
    ps = list(dict.fromkeys(c[0] for c in three))
    params = list(dict.fromkeys((c[1], c[2]) for c in three))
    grid = [f"1 {p} {nu} {sigma}" for nu, sigma in params for p in ps]
    lines = run([native_host], "\n".join(grid) + "\n")
    bits = [l.split()[2] for l in lines]
    return ps, [(nu, sigma, bits[k * len(ps):(k + 1) * len(ps)])
                for k, (nu, sigma) in enumerate(params)]


def batch_script(ps, cases):
    """Octave statements that call tessary_batch on a 2-row P, the p of the
    cases and the same reversed, and print "ROWSxCOLS BITS..." for each."""
    p = "[" + " ".join(f"hex2num('{x}')" for x in ps) + "]"
    out = [f"p = {p}; P = [p; fliplr(p)];"]
    for nu, sigma, _ in cases:
        out.append(f"Y = tessary_batch(P, hex2num('{nu}'), hex2num('{sigma}'));"
                   "printf('%dx%d%s\\n', rows(Y), columns(Y), sprintf(' %s', cellstr(num2hex(Y(:))){:}));")
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--octave", required=True)
    ap.add_argument("--tarball", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--native", required=True)
    ap.add_argument("--cases", required=True)
    ap.add_argument("--help-dir", required=True)
    ap.add_argument("--functions", nargs="+", required=True)
    ap.add_argument("--examples")
    a = ap.parse_args()
    bad = []

    with tempfile.TemporaryDirectory(prefix="tessary-pkg-") as home:
        # Every Octave below is a user with nothing installed, and whatever
        # pkg writes stays in this folder.
        os.environ.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                          XDG_DATA_HOME=os.path.join(home, ".local", "share"))
        octave(a.octave, f"pkg install -local '{a.tarball}'")

        # Where pkg load finds each function, and what pkg list says.
        where = octave(a.octave, "pkg load tessary\n"
                       + "".join(f"printf('%s\\n', which('{f}'));" for f in a.functions)
                       + "l = pkg('list'); for k = 1:numel(l)\n"
                         "  printf('list %s %s %d %s\\n', l{k}.name, l{k}.version, l{k}.loaded, l{k}.dir);\n"
                         "end")
        listed = [l.split(" ", 4)[1:] for l in where if l.startswith("list tessary ")]
        pkg_dir = os.path.join(home, ".local", "share")
        if (len(listed) != 1 or listed[0][:3] != ["tessary", a.version, "1"]
                or not listed[0][3].startswith(pkg_dir)):
            bad.append(f"pkg list after pkg load: {listed}")
        for f, path in zip(a.functions, where):
            if not (path.startswith(pkg_dir) and path.endswith(f"/{f}.mex")):
                bad.append(f"pkg load gives {f} from {path!r}")

        # The calls, bit for bit against the native host.
        case_lines, calls, native = compare_hosts.read_cases(a.cases, a.native)
        other = compare_hosts.octave_lines(a.octave, "pkg load tessary", "tessary", calls)
        bad += compare_hosts.differences(case_lines, calls, native, other, "octave")
        if "tessary_batch" in a.functions:
            ps, cases = batch_cases(calls, a.native)
            got = octave(a.octave, "pkg load tessary\n" + batch_script(ps, cases))
            for (nu, sigma, bits), line in zip(cases, got):
                want = f"2x{len(ps)} " + " ".join(b for pair in zip(bits, bits[::-1]) for b in pair)
                if line != want:
                    bad.append(f"tessary_batch(P, {nu}, {sigma}): {line}, not {want}")
            if len(got) != len(cases):
                bad.append(f"tessary_batch: {len(got)} lines for {len(cases)} calls")

        # Help and the help files' own tests.
        for f in a.functions:
            want = leading_comment(os.path.join(a.help_dir, f"{f}.m"))
            got = octave(a.octave, f"pkg load tessary\nprintf('%s', evalc('help {f}'))")
            text = "\n".join(got)
            if want.rstrip() not in text:
                bad.append(f"help {f}:\n{text}")
        for f in a.functions:
            ran = octave(a.octave, f"pkg load tessary\n[ok, n] = test('{f}');"
                         "printf('%d %d\\n', ok, n)")
            ok, n = ran[-1].split()
            if n == "0" or ok != n:
                bad.append(f"test {f}: {ok} of {n} passed:\n" + "\n".join(ran))

        # The examples, the package loaded first or by the example itself.
        if a.examples:
            checks = {"rice_sampling": check_sampling.sampling_problems,
                      "rician_noise": check_rician_noise.noise_problems,
                      "rician_volume": check_rician_noise.noise_problems}
            for name, problems in checks.items():
                script = os.path.join(a.examples, name + ".m")
                for code in (f"pkg load tessary; {name}", name):
                    found = problems(*check_rician_noise.run_example(a.octave, script,
                                                                     eval_code=code))
                    bad += [f'octave-cli --eval "{code}": {b}' for b in found]

        # pkg uninstall, in a session that has the package loaded; then a
        # new session.  -local: as root, pkg would take the uninstall as
        # global and rewrite the machine's list of packages instead.
        left = octave(a.octave, "pkg load tessary\npkg uninstall -local tessary\n"
                      + "".join(f"printf('{f} %d\\n', exist('{f}'));" for f in a.functions))
        after = octave(a.octave, "l = pkg('list');\n"
                       "printf('tessary listed %d\\n', sum(cellfun(@(d) strcmp(d.name, 'tessary'), l)));\n"
                       "try\n  pkg load tessary\n  disp('loaded')\ncatch\nend\n"
                       + "".join(f"printf('{f} %d\\n', exist('{f}'));" for f in a.functions))
        gone = [f"{f} 0" for f in a.functions]
        if left != gone or after != ["tessary listed 0"] + gone:
            bad.append("after pkg uninstall: " + " | ".join(left + after))
        if listed and os.path.exists(listed[0][3]):
            bad.append(f"pkg uninstall left {listed[0][3]}")

    for b in bad:
        print(b)
    print(f"package tessary: {len(calls)} calls, functions {' '.join(a.functions)}, "
          f"{len(bad)} problems")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
