import pytest

from harness import World


@pytest.fixture
def world():
    w = World()
    yield w
    w.close()
