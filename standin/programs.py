"""The programs that the service hands out: the client's update installer, the downloader's setup and
the items' downloader. They are taken from the programs folder given on the command line (where the
sandbox puts signed builds); a name that is missing there is served as a stand-in program that only
exits with code 0, so that every download still carries a well-formed 32-bit Windows executable."""

import struct
from functools import lru_cache

CLIENT_INSTALLER = "kupdate.exe"
DOWNLOADER_SETUP = "install_downloader.exe"
ITEM_DOWNLOADER = "item_downloader.exe"


def program_bytes(settings, name):
    folder = settings.programs
    if folder is not None:
        path = folder / name
        if path.is_file():
            return path.read_bytes()
    return stub_program()


@lru_cache(maxsize=1)
def stub_program():
    """A PE32 GUI program of one section whose entry point returns 0 (xor eax, eax; ret)."""
    file_alignment, section_alignment, image_base = 0x200, 0x1000, 0x400000
    code = b"\x31\xc0\xc3"

    dos = bytearray(0x40)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, 0x40)

    # Machine i386; one section; no symbols; optional header of 0xE0 bytes; executable, 32-bit, no relocations.
    coff = struct.pack("<HHIIIHH", 0x014C, 1, 0, 0, 0, 0xE0, 0x0103)
    optional = struct.pack(
        "<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII",
        0x10B, 1, 0,  # PE32, linker version
        file_alignment, 0, 0,  # sizes of code, initialised and uninitialised data
        section_alignment, section_alignment, 2 * section_alignment,  # entry point, base of code, base of data
        image_base, section_alignment, file_alignment,
        4, 0, 0, 0, 4, 0,  # operating system, image and subsystem versions
        0,  # reserved
        2 * section_alignment, file_alignment,  # size of image, size of headers
        0, 2, 0,  # checksum, GUI subsystem, no DLL characteristics
        0x100000, 0x1000, 0x100000, 0x1000,  # stack and heap
        0, 16,  # loader flags, number of data directories
    ) + bytes(16 * 8)
    section = struct.pack(
        "<8sIIIIIIHHI", b".text", len(code), section_alignment, file_alignment, file_alignment, 0, 0, 0, 0, 0x60000020
    )
    headers = bytes(dos) + b"PE\0\0" + coff + optional + section
    return headers.ljust(file_alignment, b"\0") + code.ljust(file_alignment, b"\0")
