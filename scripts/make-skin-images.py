#!/usr/bin/env python3
"""Draws the pictures of the default skin (skins/default/image/): simple shapes of our own.

Run it after changing a picture here; its output is kept in the repository so that the build
needs no Python. Only the standard library is used (PNG through zlib, GIF with our own LZW).
"""

import math
import os
import struct
import sys
import zlib

ACCENT = (0x3A, 0x84, 0xFF, 255)
ACCENT_DARK = (0x1B, 0x5F, 0xD1, 255)
GREY = (0x7E, 0x84, 0xA3, 255)
GREY_LIGHT = (0xC6, 0xCB, 0xD3, 255)
WHITE = (255, 255, 255, 255)

SS = 4  # supersampling for smooth edges


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def shape(self, inside, color):
        """Blends color where inside(x, y) holds, x and y in pixel units (sampled SS x SS)."""
        for y in range(self.h):
            for x in range(self.w):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            hits += 1
                if hits:
                    self.blend(x, y, color, hits / (SS * SS))

    def blend(self, x, y, color, cover):
        r, g, b, a = color
        a = a / 255.0 * cover
        dr, dg, db, da = self.px[y][x]
        da = da / 255.0
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        mix = lambda s, d: int(round((s * a + d * da * (1 - a)) / oa))
        self.px[y][x] = (mix(r, dr), mix(g, dg), mix(b, db), int(round(oa * 255)))

    def rect(self, x0, y0, x1, y1, color, radius=0):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            if radius <= 0:
                return True
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2
        self.shape(inside, color)

    def circle(self, cx, cy, r, color, ring=0):
        def inside(x, y):
            d = math.hypot(x - cx, y - cy)
            return d <= r and (ring <= 0 or d >= r - ring)
        self.shape(inside, color)

    def polygon(self, points, color):
        def inside(x, y):
            hit = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit
        self.shape(inside, color)

    def line(self, x0, y0, x1, y1, width, color):
        def inside(x, y):
            dx, dy = x1 - x0, y1 - y0
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
            return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= width / 2
        self.shape(inside, color)


def write_png(path, canvas):
    raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *p) for p in row) for row in canvas.px)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


def lzw_encode(indices, min_code_size):
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bits = 0
    nbits = 0

    def emit(code, size):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    size = min_code_size + 1
    table = {(i,): i for i in range(clear)}
    next_code = end + 1
    emit(clear, size)
    current = ()
    for index in indices:
        candidate = current + (index,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current], size)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table = {(i,): i for i in range(clear)}
            next_code = end + 1
            size = min_code_size + 1
        current = (index,)
    if current:
        emit(table[current], size)
    emit(end, size)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def write_gif(path, frames, delay_cs):
    """frames: canvases of one size; colours are reduced to a fixed 16-entry palette."""
    palette = [(255, 255, 255)] + [(int(0x3A + (255 - 0x3A) * i / 14), int(0x84 + (255 - 0x84) * i / 14), 255)
                                   for i in range(15)]
    w, h = frames[0].w, frames[0].h

    def nearest(p):
        r, g, b, a = p
        # Transparent pixels lie on white.
        r = int(r * a / 255 + 255 * (1 - a / 255))
        g = int(g * a / 255 + 255 * (1 - a / 255))
        b = int(b * a / 255 + 255 * (1 - a / 255))
        return min(range(len(palette)), key=lambda i: (palette[i][0] - r) ** 2 + (palette[i][1] - g) ** 2 +
                   (palette[i][2] - b) ** 2)

    data = bytearray(b"GIF89a" + struct.pack("<HHBBB", w, h, 0xF3, 0, 0))
    for c in palette:
        data += bytes(c)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for frame in frames:
        indices = [nearest(frame.px[y][x]) for y in range(h) for x in range(w)]
        data += b"\x21\xF9\x04\x00" + struct.pack("<H", delay_cs) + b"\x00\x00"
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, w, h, 0)
        data += b"\x04"
        encoded = lzw_encode(indices, 4)
        for i in range(0, len(encoded), 255):
            block = encoded[i:i + 255]
            data += bytes([len(block)]) + block
        data += b"\x00"
    data += b"\x3B"
    with open(path, "wb") as f:
        f.write(data)


