#!/usr/bin/env python3
"""The client's locale texts: checks the UTF-8 sources and converts them into the resources the text table reads.

    locales.py build --out DIR SOURCE...   writes DIR/<language>.locale (UTF-16LE) and DIR/locales.rc
    locales.py check-page PAGE...          fails when two element ids of one page have the same text id

A source is named after its language (en.txt); its first line is the language's own name, every further line is
KEY = text, with blank lines and lines starting with '#' skipped. English is the reference: every language must hold
exactly its keys, with the same printf conversions in the same order and as many \\0 escapes. Text ids are a weak
hash of the key, so two keys (or two ids of a page) with one id are refused.
"""
import re
import sys
from pathlib import Path

KEY = re.compile(r"^[A-Z0-9_]+$")
# A conversion as the runtime's formatter reads it; a doubled %% is none.
CONVERSION = re.compile(r"%(?:%|[-+ #0]*(?:\*|\d+)?(?:\.(?:\*|\d+))?(?:I64|I32|ll|l|h|w|I)?[a-zA-Z]?)")
REFERENCE = "en"


def text_id(key: str) -> int:
    value = 0
    for i, c in enumerate(key.encode("latin-1")):
        value = (value + c * c * c + c * i) & 0xFFFFFFFF
    return value


def conversions(text: str) -> list:
    return [m.group(0) for m in CONVERSION.finditer(text) if m.group(0) != "%%"]


class Locale:
    def __init__(self, path: Path, errors: list):
        self.path = path
        self.code = path.stem
        self.entries = {}
        lines = path.read_text(encoding="utf-8").splitlines()
        if not lines or not lines[0].strip() or "=" in lines[0]:
            errors.append(f"{path.name}: the first line must be the language's own name")
            self.name = ""
            return
        self.name = lines[0].strip().lstrip("\ufeff")
        for number, line in enumerate(lines[1:], start=2):
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            key, sep, text = line.partition("=")
            key = key.strip()
            if not sep or not KEY.match(key):
                errors.append(f"{path.name}:{number}: expected KEY = text")
                continue
            if key in self.entries:
                errors.append(f"{path.name}:{number}: {key} appears twice")
                continue
            text = text.strip()
            if "\n" in text or "\r" in text:
                errors.append(f"{path.name}:{number}: write line breaks as \\n")
            self.entries[key] = text

    def resource_bytes(self) -> bytes:
        lines = ["\ufeff" + self.name]
        lines += [f"{key}\t= {text}" for key, text in self.entries.items()]
        return "\r\n".join(lines).encode("utf-16-le") + "\r\n".encode("utf-16-le")


def check(locales: dict, errors: list):
    reference = locales.get(REFERENCE)
    if reference is None:
        errors.append(f"no {REFERENCE}.txt: English is the reference language")
        return
    owners = {}
    for key in reference.entries:
        other = owners.setdefault(text_id(key), key)
        if other != key:
            errors.append(f"{key} and {other} have the same text id {text_id(key)}: rename one")
    for code, locale in locales.items():
        if locale is reference:
            continue
        for key in reference.entries.keys() - locale.entries.keys():
            errors.append(f"{locale.path.name}: {key} is missing")
        for key in locale.entries.keys() - reference.entries.keys():
            errors.append(f"{locale.path.name}: {key} is not in {REFERENCE}.txt")
        for key, english in reference.entries.items():
            text = locale.entries.get(key)
            if text is None:
                continue
            if conversions(text) != conversions(english):
                errors.append(f"{locale.path.name}: {key} has the conversions {conversions(text)}, "
                              f"English has {conversions(english)}")
            if text.count("\\0") != english.count("\\0"):
                errors.append(f"{locale.path.name}: {key} needs as many \\0 as in English")


def build(out: Path, sources: list) -> int:
    errors = []
    locales = {}
    for source in sources:
        locale = Locale(Path(source), errors)
        locales[locale.code] = locale
    check(locales, errors)
    if errors:
        for e in errors:
            print(f"locales: {e}", file=sys.stderr)
        return 1
    out.mkdir(parents=True, exist_ok=True)
    rc = []
    for code, locale in sorted(locales.items()):
        target = out / f"{code}.locale"
        data = locale.resource_bytes()
        if not target.exists() or target.read_bytes() != data:
            target.write_bytes(data)
        rc.append(f'{code.upper()}_LOCALE RCDATA "{target.as_posix()}"')
    (out / "locales.rc").write_text("\n".join(rc) + "\n", encoding="ascii")
    return 0


def check_pages(pages: list) -> int:
    failed = 0
    for page in pages:
        ids = re.findall(r"""\bid\s*=\s*["']([^"']+)["']""", Path(page).read_text(encoding="utf-8"))
        owners = {}
        for element in dict.fromkeys(ids):
            other = owners.setdefault(text_id(element), element)
            if other != element:
                print(f"locales: {page}: the ids {element} and {other} have the same text id", file=sys.stderr)
                failed = 1
    return failed


def main(argv: list) -> int:
    if len(argv) >= 4 and argv[1] == "build" and argv[2] == "--out":
        return build(Path(argv[3]), argv[4:])
    if len(argv) >= 2 and argv[1] == "check-page":
        return check_pages(argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
