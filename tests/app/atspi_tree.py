#!/usr/bin/python3
# Prints, as JSON, the accessible tree of the running application named
# argv[1] as assistive technology sees it over AT-SPI: each node's role, name
# and depth, and the text of nodes that have one. Waits at most argv[2]
# seconds for the application to show its menu bar; exits 1 without it.
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node, depth, out):
    if node is None or depth > 12:
        return
    try:
        entry = {"role": node.get_role_name(), "name": node.get_name(), "depth": depth}
    except Exception:
        return
    try:
        count = Atspi.Text.get_character_count(node)
        entry["text"] = Atspi.Text.get_text(node, 0, count)
    except Exception:
        pass
    try:
        keys = Atspi.Action.get_key_binding(node, 0)
        if keys:
            entry["keys"] = keys
    except Exception:
        pass
    out.append(entry)
    try:
        children = node.get_child_count()
    except Exception:
        children = 0
    for i in range(children):
        try:
            walk(node.get_child_at_index(i), depth + 1, out)
        except Exception:
            pass


def main():
    want, deadline = sys.argv[1], time.time() + float(sys.argv[2])
    while True:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == want:
                out = []
                walk(app, 0, out)
                if any(e["role"] == "menu bar" for e in out):
                    print(json.dumps(out))
                    return 0
        if time.time() > deadline:
            return 1
        time.sleep(0.2)


sys.exit(main())
