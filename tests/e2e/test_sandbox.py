"""The sandbox: several at once each show a window and take a screenshot, nothing outlives them, and a command that
hangs is ended at its deadline with its evidence kept."""

import os
import subprocess
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SANDBOX = ROOT / "scripts" / "sandbox"

# Starts a Windows program with a window, waits for the window with a deadline, and takes a screenshot.
SHOW_AND_SHOOT = r"""
set -e
wine notepad >/dev/null 2>&1 &
for i in $(seq 1 300); do
    xdotool search --onlyvisible --name Notepad >/dev/null 2>&1 && break
    sleep 0.05
done
xdotool search --onlyvisible --name Notepad >/dev/null
# A mapped window may not have painted yet: take the picture again until it shows more than the background.
for i in $(seq 1 100); do
    import -window root "$1"
    [ "$(convert "$1" -format "%k" info:)" -gt 2 ] && break
    sleep 0.05
done
"""


def run_sandbox(*args, timeout=120):
    return subprocess.run([str(SANDBOX), "--no-dist", *args], capture_output=True, text=True, timeout=timeout)


def colours(picture):
    out = subprocess.run(["convert", str(picture), "-format", "%k", "info:"], capture_output=True, text=True).stdout
    return int(out or 0)


def processes_named(*names):
    out = subprocess.run(["ps", "-eo", "comm="], capture_output=True, text=True).stdout.split()
    return [n for n in out if any(n.startswith(name) for name in names)]


def test_eight_sandboxes_at_once_each_show_a_window_twenty_times():
    before = len(processes_named("Xvfb", "wineserver", "openbox"))
    with tempfile.TemporaryDirectory(dir=ROOT / "build") as shots:
        script = Path(shots) / "shoot.sh"
        script.write_text(SHOW_AND_SHOOT)

        def one(i):
            shot = Path(shots) / f"shot{i}.png"
            result = run_sandbox("bash", str(script), str(shot))
            return result.returncode, shot.exists() and colours(shot) > 2, result.stderr

        with ThreadPoolExecutor(max_workers=8) as pool:
            results = list(pool.map(one, range(8 * 20)))
    failures = [(i, r) for i, r in enumerate(results) if r[0] != 0 or not r[1]]
    assert not failures, failures[:3]
    assert len(processes_named("Xvfb", "wineserver", "openbox")) == before, "a sandbox left a process behind"


def test_a_hanging_command_is_ended_at_its_deadline_with_a_screenshot():
    with tempfile.TemporaryDirectory(dir=ROOT / "build") as evidence:
        result = run_sandbox("--deadline", "3", "--artifacts", evidence, "sleep", "60", timeout=60)
        assert result.returncode == 124
        assert "deadline" in result.stderr
        assert (Path(evidence) / "screen.png").stat().st_size > 0
        assert (Path(evidence) / "xvfb.log").exists()


def test_the_exit_code_and_the_world_are_the_sandboxs_own():
    result = run_sandbox("bash", "-c", 'test -n "$WINEPREFIX" && test "$DISPLAY" = :0 && ip -o link | wc -l; exit 7')
    assert result.returncode == 7
    assert result.stdout.strip() == "1", "only the loopback device is in the sandbox's network"


def test_a_tree_and_a_cache_under_tmp_stay_where_they_were():
    # A new user who clones into /tmp: the sandbox's own /tmp must not hide the tree, nor a cache kept beside it.
    real_cache = Path(os.environ.get("KESTRA_CACHE") or Path.home() / ".cache" / "kestra").resolve()
    with tempfile.TemporaryDirectory(dir="/tmp") as outside:
        tree, cache = Path(outside) / "tree", Path(outside) / "cache"
        tree.mkdir()
        cache.mkdir()
        subprocess.run(["cp", "-a", str(ROOT / "scripts"), str(tree / "scripts")], check=True)
        # The Wine trees and the sandboxes' folders stay in the real cache: a clone is made of hard links, which
        # cannot cross from one mount to another.
        (real_cache / "sandbox").mkdir(exist_ok=True)
        for made in ("wine-prefix", "wine-emulated", "sandbox"):
            if (real_cache / made).exists():
                (cache / made).symlink_to(real_cache / made)
        result = subprocess.run(
            [str(tree / "scripts" / "sandbox"), "--no-dist", "bash", "-c",
             'test -x "$KESTRA_ROOT/scripts/sandbox" && test -d "$KESTRA_CACHE/wine-prefix" && echo "$KESTRA_ROOT"'
             ' && wine cmd /c echo from-wine'],
            capture_output=True, text=True, timeout=120, env={**os.environ, "KESTRA_CACHE": str(cache)})
        assert result.returncode == 0, result.stderr
        assert result.stdout.split()[0] == str(tree)
        assert "from-wine" in result.stdout
