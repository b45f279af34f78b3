import pytest

from harness import World


@pytest.fixture
def world():
    w = World()
    yield w
    w.close()


@pytest.fixture
def service(world):
    from harness.service import Service

    s = Service(world).start()
    yield s
    s.stop()
