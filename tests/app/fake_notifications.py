#!/usr/bin/python3
# A notification service for the tests, on the session bus the environment
# names: it writes each Notify call as one JSON line to the file argv[1] and
# then answers as argv[2] says: "action" invokes the offered action and closes
# the notification, "close" closes it (the user dismissed it), "silent"
# never answers (the program's own timeout ends the wait). Once it owns its
# name it says "ready" on descriptor 3.
import json
import os
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"
record, mode = sys.argv[1], sys.argv[2]
loop = GLib.MainLoop()
counter = [0]


def emit(connection, signal, args):
    connection.emit_signal(None, PATH, NAME, signal, args)
    return False


def answer(connection, nid, actions):
    if mode == "action" and actions:
        emit(connection, "ActionInvoked", GLib.Variant("(us)", (nid, actions[0])))
        emit(connection, "NotificationClosed", GLib.Variant("(uu)", (nid, 2)))
    elif mode == "close":
        emit(connection, "NotificationClosed", GLib.Variant("(uu)", (nid, 2)))
    return False


def call(connection, sender, path, interface, method, params, invocation):
    if method == "Notify":
        app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        counter[0] += 1
        with open(record, "a") as out:
            out.write(json.dumps({"app": app, "icon": icon, "summary": summary, "body": body,
                                  "actions": actions, "timeout": timeout}) + "\n")
        invocation.return_value(GLib.Variant("(u)", (counter[0],)))
        GLib.timeout_add(300, answer, connection, counter[0], actions)
    elif method == "CloseNotification":
        with open(record, "a") as out:
            out.write(json.dumps({"closed": params.unpack()[0]}) + "\n")
        invocation.return_value(None)
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
    else:
        invocation.return_value(GLib.Variant("(ssss)", ("fake", "test", "1", "1.2")))


def acquired(connection, name):
    os.write(3, b"ready\n")
    os.close(3)


def bus_acquired(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object(PATH, info, call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, bus_acquired, acquired,
                 lambda *a: loop.quit())
loop.run()
