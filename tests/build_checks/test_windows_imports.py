#!/usr/bin/env python3
"""The Windows program needs nothing beyond KERNEL32.dll and msvcrt.dll: the
DLLs its import table names.
"""
import os
import sys

# The harness and the expected texts, shared with the other checks.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import checks  # noqa: E402

ALLOWED = {"kernel32.dll", "msvcrt.dll"}


def only_the_system_dlls(objdump, program):
    dump = checks.run([objdump, "-p", program])
    assert dump.returncode == 0, "objdump exit status %d: %s" % (
        dump.returncode, dump.stderr.decode(errors="replace"))
    dlls = {line.split("DLL Name:")[1].strip()
            for line in dump.stdout.decode(errors="replace").splitlines() if "DLL Name:" in line}
    assert dlls, "no DLL found in the import table"
    extra = {dll for dll in dlls if dll.lower() not in ALLOWED}
    assert not extra, "imports %s beyond KERNEL32.dll and msvcrt.dll" % sorted(extra)
    return ", ".join(sorted(dlls))


def main():
    args = checks.arguments(__doc__, positionals=[
        ("OBJDUMP", "an objdump that reads Windows executables (x86_64-w64-mingw32-objdump)"),
        ("PROGRAM", "the Windows program, percentile.exe")])
    checks.run_checks([("only KERNEL32.dll and msvcrt.dll",
                        lambda: only_the_system_dlls(args.objdump, args.program))])


if __name__ == "__main__":
    main()
