#!/usr/bin/env python3
"""Turns the client's SVG drawings into the PNG, GIF and ICO files that the pages and the program carry.

    client/resources/art/render.py          rewrites every picture listed in PICTURES
    client/resources/art/render.py --check  fails when a picture on disk differs from its drawing

The drawings use a small part of SVG: rect (with rx), circle, ellipse, line, polyline, polygon and path (M L H V C Q
A-free outlines, Z), with fill, stroke, stroke-width, opacity and a viewBox. Nothing outside the standard library is
needed, so the pictures can be remade on any machine.
"""
import math
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE.parents[2] / "scripts" / "lib"))
from svgpath import numbers, path_outlines, rounded_rect_outline  # noqa: E402

SAMPLES = 6  # sub-samples per pixel side

# output file -> (drawing, sizes); a sprite stacks several drawings vertically.
PICTURES = {
    "img/common/close00.png": (["close.svg", "close_hover.svg"], 16),
    "img/common/tab_close.png": (["tab_close.svg", "close_hover.svg"], 16),
    "img/common/checkbox00.png": (["checkbox_off.svg"], 16),
    "img/common/checkbox01.png": (["checkbox_on.svg"], 16),
    "img/common/checkbox02.png": (["checkbox_disabled.svg"], 16),
    "img/common/radio00.png": (["radio_off.svg"], 16),
    "img/common/radio01.png": (["radio_on.svg"], 16),
    "img/common/radio02.png": (["radio_disabled.svg"], 16),
    "img/common/dropdown.png": (["dropdown.svg"], 16),
    "img/common/bullet_green.png": (["bullet_green.svg"], 10),
    "img/common/bullet_black.png": (["bullet_black.svg"], 10),
    "img/common/progress.png": (["progress.svg"], 32),
    "img/common/corner_lt.png": (["corner_lt.svg"], 6),
    "img/common/corner_rt.png": (["corner_rt.svg"], 6),
    "img/common/corner_lb.png": (["corner_lb.svg"], 6),
    "img/common/corner_rb.png": (["corner_rb.svg"], 6),
    "img/icons/cog.png": (["cog.svg"], 16),
    "img/icons/application_view_tile.png": (["view_tile.svg"], 16),
    "img/icons/icon_network.gif": (["network.svg"], 16),
    "img/icons/kem.gif": (["kestra_net.svg"], 16),
    "img/icons/emoticon_grin.png": (["grin.svg"], 16),
    "img/icons/friends_add.png": (["friends_add.svg"], 16),
    "img/icons/friends_del.png": (["friends_del.svg"], 16),
    "img/icons/black_add.png": (["black_add.svg"], 16),
    "img/icons/black_del.png": (["black_del.svg"], 16),
    "img/icons/world.png": (["world.svg"], 16),
    "img/icons/sort_by_name.png": (["sort_by_name.svg"], 10),
    "img/icons/sort_by_status.png": (["sort_by_status.svg"], 10),
    "img/icons/arrow_refresh.png": (["refresh.svg"], 16),
    "icons/application.ico": (["application.svg"], (16, 32, 48)),
    "icons/error.ico": (["error.svg"], (16, 32)),
    "icons/unread_msg.ico": (["unread_msg.svg"], (16, 32)),
    "icons/status_online.ico": (["status_online.svg"], (16,)),
    "icons/status_busy.ico": (["status_busy.svg"], (16,)),
    "icons/status_offline.ico": (["status_offline.svg"], (16,)),
    "icons/connection_on.ico": (["connection_on.svg"], (16, 32)),
    "icons/connection_off.ico": (["connection_off.svg"], (16, 32)),
    "icons/no_internet.ico": (["connection_off.svg"], (16, 32)),
    "icons/profile.ico": (["profile.svg"], (16,)),
    "icons/friends.ico": (["friends.svg"], (16,)),
    "icons/options.ico": (["cog.svg"], (16,)),
    "icons/shop.ico": (["shop.svg"], (16,)),
    "icons/purchases.ico": (["purchases.svg"], (16,)),
    "icons/user_change.ico": (["user_change.svg"], (16,)),
    "icons/flag_ru.ico": (["flags/ru.svg"], (16,)),
    "icons/flag_en.ico": (["flags/gb.svg"], (16,)),
    "icons/flag_de.ico": (["flags/de.svg"], (16,)),
    "icons/flag_es.ico": (["flags/es.svg"], (16,)),
    "icons/flag_fr.ico": (["flags/fr.svg"], (16,)),
    "icons/flag_it.ico": (["flags/it.svg"], (16,)),
    "icons/flag_pl.ico": (["flags/pl.svg"], (16,)),
    # The languages of the game-items wizard.
    **{f"img/flags/{flag}.png": ([f"flags/{flag}.svg"], 16) for flag in ["gb", "fr", "it", "de", "es", "ru", "pl"]},
}

