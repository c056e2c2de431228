"""Prints, as JSON, what a screen reader reads of one program through the accessibility bus:
each node's depth, role, name, states and the element id the engine exposes."""
import json
import sys

import pyatspi


def walk(acc, depth, out):
    try:
        role = acc.getRoleName()
        name = acc.name or ""
        states = [pyatspi.stateToString(s) for s in acc.getState().getStates()]
    except Exception:  # a node that went away while it was read
        return
    try:
        attrs = dict(a.split(":", 1) for a in acc.getAttributes())
    except Exception:
        attrs = {}
    out.append({"depth": depth, "role": role, "name": name, "states": states, "id": attrs.get("id", "")})
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def main():
    wanted = sys.argv[1]
    desktop = pyatspi.Registry.getDesktop(0)
    out = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == wanted:
            walk(app, 0, out)
    print(json.dumps(out))


main()
