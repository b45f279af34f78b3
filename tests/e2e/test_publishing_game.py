"""The game-items wizard as a game opens it: the real Kestra.exe, logged in as alice, gets command 0xC from the test
game and shows the wizard, which a user works with mouse and keys; the game's answer comes when the wizard closes.
The title holds ' and <, which must reach the service and come back into the page as text."""

import sys
import threading
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "programs" / "testgame"))

from driver import Client, Game, request, string  # noqa: E402
from harness import wait_for  # noqa: E402
from harness.service import ACCOUNTS  # noqa: E402
from htmlview import windows_path  # noqa: E402
from publishing import DISABLED, ClientPage, answer, children, serving  # noqa: E402
from test_client_session import fresh_settings  # noqa: E402,F401 (each test starts without the settings before)

TITLE = "Tom's <marsh> map"
ALICE_ID = 1001


class GameRequest:
    """Command 0xC sent by the game on a thread of its own: its answer waits for the wizard."""

    def __init__(self, game, number, item_file):
        self.replies = None
        data = request(0xC, number, string("HRW") + string(windows_path(item_file)))
        self.thread = threading.Thread(target=lambda: setattr(self, "replies", game.pipe(data, 240000)))
        self.thread.start()

    def status(self, timeout=60):
        self.thread.join(timeout)
        assert not self.thread.is_alive(), "the game got no answer"
        [reply] = self.replies
        assert reply.code == 0xC
        return reply.status


@pytest.fixture
def game(world, service):
    serving(service)
    Client(world).start()
    game = Game(world)
    assert game.login(*ACCOUNTS["alice"]) == 0
    service.wait_for_request("/friends.php", timeout=60)
    # The news that greet a login are read and closed first: the wizard is then the client's only page.
    news = ClientPage(world)
    news.click("CLOSE")
    # The chat window, of the same class, lives hidden beside the dialogs: only shown dialogs count.
    wait_for(lambda: not any(w.cls == "ktHTMLBasedDlg" for w in world.windows()), 20, "the news to close")
    return game


@pytest.fixture
def item_file(tmp_path):
    path = tmp_path / "marsh_map.zip"
    path.write_bytes(b"PK\x05\x06" + bytes(18))
    return path


