"""The game-items wizard against the stand-in, worked with real mouse and keys: a user publishes an item of a title
whose name holds ' and <, updates it and deletes it; Cancel ends the wizard without a change."""

import pytest

from publishing import Wizard, serving


TITLE = "Tom's <marsh> map"


def own_items(service, title=TITLE):
    return [item for item in service.state()["game_items"].values() if item["title"] == title]


@pytest.fixture
def item_file(tmp_path):
    path = tmp_path / "marsh_map.zip"
    path.write_bytes(b"PK\x05\x06" + bytes(18))
    return path


def test_publish_update_and_delete_an_item(world, service, tmp_path, item_file):
    serving(service)

    wizard = Wizard(world, tmp_path, "HRW", item_file)
    wizard.until("STEP_1", lambda e: e.visible, "the first page")
    wizard.click("NEXT")
    wizard.until("STEP_2", lambda e: e.visible, "the second page")
    wizard.type_into("TITLE", TITLE)
    wizard.type_into("SHORT_DESCRIPTION_EN", "A map of the marsh")
    wizard.type_into("DESCRIPTION_EN", "Roads, ferries and a lantern or two.")
    wizard.click("NEXT")
    assert wizard.result() == "1"
    [item] = own_items(service)
    assert item["descriptions"]["en"] == {"short": "A map of the marsh", "full": "Roads, ferries and a lantern or two."}
    upload = dict(service.requests("game_item_add.php")[-1]["fields"])
    assert upload["tags"] == "" and "update" not in upload

    wizard = Wizard(world, tmp_path, "HRW", item_file)
    wizard.click("GAME_ITEM_UPDATE")
    wizard.click("NEXT")
    wizard.until("EXISTING_ITEMS", lambda e: e.enabled, "the user's items to arrive")
    options = service.requests("game_items_get.php")
    assert len(options) == 1
    wizard.until("TITLE", lambda e: e.value, "an item to be loaded into the page")
    wizard.click("NEXT")
    assert wizard.result() == "1"
    update = dict(service.requests("game_item_add.php")[-1]["fields"])
    assert update["update"] == "1" and update["guid"] in service.state()["game_items"]

    wizard = Wizard(world, tmp_path, "HRW", item_file)
    wizard.click("GAME_ITEM_DELETE")
    wizard.click("NEXT")
    wizard.until("NEXT", lambda e: e.text == "Delete", "the page to offer the deletion")
    wizard.until("EXISTING_ITEMS", lambda e: e.enabled, "the user's items to arrive")
    wizard.click("NEXT")
    assert wizard.result() == "1"
    deleted = dict(service.requests("game_item_del.php")[-1]["fields"])
    assert deleted["guid"] not in service.state()["game_items"]


def test_cancel_changes_nothing(world, service, tmp_path, item_file):
    serving(service)
    before = len(service.state()["game_items"])
    wizard = Wizard(world, tmp_path, "HRW", item_file)
    wizard.until("STEP_1", lambda e: e.visible, "the first page")
    wizard.click("CANCEL")
    assert wizard.result() == "2"
    assert len(service.state()["game_items"]) == before
    assert not service.requests("game_item_add.php")
