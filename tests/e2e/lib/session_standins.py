#!/usr/bin/python3
"""Stand-ins for the session's services on the bus of $DBUS_SESSION_BUS_ADDRESS.

Arguments choose which to run: "screensaver" (org.freedesktop.ScreenSaver), "gnome-screensaver"
(org.gnome.ScreenSaver), "gnome-session" (org.gnome.SessionManager), "xfce-session"
(org.xfce.SessionManager), "file-manager" (org.freedesktop.FileManager1), "hung-index" (the
desktop's file index, org.freedesktop.Tracker3.Miner.Files, taking questions and never answering
them), "index-extractor" (only the name of the file index's metadata extractor, which the
bus would otherwise start for a miner under test, and which would start a miner of its own
once that one has quit), and "logind=ANSWER" (org.freedesktop.login1, whose Can* methods
answer ANSWER: yes, challenge, no or na; the program under test is pointed at this bus as its
system bus). Prints {"ready": true} once every name is owned, then one JSON line per method
call: {"call": "<interface>.<method>", "args": [...]}. Runs until terminated. Needs python3-gi.
"""
import json
import sys

from gi.repository import Gio, GLib

SERVICES = {
    "screensaver": ("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", """
      <interface name="org.freedesktop.ScreenSaver"><method name="Lock"/></interface>"""),
    "gnome-screensaver": ("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", """
      <interface name="org.gnome.ScreenSaver"><method name="Lock"/></interface>"""),
    "gnome-session": ("org.gnome.SessionManager", "/org/gnome/SessionManager", """
      <interface name="org.gnome.SessionManager">
        <method name="Logout"><arg name="mode" type="u" direction="in"/></method>
        <method name="Reboot"/>
        <method name="Shutdown"/>
      </interface>"""),
    "xfce-session": ("org.xfce.SessionManager", "/org/xfce/SessionManager", """
      <interface name="org.xfce.Session.Manager">
        <method name="Logout"><arg type="b" direction="in"/><arg type="b" direction="in"/></method>
      </interface>"""),
    "file-manager": ("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", """
      <interface name="org.freedesktop.FileManager1">
        <method name="ShowItems">
          <arg name="uris" type="as" direction="in"/><arg name="startup_id" type="s" direction="in"/>
        </method>
      </interface>"""),
    "hung-index": ("org.freedesktop.Tracker3.Miner.Files", "/org/freedesktop/Tracker3/Endpoint", """
      <interface name="org.freedesktop.Tracker3.Endpoint">
        <method name="Query">
          <arg name="query" type="s" direction="in"/><arg name="output_stream" type="h" direction="in"/>
          <arg name="arguments" type="a{sv}" direction="in"/><arg name="variable_names" type="as" direction="out"/>
        </method>
      </interface>"""),
    "index-extractor": ("org.freedesktop.Tracker3.Miner.Extract", "/org/freedesktop/Tracker3/Miner/Extract", """
      <interface name="org.freedesktop.Tracker3.Miner"><method name="Pause"/></interface>"""),
    "logind": ("org.freedesktop.login1", "/org/freedesktop/login1", """
      <interface name="org.freedesktop.login1.Manager">
        <method name="CanSuspend"><arg type="s" direction="out"/></method>
        <method name="CanReboot"><arg type="s" direction="out"/></method>
        <method name="CanPowerOff"><arg type="s" direction="out"/></method>
        <method name="Suspend"><arg type="b" direction="in"/></method>
        <method name="Reboot"><arg type="b" direction="in"/></method>
        <method name="PowerOff"><arg type="b" direction="in"/></method>
        <method name="LockSession"><arg type="s" direction="in"/></method>
      </interface>"""),
}


def say(obj):
    print(json.dumps(obj), flush=True)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    wanted = []
    can_answer = "yes"
    for arg in sys.argv[1:]:
        key, _, value = arg.partition("=")
        if key == "logind":
            can_answer = value or "yes"
        wanted.append(key)
    pending = set(wanted)
    unanswered = []

    def on_call(conn, sender, path, iface, method, params, invocation):
        if method.startswith("Can"):
            invocation.return_value(GLib.Variant("(s)", (can_answer,)))
            return
        if iface == "org.freedesktop.Tracker3.Endpoint":
            # Kept, so that the caller waits for an answer that never comes.
            unanswered.append(invocation)
            say({"call": iface + "." + method, "args": [params.unpack()[0]]})
            return
        say({"call": iface + "." + method, "args": list(params.unpack())})
        invocation.return_value(None)

    def owned(key):
        pending.discard(key)
        if not pending:
            say({"ready": True})

    for key in wanted:
        name, path, xml = SERVICES[key]
        node = Gio.DBusNodeInfo.new_for_xml("<node>" + xml + "</node>")
        bus.register_object(path, node.interfaces[0], on_call, None, None)
        Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE,
                                       lambda *a, k=key: owned(k), lambda *a: sys.exit(3))
    if not wanted:
        say({"ready": True})
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