def choose_item(page, service, guid):
    """Picks the item in the drop-down of the user's items, which lists them by title."""
    mine = [g for g, item in sorted(service.state()["game_items"].items(), key=lambda entry: entry[1]["title"])
            if item["title_id"] == "HRW" and item["author"] == ALICE_ID]
    box = page.until("EXISTING_ITEMS", lambda e: e.visible and not e.state & DISABLED, "the user's items to arrive")
    world = page.world
    before = {w.hwnd for w in world.windows()}
    world.click(*box.centre)
    # The open list is a window of its own, below the box or above it, with one row for each item.
    listed = wait_for(lambda: next((w for w in world.windows() if w.hwnd not in before and w.cls.lower() == "static"
                                    and w.bottom - w.top >= 20 * len(mine)), None), 15, "the list of items to open")
    world.click(box.x + box.w // 2, listed.top + 10 + 20 * mine.index(guid))
    page.until("EXISTING_ITEMS", lambda e: e.value == guid, "the clicked item to be chosen")


def own_items(service):
    return [item for item in service.state()["game_items"].values() if item["title"] == TITLE]


def test_the_game_opens_the_wizard_to_publish_update_and_delete_an_item(world, service, game, item_file):
    asked = GameRequest(game, 31, item_file)
    wizard = ClientPage(world)
    wizard.until("STEP_1", lambda e: e.visible, "the wizard's first page")
    wizard.click("NEXT")
    wizard.until("STEP_2", lambda e: e.visible, "the item's page")
    wizard.type_into("TITLE", TITLE)
    wizard.type_into("SHORT_DESCRIPTION_EN", "A map of the marsh")
    wizard.type_into("DESCRIPTION_EN", "Roads, ferries and a lantern or two.")
    wizard.click("NEXT")
    assert asked.status() == 0
    [item] = own_items(service)
    assert item["descriptions"]["en"] == {"short": "A map of the marsh", "full": "Roads, ferries and a lantern or two."}
    upload = dict(service.requests("game_item_add.php")[-1]["fields"])
    assert upload["tags"] == "" and "update" not in upload, "no tag chosen is still said"

    asked = GameRequest(game, 32, item_file)
    wizard.click("GAME_ITEM_UPDATE")
    wizard.click("NEXT")
    # The list opens on the first item it got, which may be either: choosing the other one first shows that a
    # click changes the choice.
    [other] = [g for g, entry in service.state()["game_items"].items()
               if entry["author"] == ALICE_ID and entry["title"] == "Night Skin"]
    choose_item(wizard, service, other)
    wizard.until("TITLE", lambda e: e.value == "Night Skin", "the other item's title loaded into the page")
    choose_item(wizard, service, item["guid"])
    # The service's title comes back into the page as text, not as markup.
    wizard.until("TITLE", lambda e: e.value == TITLE, "the item's title loaded into the page")
    wizard.type_into("SHORT_DESCRIPTION_EN", " again", "A map of the marsh again")
    wizard.click("NEXT")
    assert asked.status() == 0
    update = dict(service.requests("game_item_add.php")[-1]["fields"])
    assert update["update"] == "1" and update["guid"] == item["guid"]
    assert len(service.requests("game_items_get.php")) == 1, "the list is asked for once"
    assert own_items(service)[0]["descriptions"]["en"]["short"].endswith(" again")

    asked = GameRequest(game, 33, item_file)
    wizard.click("GAME_ITEM_DELETE")
    wizard.click("NEXT")
    wizard.until("NEXT", lambda e: e.text == "Delete", "the page to offer the deletion")
    choose_item(wizard, service, item["guid"])
    wizard.until("TITLE", lambda e: e.value == TITLE, "the item's title shown for the deletion")
    wizard.click("NEXT")
    assert asked.status() == 0
    assert own_items(service) == []


def test_cancel_answers_the_game_with_one_and_changes_nothing(world, service, game, item_file):
    before = dict(service.state()["game_items"])
    asked = GameRequest(game, 41, item_file)
    wizard = ClientPage(world)
    wizard.until("STEP_1", lambda e: e.visible, "the wizard's first page")
    wizard.click("CANCEL")
    assert asked.status() == 1
    assert service.state()["game_items"] == before and not service.requests("game_item_add.php")


def test_an_item_file_past_the_limit_is_named_and_never_sent(world, service, game, tmp_path):
    huge = tmp_path / "huge_map.zip"
    with open(huge, "wb") as out:  # sparse: an archive's end record, then nothing up to the size
        out.write(b"PK\x05\x06" + bytes(18))
        out.truncate((64 << 20) + 1)
    asked = GameRequest(game, 42, huge)
    wizard = ClientPage(world)
    wizard.until("STEP_1", lambda e: e.visible, "the wizard's first page")
    wizard.click("NEXT")
    wizard.until("STEP_2", lambda e: e.visible, "the item's page")
    wizard.type_into("TITLE", "Huge map")
    wizard.type_into("SHORT_DESCRIPTION_EN", "Too big")
    wizard.type_into("DESCRIPTION_EN", "More than the service takes.")
    wizard.click("NEXT")
    box = world.window(cls="#32770", timeout=30)
    texts = [c.title for c in children(world, box) if c.cls == "Static" and c.title]
    assert (box.title, texts[-1]) == ("File reading error", f'The item file "{windows_path(huge)}" is larger than '
                                      "64 MB, more than the service takes. Choose a smaller file.")
    answer(world, box, "OK")
    wizard.click("CANCEL")
    assert asked.status() == 1
    assert not service.requests("game_item_add.php")
