"""Publishing as a publisher does it: the real Kestra.exe, logged in as alice through its login dialog, runs "Publish
items..." and "Publish achievements..." from its tray menu; the file is chosen in the system's open dialog, and the
service and the manifest show the outcome."""

import re

from harness import wait_for
from publishing import png, serving, windows_path
from test_client_session import PUBLISHER, Client, fresh_settings  # noqa: F401 (the fixture is used by name)
from test_publishing_achievements import manifest as achievements_manifest
from test_publishing_items import item_xml, make_content, write_manifest
from harness.service import ACCOUNTS

GUID = re.compile(r"<guid>([0-9A-F-]{36})</guid>")


def boxes(world):
    return [w for w in world.windows() if w.cls == "#32770"]


def box_titled(world, title, timeout=120):
    return wait_for(lambda: next((w for w in boxes(world) if w.title == title), None), timeout, f"the box {title!r}")


def answer(world, box, label):
    """Clicks the box's button of that label, as a user does."""
    button = wait_for(lambda: next((c for c in world.children(box) if c.title.replace("&", "") == label), None), 15,
                      f"the button {label!r} of {box.title!r}")
    world.click(*button.centre)
    wait_for(lambda: all(w.hwnd != box.hwnd for w in boxes(world)), 15, f"the box {box.title!r} to close")


def choose_file(world, path):
    """Types the file's path into the open dialog's name field, as a user does, and opens it."""
    dialog = box_titled(world, "Select file", 30)
    name = wait_for(lambda: next((c for c in world.children(dialog) if c.cls == "Edit"), None), 15, "the name field")
    world.click(*name.centre)
    world.key("ctrl+a")
    world.type(windows_path(path))
    wait_for(lambda: any(c.hwnd == name.hwnd and c.title == windows_path(path) for c in world.children(dialog)), 15,
             "the path in the name field")
    world.key("Return")
    # The publishing that follows runs inside the menu's command; the next box shows what came of it.


def logged_in_client(world, service):
    serving(service)
    client = Client(world).start()
    client.log_in(*ACCOUNTS["alice"])
    service.wait_for_request("/friends.php", timeout=60)
    return client


def test_items_and_achievements_are_published_from_the_tray(world, service, tmp_path):
    client = logged_in_client(world, service)

    make_content(tmp_path)
    (tmp_path / "icon.png").write_bytes(png(120, 75))
    items = write_manifest(tmp_path, [item_xml("Marsh Roads", "marsh_roads", "<icon>icon.png</icon>")])
    client.choose(PUBLISHER, "Publish items...")
    choose_file(world, items)
    answer(world, box_titled(world, "XML file processed", 300), "OK")
    guid = GUID.search(items.read_text(encoding="utf-8")).group(1)
    item = service.state()["items"][guid]
    assert item["title"] == "Marsh Roads" and item["icon"] and item["torrent"]

    achievements = achievements_manifest(tmp_path)
    client.choose(PUBLISHER, "Publish achievements...")
    choose_file(world, achievements)
    answer(world, box_titled(world, "Achievements management"), "Yes")  # the surplus ones go inactive
    answer(world, box_titled(world, "XML file processed"), "OK")
    state = service.state()["titles"]["HRW"]["achievements"]
    assert state["first_steps"]["texts"]["en"]["name"] == "First steps" and state["harrowed"]["active"] is False

    assert client.exit() == 0
