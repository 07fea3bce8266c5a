#!/usr/bin/env python3
"""The runner as a user installs it: the built tree packed into the tarball the README tells
people to unpack (`cpack -G TGZ`, the same package configuration as scripts/package.sh, no second
build), unpacked into a folder of its own, and the unpacked copy serving its own hello example
from a folder outside the build tree and drawing it into a screenshot.

    installed_runner_test.py BUILD_DIR

It takes about 15 to 40 seconds: a Debug runner is some 200 MB of code and debug information,
which cpack copies into its staging folder and compresses, and the sanitized runner then starts
and draws ten frames. Packing it whole is the point: a file the install rules miss shows here.
"""
import glob
import os
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import zlib


def png_pixel(path, x, y):
    """The RGBA pixel at (x, y) of an 8-bit RGBA PNG without interlacing (what the runner writes)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 6, "not 8-bit RGBA"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for row in range(height):
        kind = raw[row * (stride + 1)]
        line = bytearray(raw[row * (stride + 1) + 1:(row + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(line)
        previous = line
    return tuple(rows[y][x * 4:x * 4 + 4]), width, height


def run_paths(library):
    """The RUNPATH and RPATH entries of a shared object, as `readelf -d` prints them."""
    dynamic = subprocess.run(["readelf", "-d", library], capture_output=True, text=True, check=True).stdout
    entries = []
    for line in dynamic.splitlines():
        if "(RUNPATH)" in line or "(RPATH)" in line:
            entries += line[line.index("[") + 1:line.rindex("]")].split(":")
    return entries


def check_run_paths(folder, names):
    """An empty entry is the working directory to the loader: libraries would be taken from
    wherever the runner is started. `names` are the runner's program and library (a release
    build's), relative to `folder`; those present are checked."""
    present = [os.path.join(folder, name) for name in names if os.path.exists(os.path.join(folder, name))]
    assert present, "no runner in " + folder
    for library in present:
        entries = run_paths(library)
        assert "" not in entries, library + " looks for libraries in the working directory: " + str(entries)


def main():
    build = sys.argv[1]
    check_run_paths(build, ["vesko", "libvesko_runner.so"])
    with tempfile.TemporaryDirectory(prefix="vesko-install-") as work:
        packages = os.path.join(work, "packages")
        packed = subprocess.run(["cpack", "-G", "TGZ", "--config", os.path.join(build, "CPackConfig.cmake"),
                                 "-B", packages], capture_output=True, text=True, timeout=300)
        assert packed.returncode == 0, "cpack failed:\n" + packed.stdout + packed.stderr
        tarballs = glob.glob(os.path.join(packages, "vesko-*.tar.gz"))
        assert len(tarballs) == 1, "expected one tarball, found " + str(os.listdir(packages))
        unpacked = os.path.join(work, "unpacked")
        with tarfile.open(tarballs[0]) as archive:
            names = archive.getnames()
            top = os.path.basename(tarballs[0])[:-len(".tar.gz")]
            # Everything sits in one folder named after the package, as the README says.
            assert all(name == top or name.startswith(top + "/") for name in names), names[:5]
            # The archive is our own, yet unpacked as an untrusted one would be where Python can.
            if hasattr(tarfile, "tar_filter"):
                archive.extractall(unpacked, filter="tar")
            else:
                archive.extractall(unpacked)
        # The packing leaves the build tree as it was: its staging folder went to the test's folder.
        shutil.rmtree(packages)
        prefix = os.path.join(unpacked, top)
        runner = os.path.join(prefix, "bin", "vesko")
        for needed in (runner, os.path.join(prefix, "share", "vesko", "bundle"),
                       os.path.join(prefix, "share", "vesko", "examples", "hello", "index.html"),
                       os.path.join(prefix, "share", "doc", "vesko", "run-report.schema.json")):
            assert os.path.exists(needed), needed + " was not installed"
        check_run_paths(prefix, ["bin/vesko", "lib/vesko/libvesko_runner.so"])
        # Run from a folder of its own, with the installed example: nothing of the build tree.
        elsewhere = os.path.join(work, "elsewhere")
        os.makedirs(elsewhere)
        shutil.copytree(os.path.join(prefix, "share", "vesko", "examples", "hello"), os.path.join(elsewhere, "hello"))
        environment = dict(os.environ, VESKO_HOME=os.path.join(work, "home"), VESKO_SDK_SETTINGS="/nonexistent")
        environment.pop("VESKO_BUNDLE", None)
        shot = os.path.join(elsewhere, "hello.png")
        result = subprocess.run([runner, "--serve", "hello", "--frames", "10", "--screenshot", shot, "--quiet"],
                                cwd=elsewhere, env=environment, capture_output=True, text=True, timeout=300)
        assert result.returncode == 0, "the installed runner failed:\n" + result.stdout + result.stderr
        # The hello scene clears to a colour of its own: the frame is not blank.
        pixel, width, height = png_pixel(shot, 2, 2)
        assert (width, height) == (750, 1334), (width, height)
        assert pixel[3] == 255 and pixel[:3] != (0, 0, 0), "the hello scene was not drawn: corner " + str(pixel)
        version = subprocess.run([runner, "--version"], capture_output=True, text=True, env=environment)
        assert version.returncode == 0 and version.stdout.startswith("vesko "), version.stdout + version.stderr
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
