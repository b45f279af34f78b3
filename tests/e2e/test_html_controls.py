"""The engine's controls, worked by real mouse and keyboard input through the test host, with the engine loaded by
the system loader and mapped from memory as the client does."""

import os
from pathlib import Path

import pytest

from htmlview import View
from harness import wait_for


@pytest.fixture(params=["loaded", "mapped"])
def view(request, world):
    return View(world, "controls.html", memory=request.param == "mapped")


def test_typing_replaces_the_text_of_a_field(view, world):
    view.click("NAME")
    world.key("ctrl+a")
    world.type("Kestra 1")
    wait_for(lambda: view.find("NAME").value == "Kestra 1", 10, "the typed text")
    assert view.find("NAME").kind == 4
    world.key("BackSpace", "BackSpace")
    wait_for(lambda: view.find("NAME").value == "Kestra", 10, "the shortened text")
    assert "edit NAME NAME" in view.events()


def test_check_box_toggles_then_clicks_and_radio_reports_only_the_new_choice(view, world):
    view.click("AGREE")
    view.wait_event("click AGREE AGREE")
    events = view.events()
    assert events.index("state AGREE AGREE") < events.index("click AGREE AGREE")
    assert view.find("AGREE").checked
    view.click("FAST")
    view.wait_event("click FAST FAST")
    assert view.find("FAST").checked and not view.find("SLOW").checked
    assert "state FAST FAST" in view.events()
    assert "state SLOW SLOW" not in view.events()


def test_tabs_show_the_body_of_the_chosen_header(view, world):
    assert view.find("BODY_ONE").visible and not view.find("BODY_TWO").visible
    view.click("TAB_TWO")
    view.wait_event("expanded TAB_TWO TAB_TWO")
    assert view.find("BODY_TWO").visible and not view.find("BODY_ONE").visible
    assert view.find("TAB_TWO").state & 0x20


def test_lists_select_by_mouse_and_drop_downs_by_keys(view, world):
    option = view.element("USERS")
    # The second option of the list: a numeric value still reads as text.
    world.click(option.x + 20, option.y + 4 + 20 + 10)
    view.wait_event("select USERS ")
    assert view.find("USERS").value == "12" and view.find("USERS").kind == 4
    view.click("LANG")
    world.key("Escape")
    world.key("Down")
    wait_for(lambda: view.find("LANG").value == "3", 10, "the next language")
    assert view.find("LANG").kind == 2


def test_return_and_escape_click_the_default_buttons(view, world):
    view.click("COUNT")
    world.key("Return")
    view.wait_event("click OK OK")
    world.key("Escape")
    view.wait_event("click CANCEL CANCEL")
    # A disabled button takes no clicks.
    view.click("APPLY")
    world.key("Return")
    wait_for(lambda: view.events().count("click OK OK") == 2, 10, "a second click of OK")
    assert "click APPLY APPLY" not in view.events()


def test_the_page_looks_finished(view, world, request):
    view.click("NOTES")
    folder = Path(os.environ.get("KESTRA_SANDBOX_ARTIFACTS") or view.log_path.parent)
    shot = world.screenshot(folder / f"controls-{request.node.callspec.id}.png")
    assert shot.stat().st_size > 10000
