"""What the build promises of the Linux program, read from the program
itself with readelf: the C++ runtime and libgcc linked in (no
libstdc++.so or libgcc_s.so needed) when PERCENTILE_STATIC_RUNTIME is ON,
and the hardened link: a position-independent executable, relocations bound
at start (BIND_NOW) and made read-only then (RELRO), a stack that is not
executable.

    python3 -m pytest tests/build_checks/test_linked_program.py \\
        --readelf readelf --static-runtime --program build/default/percentile
"""
import functools
import re

import pytest

import processes


@functools.cache
def readelf_output(readelf, program, option):
    """What `readelf -W option` prints of the program (read once a run)."""
    result = processes.run([readelf, "-W", option, program])
    assert result.returncode == 0, "%s %s: exit status %d: %s" % (
        readelf, option, result.returncode, result.stderr.decode(errors="replace"))
    return result.stdout.decode(errors="replace")


# Each promise reads one part of readelf's output and returns what is wrong
# with it, "" when nothing is.

def runtime_not_needed(dynamic):
    libraries = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
    if not libraries:
        return "no NEEDED entry found: not a dynamically linked program?"
    shared_runtime = [name for name in libraries
                      if name.startswith(("libstdc++.so", "libgcc_s.so"))]
    if shared_runtime:
        return "needs %s: the C++ runtime is not linked in (NEEDED: %s)" % (
            ", ".join(shared_runtime), ", ".join(libraries))
    return ""


def bound_now(dynamic):
    flags = re.findall(r"\((?:FLAGS|FLAGS_1)\)\s+(?:Flags: )?(.*)", dynamic)
    if any("BIND_NOW" in line.split() or "NOW" in line.split() for line in flags):
        return ""
    return "no BIND_NOW in FLAGS nor NOW in FLAGS_1 (linked without -z now): %s" % flags


def relro_header(headers):
    if re.search(r"^\s*GNU_RELRO\s", headers, re.MULTILINE):
        return ""
    return "no GNU_RELRO program header (linked without -z relro)"


def file_type_dyn(headers):
    kind = re.search(r"^Elf file type is (\S+)", headers, re.MULTILINE)
    if not kind:
        return "readelf names no ELF file type"
    if kind.group(1) != "DYN":
        return "ELF file type %s, not DYN: not position-independent" % kind.group(1)
    return ""


def stack_not_executable(headers):
    # Type, offset, virtual and physical address, file and memory size, the
    # flags (R, W, E, apart or together), the alignment.
    stack = [line.split() for line in headers.splitlines() if line.split()[:1] == ["GNU_STACK"]]
    if not stack:
        return "no GNU_STACK program header: the stack would be executable"
    flags = "".join(stack[0][6:-1])
    if "E" in flags:
        return "GNU_STACK flags %s: an executable stack" % flags
    return ""


STATIC_RUNTIME_ONLY = "with PERCENTILE_STATIC_RUNTIME ON"

# readelf's option, the promise, and when it is made (always, or with the
# C++ runtime linked in).
PROMISES = [
    pytest.param("--dynamic", runtime_not_needed, STATIC_RUNTIME_ONLY,
                 id="the C++ runtime and libgcc linked in"),
    pytest.param("--dynamic", bound_now, "always", id="relocations bound at start (-z now)"),
    pytest.param("--program-headers", relro_header, "always",
                 id="relocations read-only once bound (-z relro)"),
    pytest.param("--program-headers", file_type_dyn, "always",
                 id="a position-independent executable"),
    pytest.param("--program-headers", stack_not_executable, "always",
                 id="a stack that is not executable"),
]


@pytest.mark.parametrize("option, promise, made", PROMISES)
def test_linked_as_promised(readelf, program_file, static_runtime, option, promise, made):
    if made == STATIC_RUNTIME_ONLY and not static_runtime:
        pytest.skip("PERCENTILE_STATIC_RUNTIME is OFF: the program loads them")
    problem = promise(readelf_output(readelf, program_file, option))
    if problem:
        pytest.fail(problem)
