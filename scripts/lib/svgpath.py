"""The part of SVG that the picture scripts of the client and of the launcher both read: number lists, path outlines
(M L H V C Q Z, absolute and relative, curves flattened) and rounded rectangles. Only the standard library."""
import math
import re

NUMBER = r"-?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?"
CURVE_STEPS = 12


def numbers(text):
    return [float(v) for v in re.findall(NUMBER, text or "")]


def path_outlines(d):
    """The outlines of a path, as lists of points; curves become short segments."""
    tokens = re.findall(r"[MLHVCQZmlhvcqz]|" + NUMBER, d)
    outlines, current = [], []
    x = y = 0.0
    start = (0.0, 0.0)
    command = None
    i = 0

    def take(n):
        nonlocal i
        values = [float(t) for t in tokens[i:i + n]]
        i += n
        return values

    while i < len(tokens):
        if re.fullmatch(r"[A-Za-z]", tokens[i]):
            command = tokens[i]
            i += 1
            if command in "Zz":
                if current:
                    outlines.append(current)
                current = []
                x, y = start
                continue
        relative = command.islower()
        c = command.upper()
        if c == "M":
            px, py = take(2)
            if relative:
                px, py = px + x, py + y
            if current:
                outlines.append(current)
            current = [(px, py)]
            x, y = start = (px, py)
            command = "l" if relative else "L"
        elif c == "L":
            px, py = take(2)
            x, y = (px + x, py + y) if relative else (px, py)
            current.append((x, y))
        elif c == "H":
            (px,) = take(1)
            x = px + x if relative else px
            current.append((x, y))
        elif c == "V":
            (py,) = take(1)
            y = py + y if relative else py
            current.append((x, y))
        elif c in "CQ":
            n = 6 if c == "C" else 4
            v = take(n)
            if relative:
                v = [v[k] + (x if k % 2 == 0 else y) for k in range(n)]
            points = [(x, y)] + [(v[k], v[k + 1]) for k in range(0, n, 2)]
            for step in range(1, CURVE_STEPS + 1):
                t = step / CURVE_STEPS
                if c == "C":
                    p0, p1, p2, p3 = points
                    a, b, cc, dd = (1 - t) ** 3, 3 * t * (1 - t) ** 2, 3 * t * t * (1 - t), t ** 3
                    current.append((a * p0[0] + b * p1[0] + cc * p2[0] + dd * p3[0],
                                    a * p0[1] + b * p1[1] + cc * p2[1] + dd * p3[1]))
                else:
                    p0, p1, p2 = points
                    a, b, cc = (1 - t) ** 2, 2 * t * (1 - t), t * t
                    current.append((a * p0[0] + b * p1[0] + cc * p2[0], a * p0[1] + b * p1[1] + cc * p2[1]))
            x, y = current[-1]
        else:
            raise ValueError("path command " + command)
    if current:
        outlines.append(current)
    return outlines


def rounded_rect_outline(x, y, w, h, r, corner_steps):
    """The outline of a rectangle whose corners are quarter circles of radius r, each made of corner_steps
    segments."""
    if r <= 0:
        return [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]
    r = min(r, w / 2, h / 2)
    points = []
    for (cx, cy, a0) in ((x + w - r, y + r, -90), (x + w - r, y + h - r, 0), (x + r, y + h - r, 90),
                         (x + r, y + r, 180)):
        for k in range(corner_steps + 1):
            a = math.radians(a0 + 90 * k / corner_steps)
            points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return points
