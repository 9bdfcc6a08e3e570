"""The Windows program needs nothing beyond KERNEL32.dll and msvcrt.dll: the
DLLs its import table names.

    python3 -m pytest tests/build_checks/test_windows_imports.py \\
        --objdump x86_64-w64-mingw32-objdump --program build/windows/percentile.exe
"""
import processes

ALLOWED = {"kernel32.dll", "msvcrt.dll"}


def test_only_the_system_dlls(objdump, program_file):
    dump = processes.run([objdump, "-p", program_file])
    assert dump.returncode == 0, "objdump exit status %d: %s" % (
        dump.returncode, dump.stderr.decode(errors="replace"))
    dlls = {line.split("DLL Name:")[1].strip()
            for line in dump.stdout.decode(errors="replace").splitlines() if "DLL Name:" in line}
    assert dlls, "no DLL found in the import table"
    extra = {dll for dll in dlls if dll.lower() not in ALLOWED}
    assert not extra, "imports %s beyond KERNEL32.dll and msvcrt.dll (all: %s)" % (
        sorted(extra), sorted(dlls))