# The four window corners: the rows of the top-left corner, cut away from the left edge.
CORNER_ROWS = [6, 4, 3, 2, 1, 1]


# ---------------------------------------------------------------------------------------------------------------- shapes

def parse_colour(text, opacity=1.0):
    if text is None or text == "none":
        return None
    text = text.strip()
    named = {"white": "#ffffff", "black": "#000000", "firebrick": "#b22222"}
    text = named.get(text, text)
    if text.startswith("#") and len(text) == 4:
        text = "#" + "".join(c * 2 for c in text[1:])
    if not re.fullmatch(r"#[0-9a-fA-F]{6}", text):
        raise ValueError("colour " + text)
    return (int(text[1:3], 16), int(text[3:5], 16), int(text[5:7], 16), opacity)


class Shape:
    """A coverage test for one filled area."""

    def __init__(self, kind, data, colour):
        self.kind, self.data, self.colour = kind, data, colour

    def bbox(self):
        if self.kind == "ellipse":
            cx, cy, rx, ry = self.data
            return cx - rx, cy - ry, cx + rx, cy + ry
        if self.kind == "capsule":
            (x1, y1), (x2, y2), r = self.data
            return min(x1, x2) - r, min(y1, y2) - r, max(x1, x2) + r, max(y1, y2) + r
        if self.kind == "ring":
            cx, cy, r_out, r_in = self.data
            return cx - r_out, cy - r_out, cx + r_out, cy + r_out
        pts = [p for poly in self.data for p in poly]
        return min(p[0] for p in pts), min(p[1] for p in pts), max(p[0] for p in pts), max(p[1] for p in pts)

    def inside(self, x, y):
        if self.kind == "ellipse":
            cx, cy, rx, ry = self.data
            return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0
        if self.kind == "ring":
            cx, cy, r_out, r_in = self.data
            d = (x - cx) ** 2 + (y - cy) ** 2
            return r_in * r_in <= d <= r_out * r_out
        if self.kind == "capsule":
            (x1, y1), (x2, y2), r = self.data
            vx, vy = x2 - x1, y2 - y1
            length = vx * vx + vy * vy
            u = 0 if length == 0 else max(0.0, min(1.0, ((x - x1) * vx + (y - y1) * vy) / length))
            px, py = x1 + u * vx - x, y1 + u * vy - y
            return px * px + py * py <= r * r
        # Polygons, even-odd.
        hit = False
        for poly in self.data:
            n = len(poly)
            for k in range(n):
                (ax, ay), (bx, by) = poly[k], poly[(k + 1) % n]
                if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                    hit = not hit
        return hit


def rounded_rect(x, y, w, h, r):
    return [rounded_rect_outline(x, y, w, h, r, 6)]


def stroke_shapes(points, closed, width, colour):
    shapes = []
    pts = points + ([points[0]] if closed else [])
    for a, b in zip(pts, pts[1:]):
        shapes.append(Shape("capsule", (a, b, width / 2), colour))
    return shapes


