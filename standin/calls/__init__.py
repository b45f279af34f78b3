"""The table of every path the service answers, gathered from the families of calls."""

from . import account, friends, gamedata, games, publishing, site

FAMILIES = (account, friends, games, gamedata, publishing, site)
EXACT = {route.path: route for family in FAMILIES for route in family.ROUTES}
PREFIXES = site.PREFIX_ROUTES


def find(path):
    route = EXACT.get(path)
    if route is not None:
        return route
    for prefix in PREFIXES:
        if path.startswith(prefix.path):
            return prefix
    return None
