#!/usr/bin/python3
"""A stand-in StatusNotifierWatcher on the session bus of $DBUS_SESSION_BUS_ADDRESS.

Owns org.kde.StatusNotifierWatcher, answers as a watcher with a host registered, and prints
one JSON line per item registration: {"service": <the name sent>, "sender": <its connection>}.
The first line of output is {"ready": true} once the name is owned. Runs until terminated.

It is the host too, as the hosts of GNOME's extension and of Xfce's panel are in their watcher's
process: each line read on standard input is a JSON request it makes from its own connection,
{"layout": <item's connection>} (dbusmenu's GetLayout of /MenuBar, answered with
{"entries": [{"id": .., "label": ..}]}) or {"event": <item's connection>, "id": <entry>}
(dbusmenu's Event "clicked", answered with {"evented": <entry>} or {"refused": <error>}).
Needs the system's Python with GObject introspection (python3-gi).
"""
import json
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

items = []


def say(obj):
    print(json.dumps(obj), flush=True)


def on_call(conn, sender, path, iface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        service = params.unpack()[0]
        items.append(service)
        say({"service": service, "sender": sender})
        conn.emit_signal(None, path, iface, "StatusNotifierItemRegistered", GLib.Variant("(s)", (service,)))
    invocation.return_value(None)


def on_get(conn, sender, path, iface, prop):
    if prop == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if prop == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def on_request(bus, line):
    request = json.loads(line)
    if "layout" in request:
        reply = bus.call_sync(request["layout"], "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                              GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE, 5000, None)
        _revision, (_id, _props, children) = reply.unpack()
        say({"entries": [{"id": c[0], "label": c[1].get("label", "")} for c in children]})
    elif "event" in request:
        try:
            bus.call_sync(request["event"], "/MenuBar", "com.canonical.dbusmenu", "Event",
                          GLib.Variant("(isvu)", (request["id"], "clicked", GLib.Variant("i", 0), 0)),
                          None, Gio.DBusCallFlags.NONE, 5000, None)
            say({"evented": request["id"]})
        except GLib.Error as e:
            say({"refused": e.message})


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    stdin = GLib.IOChannel.unix_new(sys.stdin.fileno())

    def on_stdin(channel, condition):
        if condition & GLib.IO_IN:
            line = sys.stdin.readline()
            if line.strip():
                on_request(bus, line)
                return True
        return False

    GLib.io_add_watch(stdin, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_stdin)
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    bus.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_get, None)
    Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                                   lambda *a: say({"ready": True}), lambda *a: sys.exit(3))
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
