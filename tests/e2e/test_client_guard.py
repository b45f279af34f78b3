"""The client refuses to start beside its own setup's updater: a running "kupdate" program keeps it out."""

from test_client_session import Client, fresh_settings  # noqa: F401


def test_a_running_updater_keeps_the_client_from_starting(world):
    client = Client(world)
    notepad = world.prefix / "drive_c" / "windows" / "system32" / "notepad.exe"
    updater = world.prefix / "drive_c" / "kupdate_client.exe"
    updater.write_bytes(notepad.read_bytes())
    world.start(updater)
    world.window(title="Notepad")
    blocked = world.run(client.exe)
    assert blocked.returncode == 0
    assert client.main_window() is None
    assert not [w for w in world.windows() if w.cls == "__winex11_standalone_tray"], "no tray icon was added"
