#!/usr/bin/env python3
"""What the build promises of the Linux program, read from the program
itself with readelf: the C++ runtime and libgcc linked in (no
libstdc++.so or libgcc_s.so needed) when PERCENTILE_STATIC_RUNTIME is ON,
and the hardened link: a position-independent executable, relocations bound
at start (BIND_NOW) and made read-only then (RELRO), a stack that is not
executable.
"""
import os
import re
import sys

# The harness and the expected texts, shared with the other checks.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import checks  # noqa: E402


def readelf(tool, program, option):
    result = checks.run([tool, "-W", option, program])
    assert result.returncode == 0, "%s %s: exit status %d: %s" % (
        tool, option, result.returncode, result.stderr.decode(errors="replace"))
    return result.stdout.decode(errors="replace")


def needed(tool, program):
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]",
                      readelf(tool, program, "--dynamic"))


def runtime_linked_in(tool, program):
    libraries = needed(tool, program)
    assert libraries, "no NEEDED entry found: not a dynamically linked program?"
    shared_runtime = [name for name in libraries if name.startswith(("libstdc++.so", "libgcc_s.so"))]
    assert not shared_runtime, "needs %s: the C++ runtime is not linked in (NEEDED: %s)" % (
        ", ".join(shared_runtime), ", ".join(libraries))
    return "NEEDED: " + ", ".join(libraries)


def bound_at_start(tool, program):
    dynamic = readelf(tool, program, "--dynamic")
    flags = re.findall(r"\((?:FLAGS|FLAGS_1)\)\s+(?:Flags: )?(.*)", dynamic)
    assert any("BIND_NOW" in line.split() or "NOW" in line.split() for line in flags), \
        "no BIND_NOW in FLAGS nor NOW in FLAGS_1 (linked without -z now): %s" % flags
    return "; ".join(flags)


def program_headers(tool, program):
    return readelf(tool, program, "--program-headers")


def read_only_after_relocation(tool, program):
    assert re.search(r"^\s*GNU_RELRO\s", program_headers(tool, program), re.MULTILINE), \
        "no GNU_RELRO program header (linked without -z relro)"


def position_independent(tool, program):
    kind = re.search(r"^Elf file type is (\S+)", program_headers(tool, program), re.MULTILINE)
    assert kind, "readelf names no ELF file type"
    assert kind.group(1) == "DYN", "ELF file type %s, not DYN: not position-independent" % (
        kind.group(1))


def stack_not_executable(tool, program):
    # Type, offset, virtual and physical address, file and memory size, the
    # flags (R, W, E, apart or together), the alignment.
    stack = [line.split() for line in program_headers(tool, program).splitlines()
             if line.split()[:1] == ["GNU_STACK"]]
    assert stack, "no GNU_STACK program header: the stack would be executable"
    flags = "".join(stack[0][6:-1])
    assert "E" not in flags, "GNU_STACK flags %s: an executable stack" % flags
    return "GNU_STACK " + flags


def main():
    def options(parser):
        parser.add_argument("--static-runtime", action="store_true",
                            help="PERCENTILE_STATIC_RUNTIME is ON: the C++ runtime is linked in")
    args = checks.arguments(__doc__, options, positionals=[
        ("READELF", "readelf for the program's machine"), ("PROGRAM", "the built program")])
    tool, program = args.readelf, args.program
    cases = []
    if args.static_runtime:
        cases.append(("the C++ runtime and libgcc linked in", lambda: runtime_linked_in(tool, program)))
    else:
        cases.append(("the C++ runtime and libgcc linked in", checks.skipped(
            "PERCENTILE_STATIC_RUNTIME is OFF: the program loads them")))
    cases += [
        ("relocations bound at start (-z now)", lambda: bound_at_start(tool, program)),
        ("relocations read-only once bound (-z relro)",
         lambda: read_only_after_relocation(tool, program)),
        ("a position-independent executable", lambda: position_independent(tool, program)),
        ("a stack that is not executable", lambda: stack_not_executable(tool, program)),
    ]
    checks.run_checks(cases)


if __name__ == "__main__":
    main()