def load_drawing(name):
    tree = ET.parse(HERE / name)
    root = tree.getroot()
    vb = numbers(root.get("viewBox"))
    shapes = []

    def style_of(el, inherited):
        st = dict(inherited)
        for key in ("fill", "stroke", "stroke-width", "opacity"):
            if el.get(key) is not None:
                st[key] = el.get(key)
        return st

    def walk(el, inherited):
        st = style_of(el, inherited)
        tag = el.tag.split("}")[-1]
        opacity = float(st.get("opacity", 1))
        fill = parse_colour(st.get("fill", "#000000"), opacity)
        stroke = parse_colour(st.get("stroke"), opacity)
        sw = float(st.get("stroke-width", 1))
        g = lambda k, d=0.0: float(el.get(k, d))
        outline, closed, area = None, True, None
        if tag == "g" or tag == "svg":
            for child in el:
                walk(child, st)
            return
        if tag == "rect":
            area = Shape("poly", rounded_rect(g("x"), g("y"), g("width"), g("height"), g("rx")), fill)
            outline = rounded_rect(g("x"), g("y"), g("width"), g("height"), g("rx"))[0]
        elif tag in ("circle", "ellipse"):
            rx = g("r") if tag == "circle" else g("rx")
            ry = g("r") if tag == "circle" else g("ry")
            area = Shape("ellipse", (g("cx"), g("cy"), rx, ry), fill)
            if stroke and tag == "circle":
                shapes.append(Shape("ring", (g("cx"), g("cy"), rx + sw / 2, max(0.0, rx - sw / 2)), stroke))
                stroke = None
        elif tag == "line":
            outline, closed, fill = [(g("x1"), g("y1")), (g("x2"), g("y2"))], False, None
        elif tag in ("polyline", "polygon"):
            v = numbers(el.get("points"))
            outline = [(v[k], v[k + 1]) for k in range(0, len(v), 2)]
            closed = tag == "polygon"
            if tag == "polygon":
                area = Shape("poly", [outline], fill)
            else:
                fill = None
        elif tag == "path":
            polys = path_outlines(el.get("d"))
            area = Shape("poly", polys, fill)
            closed = "z" in el.get("d").lower()
            for poly in polys:
                if stroke:
                    shapes.extend(stroke_shapes(poly, closed, sw, stroke))
            stroke = None
        else:
            raise ValueError("element " + tag)
        if area is not None and fill is not None:
            shapes.append(area)
        if stroke and outline:
            shapes.extend(stroke_shapes(outline, closed, sw, stroke))

    walk(root, {})
    return vb, shapes


def render(name, size):
    """RGBA rows of one drawing at one size, straight alpha."""
    (vx, vy, vw, vh), shapes = load_drawing(name)
    scale = size / vw
    px = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]  # premultiplied
    offsets = [(k + 0.5) / SAMPLES for k in range(SAMPLES)]
    for shape in shapes:
        x0, y0, x1, y1 = shape.bbox()
        r, gr, b, op = shape.colour
        for py in range(max(0, int((y0 - vy) * scale)), min(size, int(math.ceil((y1 - vy) * scale)) + 1)):
            for pxx in range(max(0, int((x0 - vx) * scale)), min(size, int(math.ceil((x1 - vx) * scale)) + 1)):
                hits = 0
                for oy in offsets:
                    for ox in offsets:
                        if shape.inside(vx + (pxx + ox) / scale, vy + (py + oy) / scale):
                            hits += 1
                if hits:
                    a = op * hits / (SAMPLES * SAMPLES)
                    pr, pg, pb, pa = px[py][pxx]
                    px[py][pxx] = (r * a + pr * (1 - a), gr * a + pg * (1 - a), b * a + pb * (1 - a), a + pa * (1 - a))
    rows = []
    for row in px:
        out = []
        for pr, pg, pb, pa in row:
            if pa <= 0:
                out.append((0, 0, 0, 0))
            else:
                out.append((round(pr / pa), round(pg / pa), round(pb / pa), round(pa * 255)))
        rows.append(out)
    return rows


# ---------------------------------------------------------------------------------------------------------------- files

