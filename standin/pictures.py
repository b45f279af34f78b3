"""Small pictures for the seed data, drawn here and written as PNG (8-bit RGB, one zlib stream)."""

import struct
import zlib


def png(width, height, pixel):
    """PNG bytes of an image whose colour at (x, y) is pixel(x, y) -> (r, g, b)."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # filter type None for every row
        for x in range(width):
            raw.extend(pixel(x, y))
    return (
        b"\x89PNG\r\n\x1a\n"
        + _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
        + _chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + _chunk(b"IEND", b"")
    )


def _chunk(kind, payload):
    return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))


def _mix(a, b, t):
    return tuple(round(p + (q - p) * t) for p, q in zip(a, b))


def _lighter(colour, amount=0.55):
    return _mix(colour, (255, 255, 255), amount)


def avatar(colour, size=96):
    """A head-and-shoulders silhouette on a soft vertical gradient of the user's colour."""
    top, bottom, figure = _lighter(colour, 0.25), colour, _lighter(colour, 0.8)
    cx, head_y, head_r = size / 2, size * 0.38, size * 0.19
    shoulders_y, shoulders_r = size * 1.02, size * 0.42

    def pixel(x, y):
        dx = x + 0.5 - cx
        in_head = dx * dx + (y + 0.5 - head_y) ** 2 <= head_r * head_r
        in_body = dx * dx + (y + 0.5 - shoulders_y) ** 2 <= shoulders_r * shoulders_r
        return figure if in_head or in_body else _mix(top, bottom, y / size)

    return png(size, size, pixel)


def badge(colour, size=240):
    """An achievement badge: a five-pointed star in a ring."""
    import math

    back, ring, star = (34, 38, 46), colour, _lighter(colour, 0.6)
    c, outer, inner = size / 2, size * 0.46, size * 0.38
    points = []
    for i in range(10):
        radius = inner * (0.95 if i % 2 == 0 else 0.42)
        angle = -math.pi / 2 + i * math.pi / 5
        points.append((c + radius * math.cos(angle), c + radius * math.sin(angle)))

    def in_star(x, y):
        inside = False
        for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
            if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                inside = not inside
        return inside

    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        distance = ((px - c) ** 2 + (py - c) ** 2) ** 0.5
        if distance > outer:
            return back
        if distance > inner:
            return ring
        return star if in_star(px, py) else _mix(back, ring, 0.25)

    return png(size, size, pixel)


def scene(colour, width, height):
    """A picture for items: a sky gradient over hills, in the item's colour."""
    import math

    sky_top, sky_bottom = _lighter(colour, 0.7), _lighter(colour, 0.3)
    near, far = _mix(colour, (0, 0, 0), 0.35), colour

    def pixel(x, y):
        u, v = x / width, y / height
        if v > 0.72 + 0.08 * math.sin(u * 9.0):
            return near
        if v > 0.58 + 0.1 * math.sin(u * 5.0 + 1.3):
            return far
        return _mix(sky_top, sky_bottom, v)

    return png(width, height, pixel)
