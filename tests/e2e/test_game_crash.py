"""A crash of the real client, put into its UI thread from outside by the test game: the client's guard shows the
fatal report, and the report that reaches the service carries the e-mail address only when the user ticked the box,
which is offered only while somebody is logged in."""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "programs" / "testgame"))

from driver import Client, Game  # noqa: E402
from harness import ROOT, wait_for  # noqa: E402
from harness.service import ACCOUNTS  # noqa: E402
from htmlview import Probe  # noqa: E402

ALICE = ACCOUNTS["alice"]
SHOTS = ROOT / "build" / "test-results" / "screens"


def reports(service):
    return sorted(service.folder.rglob("reports/*.txt"))


@pytest.mark.parametrize("logged_in, ticked", [(True, True), (True, False), (False, False)],
                         ids=["ticked", "not-ticked", "logged-out"])
def test_after_a_crash_the_fatal_report_is_shown_and_sent_with_the_email_only_when_ticked(world, service, logged_in,
                                                                                         ticked):
    # Unread news would open its dialog over the report, and the probe looks at the first dialog it finds.
    service.fault("/get_news.php", "404")
    client = Client(world).start()
    game = Game(world)
    if logged_in:
        assert game.login(*ALICE) == 0
    assert any(line.startswith("crashed ") for line in game._run("crash-client"))

    world.window(title="Fatal error", cls="ktHTMLBasedDlg", timeout=30)
    probe = Probe(world, title="Fatal error")
    probe.element("SEND_REPORT")
    row = probe.element("ATTACH_EMAIL_ROW")
    assert row.visible == logged_in
    SHOTS.mkdir(parents=True, exist_ok=True)
    world.screenshot(SHOTS / f"fatal-report-{'in' if logged_in else 'out'}.png")
    if logged_in:
        assert not probe.find("ATTACH_EMAIL").checked
    if ticked:
        box = probe.find("ATTACH_EMAIL")
        world.click(box.x + 8, box.y + box.h // 2)
        wait_for(lambda: probe.find("ATTACH_EMAIL").checked, 15, "the box ticked")
    world.click(*probe.find("SEND_REPORT").centre)

    service.wait_for_request("bugreport.php", 30)
    report = wait_for(lambda: reports(service), 15, "the stored report")[0].read_text(encoding="utf-8")
    assert report.startswith("Kestra client ")
    assert "\n\nAccess violation" in report and "Call stack:" in report
    assert report.endswith("\n\n" + ALICE[0]) == ticked
    assert (ALICE[0] in report) == ticked

    # The client tells that the report went out, and ends after the crash of its UI thread.
    world.window(cls="#32770", timeout=30)
    world.key("Return")
    client.wait_gone()
