#!/usr/bin/env python3
"""Checks the output comparison of bench/bench.py on tiny images with known differences:
a comparison that always agreed would let the benchmark's smoke test pass on wrong output."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import bench  # noqa: E402

# 3 x 2 pixels: opaque, half transparent and fully transparent ones.
BASE = [(10, 20, 30, 255), (200, 100, 0, 128), (90, 90, 90, 0),
        (0, 0, 0, 255), (255, 255, 255, 255), (1, 2, 3, 0)]


def write_png(path, pixels, width=3, mode="PNG32"):
    """Writes RGBA pixels as PAM and has ImageMagick turn them into the PNG variant asked."""
    pam = path + ".pam"
    with open(pam, "wb") as f:
        f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                % (width, len(pixels) // width))
        f.write(bytes(v for p in pixels for v in p))
    extra = ["-alpha", "off"] if mode == "PNG24" else []
    extra += ["-depth", "16"] if mode == "PNG64" else []
    subprocess.run([bench.CONVERT, pam] + extra + ["%s:%s" % (mode, path)], check=True)
    return path


def changed(index, pixel):
    pixels = list(BASE)
    pixels[index] = pixel
    return pixels


class CompareTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.base = write_png(os.path.join(self.dir.name, "base.png"), BASE)

    def tearDown(self):
        self.dir.cleanup()

    def compare(self, pixels, **kwargs):
        other = write_png(os.path.join(self.dir.name, "other.png"), pixels, **kwargs)
        return bench.compare(self.base, other, os.path.join(self.dir.name, "scratch"))

    def test_differences_on_the_premultiplied_scale(self):
        cases = [
            ("identical", BASE, 0),
            ("opaque colour off by one", changed(0, (11, 20, 30, 255)), 1),
            ("alpha off by one", changed(4, (255, 255, 255, 254)), 1),
            ("transparent pixel made opaque", changed(2, (90, 90, 90, 255)), 255),
            ("half transparent colour off by 100", changed(1, (200, 0, 0, 128)), 100 * 128 / 255),
            ("colour under a transparent pixel", changed(5, (250, 0, 0, 0)), 0),
        ]
        for name, pixels, expected in cases:
            with self.subTest(name):
                diff, _ = self.compare(pixels)
                self.assertAlmostEqual(diff, expected, places=3)

    def test_hidden_colour_is_mentioned(self):
        diff, note = self.compare(changed(5, (250, 0, 0, 0)))
        self.assertEqual(diff, 0)
        self.assertIn("transparent", note)

    def test_rgb_output_counts_as_opaque(self):
        opaque = [(r, g, b, 255) for r, g, b, _ in BASE]
        self.base = write_png(os.path.join(self.dir.name, "base.png"), opaque)
        diff, _ = self.compare(opaque, mode="PNG24")
        self.assertEqual(diff, 0)
        diff, _ = self.compare(changed(0, (10, 20, 31, 255)), mode="PNG24")
        self.assertEqual(diff, 1)

    def test_other_size_or_depth_is_not_compared(self):
        for name, kwargs, pixels, fragment in [
            ("narrower", {"width": 2}, BASE[:4], "size 2x2"),
            ("16-bit", {"mode": "PNG64"}, BASE, "not 8-bit"),
        ]:
            with self.subTest(name):
                diff, note = self.compare(pixels, **kwargs)
                self.assertIsNone(diff)
                self.assertIn(fragment, note)


if __name__ == "__main__":
    unittest.main()
