"""The copyright file that the Debian package holds is in Debian's
machine-readable format (read by python3-debian's parser, strictly: a
blank line inside a paragraph, not written " .", ends the paragraph there
and the rest is no paragraph of the format): its paragraphs, and the
licence's text equal to LICENSE's own below its title and copyright line.

Run in the package stage on the .deb made:
    python3 -B -m pytest -c tests/pytest.ini --rootdir tests \\
        tests/build_checks/test_packaged_copyright.py --deb build/package/packages/*.deb
"""
import os
import subprocess

import pytest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PACKAGED = "./usr/share/doc/percentile/copyright"


@pytest.fixture(scope="module")
def copyright_text(deb):
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], capture_output=True, check=True)
    extracted = subprocess.run(["tar", "-xO", PACKAGED], input=tar.stdout, capture_output=True,
                               check=True)
    return extracted.stdout.decode("utf-8")


def test_read_by_debians_parser(copyright_text):
    from debian.copyright import Copyright
    parsed = Copyright(copyright_text.splitlines(True), strict=True)
    files = list(parsed.all_files_paragraphs())
    assert [paragraph.files for paragraph in files] == [("*",)]
    assert files[0].license.synopsis == "Expat"
    licences = list(parsed.all_license_paragraphs())
    assert [paragraph.license.synopsis for paragraph in licences] == ["Expat"]
    with open(os.path.join(SOURCE, "LICENSE"), encoding="utf-8") as file:
        license_lines = file.read().strip().split("\n")
    # LICENSE: its title, a blank line, the copyright line, a blank line, the text.
    expected = "\n".join(license_lines[4:])
    assert licences[0].license.text.strip() == expected, \
        "the licence's text differs from LICENSE's:\n%s" % licences[0].license.text