def png_bytes(rows):
    h, w = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def gif_bytes(rows, matte=(255, 255, 255)):
    """A GIF with one transparent index; partly covered pixels are blended over the matte."""
    h, w = len(rows), len(rows[0])
    palette, index_of, pixels = [(0, 0, 0)], {}, []
    for row in rows:
        for r, g, b, a in row:
            if a < 96:
                pixels.append(0)
                continue
            f = a / 255
            c = tuple(round(v * f + m * (1 - f)) for v, m in zip((r, g, b), matte))
            c = tuple(min(255, (v + 4) // 8 * 8) for v in c)
            if c not in index_of:
                if len(palette) == 256:
                    c = min(index_of, key=lambda q: sum((x - y) ** 2 for x, y in zip(q, c)))
                else:
                    index_of[c] = len(palette)
                    palette.append(c)
            pixels.append(index_of[c])
    bits = max(2, (len(palette) - 1).bit_length())
    palette += [(0, 0, 0)] * ((1 << bits) - len(palette))
    # LZW with a fresh table whenever it fills.
    clear, end = 1 << bits, (1 << bits) + 1
    out, acc, nacc = bytearray(), 0, 0
    size, table, nxt = bits + 1, {}, end + 1

    def emit(code):
        nonlocal acc, nacc
        acc |= code << nacc
        nacc += size
        while nacc >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nacc -= 8

    emit(clear)
    prefix = None
    for p in pixels:
        key = (prefix, p)
        if prefix is None:
            prefix = p
        elif key in table:
            prefix = table[key]
        else:
            emit(prefix)
            if nxt < 4096:
                table[key] = nxt
                nxt += 1
                if nxt > (1 << size) and size < 12:
                    size += 1
            else:
                emit(clear)
                table, nxt, size = {}, end + 1, bits + 1
            prefix = p
    emit(prefix)
    emit(end)
    if nacc:
        out.append(acc & 0xFF)
    blocks = b"".join(bytes([len(out[k:k + 255])]) + bytes(out[k:k + 255]) for k in range(0, len(out), 255))
    return (b"GIF89a" + struct.pack("<HHBBB", w, h, 0x80 | (bits - 1), 0, 0)
            + bytes(c for rgb in palette for c in rgb)
            + b"\x21\xf9\x04\x01\x00\x00\x00\x00"
            + b"\x2c" + struct.pack("<HHHHB", 0, 0, w, h, 0) + bytes([bits]) + blocks + b"\x00\x3b")


def ico_bytes(images):
    """An icon file of 32-bit DIB entries, with the AND mask derived from alpha."""
    entries, blobs = [], []
    for rows in images:
        n = len(rows)
        xor = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
        stride = ((n + 31) // 32) * 4
        mask = bytearray()
        for row in reversed(rows):
            line = bytearray(stride)
            for x, p in enumerate(row):
                if p[3] == 0:
                    line[x // 8] |= 0x80 >> (x % 8)
            mask += line
        header = struct.pack("<IiiHHIIiiII", 40, n, n * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        blobs.append(header + xor + bytes(mask))
    offset = 6 + 16 * len(images)
    for rows, blob in zip(images, blobs):
        n = len(rows)
        entries.append(struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(blob), offset))
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs)


def corner_bmp(rows_from_top):
    """A 16 x 16 one-bit bitmap; set bits are cut away. Two spare bytes follow the rows, as the reader asks."""
    stride, h = 4, 16
    pixels = bytearray()
    for y in reversed(range(h)):
        line = bytearray(stride)
        for x in range(16):
            if rows_from_top[y][x]:
                line[x // 8] |= 0x80 >> (x % 8)
        pixels += line
    data_offset = 14 + 40 + 8
    info = struct.pack("<IiiHHIIiiII", 40, 16, h, 1, 1, 0, len(pixels), 2835, 2835, 2, 2)
    palette = b"\xff\xff\xff\x00\x00\x00\x00\x00"
    body = info + palette + bytes(pixels) + b"\0\0"
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, data_offset) + body


def corner_masks():
    base = [[x < (CORNER_ROWS[y] if y < len(CORNER_ROWS) else 0) for x in range(16)] for y in range(16)]
    flip_x = lambda m: [list(reversed(r)) for r in m]
    flip_y = lambda m: list(reversed(m))
    return {
        "corners/bmp_lt.bmp": base,
        "corners/bmp_rt.bmp": flip_x(base),
        "corners/bmp_rb.bmp": flip_y(flip_x(base)),
        "corners/bmp_lb.bmp": flip_y(base),
    }


def build_all():
    files = {}
    for out, (drawings, size) in PICTURES.items():
        if out.endswith(".ico"):
            files[out] = ico_bytes([render(drawings[0], s) for s in size])
            continue
        rows = []
        for d in drawings:
            rows += render(d, size)
        files[out] = gif_bytes(rows) if out.endswith(".gif") else png_bytes(rows)
    for out, mask in corner_masks().items():
        files[out] = corner_bmp(mask)
    return files


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for out, data in build_all().items():
        path = ROOT / out
        if check:
            if not path.exists() or path.read_bytes() != data:
                stale.append(out)
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    if stale:
        sys.exit("pictures differ from their drawings: " + ", ".join(stale))


if __name__ == "__main__":
    main()
