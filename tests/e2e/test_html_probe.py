"""The probe that lets end-to-end tests of the client find an element by id, read its text and state and learn
where to click, in a program that maps the engine from memory."""


from harness import BUILD, wait_for
from htmlview import Probe, windows_path

UISHOW = BUILD / "tests" / "programs" / "uishow" / "uishow.exe"



def test_the_probe_reads_a_dialog_and_its_answers_follow_the_users_input(world):
    out = world.prefix.parent / "login.out"
    world.start(UISHOW, "login", "--lang", "en", "--out", windows_path(out))
    probe = Probe(world)
    login = probe.element("LOGIN", 30)
    assert login.visible and login.kind == 4 and login.value == ""
    world.click(*login.centre)
    world.type("probe@example.com")
    wait_for(lambda: probe.find("LOGIN").value == "probe@example.com", 15, "the typed login")
    remember = probe.element("REMEMBER")
    checked = remember.checked
    world.click(remember.x + 8, remember.y + remember.h // 2)
    wait_for(lambda: probe.find("REMEMBER").checked != checked, 15, "the box toggled")
    assert probe.find("OK").text == "OK"
    assert probe.query("style", "OK", "cursor") == "ok\tpointer"