def send_button(color):
    c = Canvas(25, 25)
    c.circle(12.5, 12.5, 11, color)
    c.polygon([(8, 7), (19, 12.5), (8, 18), (10, 12.5)], WHITE)
    return c


def small_send_button(color):
    c = Canvas(22, 22)
    c.circle(11, 11, 9.5, color)
    c.polygon([(7, 6), (16.5, 11), (7, 16), (8.8, 11)], WHITE)
    return c


def eye(color):
    c = Canvas(16, 16)
    c.shape(lambda x, y: (x - 8) ** 2 / 49 + (y - 8) ** 2 / 16 <= 1 and (x - 8) ** 2 / 30 + (y - 8) ** 2 / 7 >= 1,
            color)
    c.circle(8, 8, 2.2, color)
    return c


def ai_mark():
    c = Canvas(16, 16)
    c.rect(0.5, 0.5, 15.5, 15.5, (0x4D, 0x6B, 0xFE, 255), radius=3.5)
    c.polygon([(8, 3), (9.6, 6.4), (13, 8), (9.6, 9.6), (8, 13), (6.4, 9.6), (3, 8), (6.4, 6.4)], WHITE)
    return c


def arrow(direction, color):
    c = Canvas(16, 16)
    if direction == "right":
        c.polygon([(6, 4), (11, 8), (6, 12)], color)
    else:
        c.polygon([(4, 6), (12, 6), (8, 11)], color)
    return c


