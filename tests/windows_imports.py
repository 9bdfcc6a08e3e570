#!/usr/bin/env python3
"""The Windows program needs nothing beyond KERNEL32.dll and msvcrt.dll: the
DLLs its import table names.

usage: windows_imports.py OBJDUMP PROGRAM
"""
import subprocess
import sys

from checks import run_checks

ALLOWED = {"kernel32.dll", "msvcrt.dll"}


def only_the_system_dlls(objdump, program):
    dump = subprocess.run([objdump, "-p", program], capture_output=True, text=True, timeout=60)
    assert dump.returncode == 0, "objdump failed: %s" % dump.stderr
    dlls = {line.split("DLL Name:")[1].strip() for line in dump.stdout.splitlines()
            if "DLL Name:" in line}
    assert dlls, "no DLL found in the import table"
    extra = {dll for dll in dlls if dll.lower() not in ALLOWED}
    assert not extra, "imports %s beyond KERNEL32.dll and msvcrt.dll" % sorted(extra)
    return ", ".join(sorted(dlls))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    objdump, program = sys.argv[1:]
    run_checks([("only KERNEL32.dll and msvcrt.dll", lambda: only_the_system_dlls(objdump, program))])


if __name__ == "__main__":
    main()
