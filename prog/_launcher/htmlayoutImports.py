#!/usr/bin/env python3
"""Writes the module-definition file of htmlayout.dll's exports with their stdcall argument sizes, from the engine's
header. The launcher imports the DLL through a library made from it: the compiler calls NAME@SIZE, and the DLL
exports the plain NAME.

    htmlayoutImports.py HEADER OUTPUT
"""
import re
import sys

# Parameters passed by value that are larger than a machine word.
SIZES = {"POINT": 8, "SIZE": 8, "RECT": 16}


def exports(header):
    text = re.sub(r"\s+", " ", header)
    for name, parameters in re.findall(r"\b[A-Z_]+ WINAPI (\w+)\(([^)]*)\);", text):
        size = 0
        for parameter in filter(None, (p.strip() for p in parameters.split(","))):
            if parameter == "void":
                continue
            size += 4 if "*" in parameter else SIZES.get(parameter.split()[0], 4)
        yield name, size


def main():
    header, output = sys.argv[1:3]
    with open(header, encoding="utf-8") as f:
        names = list(exports(f.read()))
    if not names:
        sys.exit("no exports found in " + header)
    with open(output, "w", encoding="utf-8") as f:
        f.write("LIBRARY htmlayout.dll\nEXPORTS\n")
        for name, size in names:
            f.write("    %s@%d\n" % (name, size))


if __name__ == "__main__":
    main()
