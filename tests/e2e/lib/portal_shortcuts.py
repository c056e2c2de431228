#!/usr/bin/python3
"""A stand-in desktop portal with global shortcuts on the session bus of $DBUS_SESSION_BUS_ADDRESS.

Owns org.freedesktop.portal.Desktop and serves org.freedesktop.portal.GlobalShortcuts (version 1):
CreateSession and BindShortcuts answer through their Request objects' Response signal, as the
real portal does; Session.Close ends a session. Prints one JSON line per event: {"ready": true}
once the name is owned, {"created": path, "request": path} per session made, {"bound": {id:
preferred_trigger}, "session": path, "request": path} per binding and {"closed": path} per closed
session. Lines on standard input:
  activate <id>  emits Activated for the last bound session, as the portal;
  spoof <id>     emits the same Activated from another connection of the bus (broadcast, and
                 sent to the session's owner), as any other program could; prints {"spoofed": id};
  hold           answers the following BindShortcuts requests' Response only on "release" (a
                 desktop that asks the user first, or is slow); prints {"holding": true}, then
                 {"held": method} per request held and {"released": n} on release.
Runs until its input closes.
Needs the system's Python with GObject introspection (python3-gi).
"""
import json
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/><arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/><arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/><arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/><arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
  </interface>
</node>
"""

PATH = "/org/freedesktop/portal/desktop"
state = {"session": None, "owner": None, "objects": {}, "hold": False, "held": []}


def say(obj):
    print(json.dumps(obj), flush=True)


def request_path(sender, token):
    return "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)


def respond(conn, sender, path, code, results, method):
    # After the method's own reply, as the portal does.
    def emit():
        conn.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                         GLib.Variant("(ua{sv})", (code, results)))
        return False
    if state["hold"] and method == "BindShortcuts":
        state["held"].append(emit)
        say({"held": method})
    else:
        GLib.idle_add(emit)


def on_call(conn, sender, path, iface, method, params, invocation):
    if method == "CreateSession":
        options = params.unpack()[0]
        token = options.get("handle_token", "t")
        session = "%s/session/%s/%s" % (PATH, sender[1:].replace(".", "_"), options.get("session_handle_token", "s"))
        node = Gio.DBusNodeInfo.new_for_xml(XML)
        state["objects"][session] = conn.register_object(session, node.interfaces[1], on_call, None, None)
        req = request_path(sender, token)
        state["owner"] = sender
        invocation.return_value(GLib.Variant("(o)", (req,)))
        say({"created": session, "request": req})
        respond(conn, sender, req, 0, {"session_handle": GLib.Variant("s", session)}, method)
    elif method == "BindShortcuts":
        session, shortcuts, _parent, options = params.unpack()
        req = request_path(sender, options.get("handle_token", "b"))
        invocation.return_value(GLib.Variant("(o)", (req,)))
        state["session"] = session
        say({"bound": {sid: opts.get("preferred_trigger") for sid, opts in shortcuts}, "session": session,
             "request": req})
        respond(conn, sender, req, 0, {"shortcuts": GLib.Variant("a(sa{sv})", [
            (sid, {"trigger_description": GLib.Variant("s", opts.get("preferred_trigger", ""))}) for sid, opts in shortcuts])},
            method)
    elif method == "Close":
        say({"closed": path})
        if state["session"] == path:
            state["session"] = None
        reg = state["objects"].pop(path, None)
        if reg:
            conn.unregister_object(reg)
        invocation.return_value(None)


def on_get(conn, sender, path, iface, prop):
    return GLib.Variant("u", 1)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    bus.register_object(PATH, node.interfaces[0], on_call, on_get, None)
    Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                                   lambda *a: say({"ready": True}), lambda *a: sys.exit(3))

    def on_input(channel, condition):
        line = channel.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        activated = GLib.Variant("(osta{sv})", (state["session"] or "/", words[-1], 1234, {}))
        if len(words) == 2 and words[0] == "activate" and state["session"]:
            bus.emit_signal(None, PATH, "org.freedesktop.portal.GlobalShortcuts", "Activated", activated)
            say({"activated": words[1]})
        elif len(words) == 2 and words[0] == "spoof" and state["session"]:
            # Another program of the session: the portal's path, interface and the very session,
            # but not the connection that owns the portal's name.
            other = Gio.DBusConnection.new_for_address_sync(
                Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None),
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
                None, None)
            for destination in (None, state["owner"]):
                other.emit_signal(destination, PATH, "org.freedesktop.portal.GlobalShortcuts", "Activated", activated)
            other.flush_sync(None)
            other.close_sync(None)
            say({"spoofed": words[1]})
        elif words == ["hold"]:
            state["hold"] = True
            say({"holding": True})
        elif words == ["release"]:
            held, state["held"], state["hold"] = state["held"], [], False
            for emit in held:
                emit()
            say({"released": len(held)})
        return True

    loop = GLib.MainLoop()
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_input)
    loop.run()


if __name__ == "__main__":
    main()
