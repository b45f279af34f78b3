"""The client refuses to start beside its own setup: a running "kupdate" program or the setup's mutex keeps it out,
quietly; a damaged engine ends the start with 1."""

from harness import WINTOOL, wait_for
from test_client_session import Client, fresh_settings  # noqa: F401

SETUP_MUTEX = "Kestra_setup_mutex__"


def test_a_running_setup_keeps_the_client_from_starting(world):
    client = Client(world)
    setup = world.start(WINTOOL, "hold", SETUP_MUTEX, 120000)
    wait_for(lambda: world.wintool("mutex", SETUP_MUTEX)[0] == 0, 15, "the setup's mutex")
    assert client.run_to_end() == 0
    assert client.main_window() is None
    assert not [w for w in world.windows() if w.cls == "__winex11_standalone_tray"], "no tray icon was added"
    setup.kill()


def test_a_running_updater_keeps_the_client_from_starting(world):
    client = Client(world)
    notepad = world.prefix / "drive_c" / "windows" / "system32" / "notepad.exe"
    updater = world.prefix / "drive_c" / "kupdate_client.exe"
    updater.write_bytes(notepad.read_bytes())
    world.start(updater)
    world.window(title="Notepad")
    assert client.run_to_end() == 0
    assert client.main_window() is None
    assert not [w for w in world.windows() if w.cls == "__winex11_standalone_tray"], "no tray icon was added"


def test_a_damaged_engine_resource_ends_the_start_with_1(world):
    from harness import BUILD

    image = (BUILD / "client" / "core" / "htmlayout.image").read_bytes()
    program = (world.dist / "Kestra" / "Kestra.exe").read_bytes()
    at = program.find(image[:4096])
    assert at > 0, "the engine's image is not in the program"
    header = int.from_bytes(image[0x3C:0x40], "little")
    damaged = bytearray(program)
    damaged[at + header:at + header + 4] = b"XX\0\0"  # no PE signature
    folder = world.dist / "Damaged"
    folder.mkdir(exist_ok=True)
    (folder / "Kestra.exe").write_bytes(bytes(damaged))
    (folder / "Kestra.ini").write_bytes((world.dist / "Kestra" / "Kestra.ini").read_bytes())
    client = Client(world)
    assert client.run_to_end(folder / "Kestra.exe") == 1
    assert client.main_window() is None
    assert not [w for w in world.windows() if w.cls == "__winex11_standalone_tray"], "no tray icon was added"
