"""A desktop of one colour that every window manager draws: a full-screen window of the desktop
type, as a desktop's file manager shows one. Some compositing managers (KWin) draw no root
window background, so a colour set on the root alone never reaches the screen there.
Usage: desktop_window.py COLOUR"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

window = Gtk.Window(title="zb-desktop")
window.set_type_hint(Gdk.WindowTypeHint.DESKTOP)
window.set_decorated(False)
screen = window.get_screen()
window.move(0, 0)
window.set_default_size(screen.get_width(), screen.get_height())
css = Gtk.CssProvider()
css.load_from_data(("window { background-color: %s; }" % sys.argv[1]).encode())
Gtk.StyleContext.add_provider_for_screen(screen, css, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
