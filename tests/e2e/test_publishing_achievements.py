"""Publishing achievements as a publisher does it, with the real Kestra.exe logged in as alice and "Publish
achievements..." chosen from its tray menu against the stand-in: achievements the manifest no longer lists are
offered for deactivation and the rest arrive with their texts and icons; a service that does not answer ends the run
without the success box."""

import pytest

from publishing import Publisher, png
from test_client_session import fresh_settings  # noqa: F401 (each test starts without the settings before)

SUCCESS = ("XML file processed", "XML file successfully processed.")


@pytest.fixture
def publisher(world, service):
    return Publisher(world, service)


def manifest(folder):
    (folder / "icons").mkdir(exist_ok=True)
    (folder / "icons" / "first.png").write_bytes(png(240, 240))
    (folder / "icons" / "ferry.png").write_bytes(png(240, 240, (200, 80, 40)))
    path = folder / "achievements.xml"
    path.write_text("""<?xml version="1.0" encoding="UTF-8"?>
<titles>
  <achievements>
    <title_id>HRW</title_id>
    <achievement>
      <id>first_steps</id>
      <icon>icons/first.png</icon>
      <description>
        <en><name>First steps</name><description>Finish the tutorial.</description></en>
        <de><name>Erste Schritte</name><description>Schlie\u00dfe das Tutorial ab.</description></de>
      </description>
    </achievement>
    <achievement>
      <id>ferryman</id>
      <hidden/>
      <icon>icons/ferry.png</icon>
      <description>
        <en><name>Ferryman</name><description>Take the ferry ten times.</description></en>
      </description>
    </achievement>
  </achievements>
</titles>
""", encoding="utf-8")
    return path


def test_surplus_achievements_are_offered_and_the_rest_arrive(publisher, service, tmp_path):
    boxes = publisher.run("achievements", manifest(tmp_path), answers=["Yes"])
    assert boxes[0][0] == "Achievements management"
    assert "2 achievements" in boxes[0][1] and "harrowed; night_watch" in boxes[0][1]
    assert boxes[1:] == [SUCCESS]

    achievements = service.state()["titles"]["HRW"]["achievements"]
    assert achievements["harrowed"]["active"] is False and achievements["night_watch"]["active"] is False
    assert achievements["ferryman"]["hidden"] is True and achievements["ferryman"]["icon"]
    assert achievements["first_steps"]["texts"]["de"] == {"name": "Erste Schritte",
                                                         "desc": "Schlie\u00dfe das Tutorial ab."}


def test_declining_the_deactivation_still_publishes(publisher, service, tmp_path):
    boxes = publisher.run("achievements", manifest(tmp_path), answers=["No"])
    assert boxes[1:] == [SUCCESS]
    achievements = service.state()["titles"]["HRW"]["achievements"]
    assert achievements["night_watch"].get("active", True) is True
    assert "ferryman" in achievements


def test_no_success_box_while_the_service_does_not_answer(publisher, service, tmp_path):
    service.stop()
    assert publisher.run("achievements", manifest(tmp_path)) == []


def test_an_unanswered_deactivation_ends_the_run(publisher, service, tmp_path):
    service.fault("/achievements.php", "bytes", body="", once=True)
    boxes = publisher.run("achievements", manifest(tmp_path), answers=["Yes"])
    assert [caption for caption, _ in boxes] == ["Achievements management"]
    assert "ferryman" not in service.state()["titles"]["HRW"]["achievements"]


def test_the_service_list_is_read_as_utf8_without_empty_ids(publisher, service, tmp_path):
    service.fault("/achievements_list.php", "bytes", body="first_steps;ferryman;\u0436\u0443\u043a;", once=True)
    boxes = publisher.run("achievements", manifest(tmp_path), answers=["No"])
    assert boxes[0] == ("Achievements management", "Are you really want to make inactive achievement \u0436\u0443\u043a?")
    assert boxes[1:] == [SUCCESS]


def test_an_icon_past_the_picture_limit_is_named_and_nothing_is_sent(publisher, service, tmp_path):
    path = manifest(tmp_path)
    with open(tmp_path / "icons" / "ferry.png", "r+b") as icon:  # sparse: a good header, then nothing up to the size
        icon.truncate((16 << 20) + 1)
    boxes = publisher.run("achievements", path)
    assert boxes == [("XML parsing error", 'The picture "icons/ferry.png" is larger than 16 MB, which no picture the '
                      "service takes comes near. Choose a smaller file.")], boxes
    assert not service.requests("achievements.php")
