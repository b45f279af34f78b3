"""The harness itself: a window is found, typed into and read back as another process sees it."""

from harness import wait_for


def test_typed_text_reaches_the_focused_field_and_reads_back(world):
    world.start("notepad")
    window = world.window(title="Notepad")
    world.click(*window.centre)
    world.type("hello, world")

    def edit_text():
        edit = next((c for c in world.children(window) if c.cls.lower() == "edit"), None)
        return edit and edit.title == "hello, world"

    wait_for(edit_text, what="the typed text in the edit field")


def test_a_missing_class_is_reported_as_none(world):
    assert world.find_class("No_such_class__") is None
