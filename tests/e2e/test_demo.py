"""The demo's display-less run, as CI runs it: the stand-in and the game's FTP server, the client and the launcher
start, a login from the tray reaches the service, the launcher's checks reach the FTP server, and the screenshots are
written."""

import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def test_the_demo_logs_in_and_writes_its_screenshots(tmp_path):
    result = subprocess.run([sys.executable, str(ROOT / "scripts" / "lib" / "demo.py"), "--shots", str(tmp_path)],
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "alice@example.com / kestra-demo1" in result.stdout
    assert "FTP server runs" in result.stdout
    for shot in ("login.png", "tray-menu.png", "desktop.png", "launcher-updates.png", "launcher-addons.png"):
        assert (tmp_path / shot).stat().st_size > 10000, shot
