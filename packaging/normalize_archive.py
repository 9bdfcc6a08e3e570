#!/usr/bin/env python3
"""Rewrites a .tar.gz or .zip so that its bytes depend only on its contents:
entries sorted by name, every time set to SOURCE_DATE_EPOCH, owners root,
modes as they were, no time or name in the gzip header. In a .deb, whose
inner archives cpack makes that way, the outer ar archive's members get the
mode 0644: cpack writes them as files of its own, with the builder's umask.

usage: normalize_archive.py ARCHIVE EPOCH
"""
import gzip
import io
import os
import sys
import tarfile
import time
import zipfile


def normalize_tar(path, epoch):
    with tarfile.open(path, "r:gz") as archive:
        entries = [(member, archive.extractfile(member).read() if member.isfile() else None)
                   for member in archive.getmembers()]
    output = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=output, mtime=0, compresslevel=9) as gz:
        with tarfile.open(fileobj=gz, mode="w", format=tarfile.GNU_FORMAT) as archive:
            for member, data in sorted(entries, key=lambda entry: entry[0].name):
                member.mtime = epoch
                member.uid = member.gid = 0
                member.uname = member.gname = "root"
                archive.addfile(member, io.BytesIO(data) if data is not None else None)
    return output.getvalue()


def normalize_zip(path, epoch):
    # Zip times are local date and time fields from 1980 on.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(path) as archive:
        entries = [(info, archive.read(info)) for info in archive.infolist()]
    output = io.BytesIO()
    with zipfile.ZipFile(output, "w") as archive:
        for old, data in sorted(entries, key=lambda entry: entry[0].filename):
            info = zipfile.ZipInfo(old.filename, stamp)
            info.create_system = 3  # Unix, so that the modes below count
            info.external_attr = old.external_attr
            info.compress_type = zipfile.ZIP_STORED if old.is_dir() else zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=9)
    return output.getvalue()


def normalize_deb(path, epoch):
    with open(path, "rb") as file:
        data = file.read()
    magic = b"!<arch>\n"
    assert data.startswith(magic), "not an ar archive: " + path
    output = bytearray(magic)
    position = len(magic)
    while position < len(data):
        header = data[position:position + 60]
        assert len(header) == 60 and header[58:60] == b"`\n", "a broken ar header in " + path
        size = int(header[48:58])
        # name (16), time (12), owner (6), group (6), mode (8, octal), size (10), "`\n"
        output += header[:40] + b"%-8s" % b"100644" + header[48:]
        end = position + 60 + size + size % 2  # members start at even offsets
        output += data[position + 60:end]
        position = end
    return bytes(output)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    path, epoch = sys.argv[1], int(sys.argv[2])
    if path.endswith(".tar.gz"):
        data = normalize_tar(path, epoch)
    elif path.endswith(".zip"):
        data = normalize_zip(path, epoch)
    elif path.endswith(".deb"):
        data = normalize_deb(path, epoch)
    else:
        sys.exit("not a .tar.gz, .zip or .deb: " + path)
    with open(path + ".tmp", "wb") as file:
        file.write(data)
    os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
