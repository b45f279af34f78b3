"""The natives that the launcher's own page has no use for, shown by a test script in a data folder of its own: each
result goes to the trace as a line "RESULT name=value"."""

import pytest

from harness import wait_for
from harness.launcher import Game, windows_path, wine_settled

PAGE = """<html><body>
<input type="text" id="FIELD" value="\uff21\uff22\uff23\uff11\uff12\uff13"/>
<input type="text" id="ACCENTS" value="\u00dcn\u00efcode"/>
<input type="number" id="NUMBER"/>
<button type="checkbox" id="BOX">box</button>
<div id="DIV">first</div>
<div id="RAW">raw</div>
<div id="SHOWN">shown</div>
</body></html>
"""

SCRIPT = r"""
function result(name, value) { debug("RESULT " + name + "=" + value); }
function onInitComplete() {
    local key = "Software\\KestraTests\\Harrow";
    result("regKeyBefore", regKeyExists(HKEY_CURRENT_USER, key));
    result("setString", setRegString(HKEY_CURRENT_USER, key, "name", "Harrow"));
    result("setInt", setRegInt(HKEY_CURRENT_USER, key + "\\Deep", "count", 7));
    result("getString", getRegString(HKEY_CURRENT_USER, key, "name", "none"));
    result("intOfString", getRegInt(HKEY_CURRENT_USER, key, "name", -5));
    result("getInt", getRegInt(HKEY_CURRENT_USER, key + "\\Deep", "count", 0));
    result("deleteValue", deleteRegValue(HKEY_CURRENT_USER, key, "name"));
    result("afterDelete", getRegString(HKEY_CURRENT_USER, key, "name", "gone"));
    result("deleteBare", deleteRegKey(HKEY_CURRENT_USER, "Harrow"));
    result("deleteTree", deleteRegKey(HKEY_CURRENT_USER, key + "\\"));
    result("regKeyAfter", regKeyExists(HKEY_CURRENT_USER, key));
    result("versions", compareStrVersion("1.0", "1.0.0") + "," + compareStrVersion("1.10", "1.9") + "," +
           compareStrVersion("2", "2") + "," + compareStrVersion("1..2", "1.2"));
    result("folder", getFolder("C:\\Games\\Harrow\\hrgame.exe"));
    result("fullPath", makeFullPath("data", "x.blk"));
    result("myDocuments", getMyDocuments());
    result("fileExists", fileExists("hrgame.exe") + "," + fileExists("nothing.here"));
    result("mutex", mutexExists("Kestra_client_mutex__"));
    result("window", windowExists("GameLauncherWnd", getLocText("launcher_caption")) + "," +
           windowExists("GameLauncherWnd", "another"));
    result("steam", is_launched_from_steam());
    result("locTextEx", getLocTextEx("empty", "fallback") + "|" + getLocTextEx("missing", "fallback") + "|" +
           getLocText("launcher_caption"));
    result("defaultLanguage", getDefaultLanguage());
    result("convStr", getConvStr("FIELD") + "|" + getConvStr("ACCENTS") + "|" + getConvStr("NOPE"));
    result("missing", isEnabled("NOPE") + "," + isChecked("NOPE") + "," + isVisible("NOPE") + "," +
           (getValue("NOPE") == null) + "," + getValueInt("BOX", 42) + "," + getValueStr("NOPE", "dflt"));
    hide("SHOWN");
    result("hiddenYet", isVisible("SHOWN"));
    setHtml("DIV", "");
    setHtmlRaw("RAW", "");
    setValueInt("NUMBER", 3.9);
    try { enable(5); result("enableInt", "accepted"); } catch (e) { result("enableInt", e); }
    includeScript("no_such_file.nut");
    includeScript("extra.nut");
    result("included", included);
    local block = DataBlock();
    block.setStr("name", "Harrow");
    block.x = block.name;
    result("datablock", block.getStr("x", "?"));
    local line = "\"" + makeFullPath(getCurDir(), "hrgame.exe") + "\"";
    while (line.len() < 400)
        line += " -pad0123456789";
    line += " -end";
    result("execute", executeProcess(makeFullPath(getCurDir(), "hrgame.exe"), line, "", SW_SHOWNORMAL));
    kestraCheckUpdates("{5C1B3E0A-6F2D-4B8E-9A77-3D2F0C4E8A11}", "1.2.0.15");
    result("kestra", isKestraInstalled() + "," + isKestraLoggedIn() + "," + getKestraStatus());
    result("done", "yes");
}
function on3SecTick() {
    result("later", isVisible("SHOWN") + "," + getText("DIV") + "|" + getText("RAW") + "|" + getValueInt("NUMBER", -1));
    exit();
}
"""


@pytest.fixture(autouse=True)
def settled_wine(world):
    wine_settled(world)


def results(game):
    out = {}
    for line in game.trace():
        if line.startswith("RESULT "):
            name, _, value = line[7:].partition("=")
            out[name] = value
    return out


def test_the_natives_answer_as_the_script_api_says(world):
    game = Game(world)
    peer = game.install_peer(nick="Bob", loggedIn=True)
    client = world.start(peer / "Kestra.exe")
    wait_for(lambda: (peer / "peer.log").exists(), 30, "the client to run")
    data = game.use_data_folder(probe=False)
    (data / "main.html").write_text(PAGE, encoding="utf-8")
    (data / "script.nut").write_text(SCRIPT, encoding="utf-8")
    (data / "extra.nut").write_text("included <- \"from extra\";\n", encoding="utf-8")
    with open(data / "main.csv", "a", encoding="utf-8", newline="") as csv:
        csv.write("empty;;;;;;;\r\n")
    game.start(data=data, env={"SteamAppId": "4242"})
    assert game.wait_exit(timeout=60) == 0
    got = results(game)
    expected = {
        "regKeyBefore": "false", "setString": "true", "setInt": "true", "getString": "Harrow", "intOfString": "-5",
        "getInt": "7", "deleteValue": "true", "afterDelete": "gone", "deleteBare": "false", "deleteTree": "true",
        "regKeyAfter": "false", "versions": "-1,1,0,0", "folder": "C:/Games/Harrow/", "fullPath": "data/x.blk",
        "fileExists": "true,false", "mutex": "true", "window": "true,false", "steam": "true",
        "locTextEx": "fallback||Harrow: Skyrend", "defaultLanguage": "English", "convStr": "ABC123| n code|",
        "missing": "true,false,true,true,42,dflt", "hiddenYet": "true", "included": "from extra",
        "datablock": "Harrow", "execute": "true", "kestra": "true,true,3", "done": "yes",
        "later": "false,first||3",
    }
    for name, value in expected.items():
        assert got.get(name) == value, name
    assert got["enableInt"] == "Incorrect function argument"
    assert got["myDocuments"].endswith("/")
    log = wait_for(lambda: (game.folder / "hrgame.log").exists() and (game.folder / "hrgame.log").read_text(), 20,
                   "the program that executeProcess started")
    assert log.split(" | ")[0].endswith(" -end"), "the command line arrives whole"
    assert "sync 5 " in wait_for(lambda: "sync 5 " in (peer / "peer.log").read_text() and
                                 (peer / "peer.log").read_text(), 20, "the client's update check")
    client.kill()
