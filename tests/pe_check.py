#!/usr/bin/env python3
"""Checks the PE tables of a built module, tessary.dll or tessary_batch.dll:
its one export, its imports from matlab.exe, the DLLs it depends on, the
thread calls it imports from KERNEL32.dll, and its resources.

  pe_check.py --objdump OBJDUMP --windres WINDRES MODULE.dll
"""
import argparse
import os
import re
import subprocess
import sys

# Each module's imports from matlab.exe, exactly.  tessary_batch reads
# its three arrays through mxGetPr, so it needs no mxGetScalar, compares
# their sizes dimension by dimension, and makes Y of every dimension with
# mxCreateNumericArray.
HOST_CALLS = {
    "tessary.dll": {"mexErrMsgTxt", "mxGetPr", "mxGetScalar", "mxCreateDoubleMatrix"},
    "tessary_batch.dll": {"mexErrMsgTxt", "mxGetPr", "mxCreateNumericArray", "mxIsDouble",
                          "mxIsComplex", "mxIsSparse", "mxGetNumberOfDimensions",
                          "mxGetDimensions"},
}
ALLOWED_DLLS = {"matlab.exe", "kernel32.dll", "msvcrt.dll"}
# The calls that start threads, from any DLL.  tessary_batch starts its
# threads with KERNEL32's CreateThread, joins them with WaitForSingleObject,
# counts the processors it may run on with GetProcessAffinityMask (of
# GetCurrentProcess), and those of the machine with GetSystemInfo where
# the mask cannot be read; tessary starts none.
THREAD_STARTS = {"CreateThread", "CreateRemoteThread", "CreateRemoteThreadEx",
                 "_beginthread", "_beginthreadex", "QueueUserWorkItem",
                 "CreateThreadpoolWork", "TrySubmitThreadpoolCallback"}
THREAD_CALLS = {
    "tessary.dll": set(),
    "tessary_batch.dll": {"CreateThread", "WaitForSingleObject", "GetSystemInfo",
                          "GetProcessAffinityMask", "GetCurrentProcess"},
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--objdump", required=True)
    ap.add_argument("--windres", required=True)
    ap.add_argument("dll")
    a = ap.parse_args()
    module = os.path.basename(a.dll)
    dump = subprocess.run([a.objdump, "-p", a.dll], capture_output=True, text=True,
                          check=True).stdout
    bad = []

    # Export directory: the module's own name, and one entry.
    m = re.search(r"^Name\s+\S+\s+(\S+)", dump, re.M)
    if not m or m.group(1) != module:
        bad.append(f"export directory name: {m and m.group(1)}")
    ordinals = re.findall(r"^\s+\[\s*\d+\]\s+\+base\[\s*(\d+)\]", dump, re.M)
    table = dump.split("[Ordinal/Name Pointer] Table", 1)
    names = re.findall(r"^\s+\[\s*\d+\]\s+(\S+)\s*$",
                       table[1].split("\n\n")[0] if len(table) > 1 else "", re.M)
    if ordinals != ["1"] or names != ["mexFunction"]:
        bad.append(f"exports: ordinals {ordinals}, names {names}")

    # Import tables, per DLL.
    imports = {}
    for block in re.split(r"\n\s*DLL Name: ", dump)[1:]:
        name = block.split()[0]
        funcs = re.findall(r"^\s+[0-9a-f]+\s+(?:\d+\s+)?([A-Za-z_]\w*)\s*$",
                           block.split("\n\n")[0], re.M)
        imports[name] = set(funcs)
    if imports.get("matlab.exe") != HOST_CALLS[module]:
        bad.append(f"imports from matlab.exe: {imports.get('matlab.exe')}")
    others = {n.lower() for n in imports} - ALLOWED_DLLS
    if others:
        bad.append(f"depends on other DLLs: {sorted(others)}")
    if not {"kernel32.dll", "msvcrt.dll"} <= {n.lower() for n in imports}:
        bad.append(f"DLLs: {sorted(imports)}")
    kernel32 = set().union(*(f for n, f in imports.items() if n.lower() == "kernel32.dll"))
    starts = set().union(*imports.values()) & THREAD_STARTS
    if starts - THREAD_CALLS[module] or not THREAD_CALLS[module] <= kernel32:
        bad.append(f"thread calls: starts {sorted(starts)}, from KERNEL32.dll "
                   f"{sorted(kernel32 & (THREAD_STARTS | THREAD_CALLS[module]))}")

    # Resources, decompiled: one string table, language 0x0409, two entries.
    rc = subprocess.run([a.windres, "-i", a.dll, "-O", "rc"], capture_output=True,
                        text=True, check=True).stdout
    # windres writes each resource after a comment naming its type and name;
    # a string table's name is its block, 7 for identifiers 96 to 111.
    kinds = re.findall(r"Type: (\S+)\s+Name: (\S+?)\.?\s*\*/", rc)
    body = [l.strip() for l in re.sub(r"/\*.*?\*/", "", rc, flags=re.S).splitlines()
            if l.strip()]
    want = ["LANGUAGE 9, 1", "STRINGTABLE", "BEGIN",
            '100, "MATLAB R11 native"', '101, "not inlined"', "END"]
    if kinds != [("stringtable", "7")] or body != want:
        bad.append("resources:\n" + rc)

    for b in bad:
        print(b)
    print(f"{a.dll}: {len(bad)} problems")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
