"""The round trip of a game's nick request through the pipes: the median must stay within 1.2 times the client's
50 ms main-loop pause. Runs inside a sandbox (scripts/bench), and prints its row "ROW name value limit"."""

import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "tests" / "programs" / "testgame"))

from driver import TESTGAME, Client, Game  # noqa: E402
from harness import World  # noqa: E402
from harness.service import ACCOUNTS, Service  # noqa: E402

LIMIT_MS = 1.2 * 50


def main():
    world = World()
    service = Service(world).start()
    try:
        Client(world).start()
        assert Game(world).login(*ACCOUNTS["alice"]) == 0
        out = subprocess.run(["wine", str(TESTGAME), "bench", "60"], capture_output=True, text=True, timeout=300).stdout
        median = float(re.search(r"median_ms ([0-9.]+)", out).group(1))
        print(f"ROW nick_round_trip_ms {median:.1f} {LIMIT_MS:.0f}")
        print("NOTE nick_round_trip_ms: the median, in milliseconds")
        return 0 if median <= LIMIT_MS else 1
    finally:
        world.close()
        service.stop()


if __name__ == "__main__":
    sys.exit(main())
