#!/usr/bin/env python3
"""Draws the pictures of the stand-in's sample knowledge base (tools/standin/sample/files/demo/):
reply images and emoticons made of simple shapes, with the canvas of make-skin-images.py.

Run it after changing a picture here; its output is kept in the repository.
"""

import os
import runpy
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The skin's drawing code, loaded without running its main().
skin = runpy.run_path(os.path.join(HERE, "make-skin-images.py"))
Canvas, write_png = skin["Canvas"], skin["write_png"]

ACCENT = skin["ACCENT"]
WHITE = skin["WHITE"]
GREY = skin["GREY"]
GREY_LIGHT = skin["GREY_LIGHT"]
ORANGE = (0xF5, 0xA6, 0x23, 255)
GREEN = (0x2E, 0xB8, 0x72, 255)
PALE = (0xEE, 0xF4, 0xFF, 255)


def welcome():
    c = Canvas(200, 120)
    c.rect(0, 0, 200, 120, ACCENT, radius=10)
    c.rect(16, 18, 184, 102, WHITE, radius=8)
    c.circle(48, 60, 20, ORANGE)
    c.circle(41, 54, 2.6, WHITE)
    c.circle(55, 54, 2.6, WHITE)
    c.line(40, 66, 48, 71, 2.4, WHITE)
    c.line(48, 71, 56, 66, 2.4, WHITE)
    for i, width in enumerate((100, 80, 90)):
        c.rect(80, 38 + i * 16, 80 + width, 46 + i * 16, GREY_LIGHT, radius=4)
    return c


def size_chart():
    c = Canvas(200, 120)
    c.rect(0, 0, 200, 120, PALE, radius=8)
    c.rect(12, 12, 188, 30, ACCENT, radius=4)
    for row in range(4):
        y = 36 + row * 20
        c.rect(12, y, 188, y + 16, WHITE, radius=3)
        for col in range(1, 4):
            x = 12 + col * 44
            c.rect(x - 0.6, y, x + 0.6, y + 16, GREY_LIGHT)
    return c


def return_steps():
    c = Canvas(200, 120)
    c.rect(0, 0, 200, 120, WHITE, radius=8)
    c.line(40, 60, 160, 60, 3, GREY_LIGHT)
    for i, color in enumerate((ACCENT, ORANGE, GREEN)):
        x = 40 + i * 60
        c.circle(x, 60, 18, color)
        c.circle(x, 60, 7, WHITE)
    return c


def thanks():
    c = Canvas(64, 64)
    c.circle(32, 32, 28, ORANGE)
    c.circle(23, 26, 3.5, WHITE)
    c.circle(41, 26, 3.5, WHITE)
    c.line(20, 40, 32, 48, 3.2, WHITE)
    c.line(32, 48, 44, 40, 3.2, WHITE)
    return c


def ok():
    c = Canvas(64, 64)
    c.circle(32, 32, 28, GREEN)
    c.line(18, 33, 28, 43, 5, WHITE)
    c.line(28, 43, 47, 22, 5, WHITE)
    return c


def main():
    root = os.path.join(HERE, "..", "tools", "standin", "sample", "files", "demo")
    pictures = {
        "images/welcome.png": welcome,
        "images/size-chart.png": size_chart,
        "images/return-steps.png": return_steps,
        "emoticons/thanks.png": thanks,
        "emoticons/ok.png": ok,
    }
    for name, draw in pictures.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_png(path, draw())
    return 0


if __name__ == "__main__":
    sys.exit(main())
