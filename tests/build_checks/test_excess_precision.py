#!/usr/bin/env python3
"""Configuration stops, naming the flags that fix it, where the compiler
carries float arithmetic wider than single precision (x87 excess precision,
asked of GCC on x86-64 with -mfpmath=387), and goes on with those flags
added, also configured again in the folder where it stopped.
"""
import os
import sys
import tempfile

# The harness and the expected texts, shared with the other checks.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import checks  # noqa: E402

FIX = "-msse2 -mfpmath=sse"


def configure(tool, flags, build=None):
    """Configures in `build`, or in a new folder when none is given; the
    result with its outputs as text."""
    if build is None:
        with tempfile.TemporaryDirectory() as new_folder:
            return configure(tool, flags, new_folder)
    run = checks.run([tool.cmake, "-S", tool.source_folder, "-B", build, "-G", tool.generator,
                      "-DCMAKE_CXX_COMPILER=" + tool.cxx_compiler, "-DCMAKE_CXX_FLAGS=" + flags,
                      "-DBUILD_TESTING=OFF"])
    run.stdout = run.stdout.decode(errors="replace")
    run.stderr = run.stderr.decode(errors="replace")
    return run


def stops_with_the_fix_named(tool):
    run = configure(tool, "-mfpmath=387")
    assert run.returncode != 0, "configured with x87 arithmetic"
    # CMake wraps the message's lines.
    message = " ".join(run.stderr.split())
    assert "FLT_EVAL_METHOD" in message and '-DCMAKE_CXX_FLAGS="%s"' % FIX in message, \
        "the message does not name the flags: %s" % run.stderr[-600:]


def goes_on_with_the_fix(tool):
    run = configure(tool, "-mfpmath=387 " + FIX)
    assert run.returncode == 0, "configuration failed: %s" % run.stderr[-600:]


def goes_on_in_the_folder_that_stopped(tool):
    """The check's failure is not kept in the cache: the flags given at the
    next configuration of the same folder are tried."""
    with tempfile.TemporaryDirectory() as build:
        run = configure(tool, "-mfpmath=387", build=build)
        assert run.returncode != 0, "configured with x87 arithmetic"
        run = configure(tool, "-mfpmath=387 " + FIX, build=build)
        assert run.returncode == 0, "configured again with %s: %s" % (FIX, run.stderr[-600:])


def main():
    tool = checks.arguments(__doc__, positionals=[
        ("CMAKE", "the cmake to configure with"),
        ("SOURCE_FOLDER", "the project's source folder"),
        ("CXX_COMPILER", "GCC's g++ for x86-64"),
        ("GENERATOR", "a CMake generator, as Ninja")])
    checks.run_checks([
        ("x87 arithmetic stops the configuration", lambda: stops_with_the_fix_named(tool)),
        ("the flags named fix it", lambda: goes_on_with_the_fix(tool)),
        ("the flags named fix it in the folder that stopped",
         lambda: goes_on_in_the_folder_that_stopped(tool)),
    ])


if __name__ == "__main__":
    main()
