"""Configuration stops, naming the flags that fix it, where the compiler
carries float arithmetic wider than single precision (x87 excess precision,
asked of GCC on x86-64 with -mfpmath=387), and goes on with those flags
added, also configured again in the folder where it stopped.

    python3 -m pytest tests/build_checks/test_excess_precision.py --cmake cmake \\
        --source-folder . --cxx-compiler g++ --generator Ninja
"""
import tempfile

import pytest

import processes

X87 = "-mfpmath=387"
FIX = "-msse2 -mfpmath=sse"
STOPS, GOES_ON = "stops", "goes on"

# Configurations one after the other in one new build folder: the flags,
# and whether the configuration stops (naming FIX) or goes on.
CONFIGURATIONS = [
    pytest.param([(X87, STOPS)], id="x87 arithmetic stops the configuration"),
    pytest.param([(X87 + " " + FIX, GOES_ON)], id="the flags named fix it"),
    # The check's failure is not kept in the cache: the flags given at the
    # next configuration of the same folder are tried.
    pytest.param([(X87, STOPS), (X87 + " " + FIX, GOES_ON)],
                 id="the flags named fix it in the folder that stopped"),
]


@pytest.mark.parametrize("configurations", CONFIGURATIONS)
def test_configuration(cmake, source_folder, cxx_compiler, generator, configurations):
    with tempfile.TemporaryDirectory() as build:
        for step, (flags, expected) in enumerate(configurations, 1):
            run = processes.run([cmake, "-S", source_folder, "-B", build, "-G", generator,
                                 "-DCMAKE_CXX_COMPILER=" + cxx_compiler,
                                 "-DCMAKE_CXX_FLAGS=" + flags, "-DBUILD_TESTING=OFF"])
            errors = run.stderr.decode(errors="replace")
            where = "configuration %d of %d, CMAKE_CXX_FLAGS=%s" % (
                step, len(configurations), flags)
            if expected == GOES_ON and run.returncode != 0:
                pytest.fail("%s: failed: %s" % (where, errors[-600:]))
            if expected == STOPS:
                if run.returncode == 0:
                    pytest.fail("%s: configured with x87 arithmetic" % where)
                message = " ".join(errors.split())  # CMake wraps the message's lines
                if "FLT_EVAL_METHOD" not in message or \
                        '-DCMAKE_CXX_FLAGS="%s"' % FIX not in message:
                    pytest.fail("%s: the message does not name the flags: %s" % (
                        where, errors[-600:]))