def document(color, mark=None):
    c = Canvas(16, 16)
    c.polygon([(3, 1), (10, 1), (13, 4), (13, 15), (3, 15)], color)
    c.polygon([(10, 1), (13, 4), (10, 4)], (255, 255, 255, 140))
    if mark == "lines":
        for y in (7, 9.5, 12):
            c.rect(5, y, 11, y + 1, WHITE)
    elif mark == "play":
        c.polygon([(6.5, 6.5), (11, 9.5), (6.5, 12.5)], WHITE)
    elif mark == "picture":
        c.polygon([(4.5, 13), (7.5, 8.5), (10, 11.5), (11.5, 10), (11.5, 13)], WHITE)
        c.circle(9.8, 6.8, 1.2, WHITE)
    elif mark == "note":
        c.circle(7, 11.5, 1.8, WHITE)
        c.rect(8.2, 6, 9.2, 11.5, WHITE)
    elif mark == "zip":
        for y in range(2, 14, 2):
            c.rect(7.5, y, 8.5, y + 1, WHITE)
    return c


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "skins", "default", "image")
    os.makedirs(root, exist_ok=True)
    out = lambda name: os.path.join(root, name)

    write_png(out("send_normal.png"), send_button(ACCENT))
    write_png(out("send_pushed.png"), send_button(ACCENT_DARK))
    write_png(out("send_small_normal.png"), small_send_button(ACCENT))
    write_png(out("send_small_pushed.png"), small_send_button(ACCENT_DARK))
    write_png(out("eye.png"), eye(GREY))
    write_png(out("ai_deepseek.png"), ai_mark())
    write_png(out("treeview_normal.png"), arrow("right", GREY))
    write_png(out("treeview_hot.png"), arrow("right", ACCENT))
    write_png(out("treeview_selected.png"), arrow("down", GREY))
    write_png(out("treeview_selected_hot.png"), arrow("down", ACCENT))
    write_png(out("file.png"), document(GREY, "lines"))
    write_png(out("video.png"), document((0xE8, 0x6A, 0x3C, 255), "play"))
    write_png(out("pictures.png"), document((0x2F, 0xB3, 0x7A, 255), "picture"))
    for name, color, mark in [
        ("file_image", (0x2F, 0xB3, 0x7A, 255), "picture"),
        ("file_audio", (0x9B, 0x59, 0xD0, 255), "note"),
        ("file_video", (0xE8, 0x6A, 0x3C, 255), "play"),
        ("file_word", (0x2B, 0x6C, 0xD6, 255), "lines"),
        ("file_excel", (0x1E, 0x8E, 0x4E, 255), "lines"),
        ("file_ppt", (0xD2, 0x4B, 0x2A, 255), "lines"),
        ("file_pdf", (0xC8, 0x2A, 0x2A, 255), "lines"),
        ("file_txt", GREY, "lines"),
        ("file_zip", (0xC9, 0x9A, 0x2E, 255), "zip"),
        ("file_other", GREY_LIGHT, None),
    ]:
        write_png(out(name + ".png"), document(color, mark))

    for name, color in [("menu_group.png", GREY), ("menu_group_hot.png", ACCENT)]:
        c = Canvas(16, 16)
        c.circle(6, 5.5, 2.6, color)
        c.shape(lambda x, y: (x - 6) ** 2 / 20 + (y - 14) ** 2 / 16 <= 1 and y <= 14, color)
        c.circle(11.5, 6.5, 2.0, color)
        c.shape(lambda x, y: (x - 11.5) ** 2 / 10 + (y - 14) ** 2 / 12 <= 1 and y <= 14, color)
        write_png(out(name), c)

    for name, color in [("btn_close.png", GREY), ("btn_close_hot.png", (0xE8, 0x4A, 0x4A, 255))]:
        c = Canvas(16, 16)
        c.line(4, 4, 12, 12, 1.6, color)
        c.line(12, 4, 4, 12, 1.6, color)
        write_png(out(name), c)
    # The delete button of a phrase row: a cross in a ring, red when hot or pushed.
    RED = (0xE8, 0x4A, 0x4A, 255)
    for name, ring, cross, fill in [("close_normal.png", GREY_LIGHT, GREY, None),
                                    ("close_hot.png", RED, RED, None),
                                    ("close_pushed.png", RED, WHITE, RED)]:
        c = Canvas(18, 18)
        c.circle(9, 9, 8, ring, ring=1.3)
        if fill:
            c.circle(9, 9, 7.4, fill)
        c.line(6, 6, 12, 12, 1.5, cross)
        c.line(12, 6, 6, 12, 1.5, cross)
        write_png(out(name), c)
    for name, color in [("btn_min.png", GREY), ("btn_min_hot.png", ACCENT)]:
        c = Canvas(16, 16)
        c.rect(3.5, 8, 12.5, 9.5, color)
        write_png(out(name), c)

    # The search page: the clear mark of the edits, the sort button, the history's expand arrows and
    # its clear button.
    for name, color in [("search_clear.png", GREY_LIGHT), ("search_clear_hot.png", GREY)]:
        c = Canvas(16, 16)
        c.circle(8, 8, 7, color)
        c.line(5.5, 5.5, 10.5, 10.5, 1.4, WHITE)
        c.line(10.5, 5.5, 5.5, 10.5, 1.4, WHITE)
        write_png(out(name), c)
    for name, color in [("sort.png", GREY), ("sort_hot.png", ACCENT)]:
        c = Canvas(16, 16)
        c.polygon([(2, 6), (5, 2), (8, 6)], color)
        c.rect(4.3, 5, 5.7, 14, color)
        c.polygon([(8, 10), (11, 14), (14, 10)], color)
        c.rect(10.3, 2, 11.7, 11, color)
        write_png(out(name), c)
    for name, up in [("arrow_up.png", True), ("arrow_down.png", False)]:
        c = Canvas(12, 12)
        if up:
            c.polygon([(2, 8), (6, 3.5), (10, 8)], GREY)
        else:
            c.polygon([(2, 4), (10, 4), (6, 8.5)], GREY)
        write_png(out(name), c)
    for name, color in [("trash.png", GREY), ("trash_hot.png", ACCENT)]:
        c = Canvas(16, 16)
        c.rect(2.5, 3, 13.5, 4.4, color)
        c.rect(6, 1.5, 10, 3, color)
        c.polygon([(3.8, 5.2), (12.2, 5.2), (11.4, 14.5), (4.6, 14.5)], color)
        for x in (6.4, 9.6):
            c.rect(x - 0.5, 7, x + 0.5, 12.5, WHITE)
        write_png(out(name), c)

    # The document panel: a row's edit button (a pencil), the add and filter buttons of its top row.
    for name, color, ground in [("edit_normal.png", GREY, None), ("edit_hot.png", ACCENT, None),
                                ("edit_pushed.png", WHITE, ACCENT)]:
        c = Canvas(18, 18)
        if ground:
            c.circle(9, 9, 8.5, ground)
        c.polygon([(5, 11.5), (11.5, 5), (13, 6.5), (6.5, 13)], color)
        c.polygon([(4.2, 13.8), (4.8, 11.8), (6.2, 13.2)], color)
        c.rect(4.5, 14.3, 13.5, 15, color)
        write_png(out(name), c)
    for name, color in [("add.png", GREY), ("add_hot.png", ACCENT)]:
        c = Canvas(16, 16)
        c.rect(7.2, 2.5, 8.8, 13.5, color)
        c.rect(2.5, 7.2, 13.5, 8.8, color)
        write_png(out(name), c)
    for name, color in [("filter.png", GREY), ("filter_hot.png", ACCENT)]:
        c = Canvas(16, 16)
        c.polygon([(2, 3), (14, 3), (9.2, 8.6), (9.2, 13.5), (6.8, 12.2), (6.8, 8.6)], color)
        write_png(out(name), c)

    spinner = []
    for step in range(8):
        c = Canvas(16, 16)
        for dot in range(8):
            angle = (dot - step) * math.pi / 4
            fade = 40 + int(215 * ((dot - step) % 8) / 7)
            c.circle(8 + 5.5 * math.cos(angle), 8 + 5.5 * math.sin(angle), 1.6, ACCENT[:3] + (fade,))
        spinner.append(c)
    write_png(out("loading.png"), spinner[0])
    write_gif(out("loading.gif"), spinner, 10)

    logo = Canvas(64, 64)
    logo.rect(2, 2, 62, 62, ACCENT, radius=14)
    logo.shape(lambda x, y: (x - 32) ** 2 / 420 + (y - 29) ** 2 / 260 <= 1, WHITE)
    logo.polygon([(20, 40), (30, 42), (16, 52)], WHITE)
    for cx in (22, 32, 42):
        logo.circle(cx, 29, 3.2, ACCENT)
    write_png(out("logo.png"), logo)

    # Check boxes of the login window: a rounded box, empty or filled with a tick.
    for name, filled in [("check_normal.png", False), ("check_selected.png", True)]:
        c = Canvas(16, 16)
        if filled:
            c.rect(1.5, 1.5, 14.5, 14.5, ACCENT, radius=2.5)
            c.line(4.5, 8.2, 7, 10.8, 1.7, WHITE)
            c.line(7, 10.8, 11.8, 5.2, 1.7, WHITE)
        else:
            c.rect(1.5, 1.5, 14.5, 14.5, GREY_LIGHT, radius=2.5)
            c.rect(2.7, 2.7, 13.3, 13.3, WHITE, radius=1.6)
        write_png(out(name), c)

    # The mark on the chosen colour tile of the AI wizard: white on colours, blue on the white tile.
    for name, color in [("selected_16.png", WHITE), ("selected_16_blue.png", ACCENT)]:
        c = Canvas(16, 16)
        c.line(3.5, 8.2, 6.6, 11.3, 2.0, color)
        c.line(6.6, 11.3, 12.6, 4.8, 2.0, color)
        write_png(out(name), c)

    # The marks of the login notice: information, warning and error.
    info = Canvas(32, 32)
    info.circle(16, 16, 14, ACCENT)
    info.circle(16, 9.5, 2.0, WHITE)
    info.rect(14.4, 13, 17.6, 24, WHITE, radius=1.2)
    write_png(out("msg_info.png"), info)
    warn = Canvas(32, 32)
    warn.polygon([(16, 2.5), (30, 28.5), (2, 28.5)], (0xF5, 0xA6, 0x23, 255))
    warn.rect(14.5, 10, 17.5, 20.5, WHITE, radius=1.2)
    warn.circle(16, 24.2, 1.8, WHITE)
    write_png(out("msg_warn.png"), warn)
    error = Canvas(32, 32)
    error.circle(16, 16, 14, (0xE8, 0x4A, 0x4A, 255))
    error.line(10.5, 10.5, 21.5, 21.5, 2.6, WHITE)
    error.line(21.5, 10.5, 10.5, 21.5, 2.6, WHITE)
    write_png(out("msg_error.png"), error)
    return 0


if __name__ == "__main__":
    sys.exit(main())
