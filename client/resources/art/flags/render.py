#!/usr/bin/env python3
"""Turns the language flags of the game-items wizard into the PNG files that its page shows, with the drawing code of
the client's other pictures.

    client/resources/art/flags/render.py          rewrites img/flags/*.png
    client/resources/art/flags/render.py --check  fails when a flag on disk differs from its drawing
"""
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
import render as pictures  # noqa: E402  the shared rasteriser beside this folder

FLAGS = ["gb", "fr", "it", "de", "es", "ru", "pl"]


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for flag in FLAGS:
        data = pictures.png_bytes(pictures.render(f"flags/{flag}.svg", 16))
        path = pictures.ROOT / "img" / "flags" / f"{flag}.png"
        if check:
            if not path.exists() or path.read_bytes() != data:
                stale.append(path.name)
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    if stale:
        sys.exit("flags differ from their drawings: " + ", ".join(stale))


if __name__ == "__main__":
    main()
