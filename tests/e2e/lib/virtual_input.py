#!/usr/bin/env python3
"""A pointer and a keyboard for a headless wlroots compositor, which has no input device of its
own: a virtual pointer (wlr virtual pointer protocol) and a virtual keyboard (virtual keyboard
protocol, US layout) driven by commands read one a line on standard input, each answered "ok"
once the compositor has handled it:

    move X Y    put the pointer at (X, Y) of the output layout
    down        press the left button
    up          release it
    key CODE    press and release the key of this Linux input code (KEY_A is 30)

Speaks the Wayland wire protocol itself: Debian has no client for this protocol and no Python
bindings for Wayland. Arguments: the layout's width and height."""
import os
import socket
import struct
import sys
import time

BTN_LEFT = 0x110
# Resolved by the compositor's xkbcommon from its own layout files.
KEYMAP = """xkb_keymap {
  xkb_keycodes { include "evdev+aliases(qwerty)" };
  xkb_types { include "complete" };
  xkb_compat { include "complete" };
  xkb_symbols { include "pc+us+inet(evdev)" };
};
"""


class Connection:
    def __init__(self):
        path = os.environ["WAYLAND_DISPLAY"]
        if not path.startswith("/"):
            path = os.path.join(os.environ["XDG_RUNTIME_DIR"], path)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2  # 1 is wl_display
        self.buffer = b""

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, payload=b"", fds=()):
        data = struct.pack("<II", obj, ((8 + len(payload)) << 16) | opcode) + payload
        if fds:
            socket.send_fds(self.sock, [data], list(fds))
        else:
            self.sock.sendall(data)

    def events(self):
        """Reads what has arrived: (object, opcode, payload) tuples."""
        self.buffer += self.sock.recv(65536)
        out = []
        while len(self.buffer) >= 8:
            obj, word = struct.unpack_from("<II", self.buffer)
            size = word >> 16
            if len(self.buffer) < size:
                break
            out.append((obj, word & 0xFFFF, self.buffer[8:size]))
            self.buffer = self.buffer[size:]
        return out

    def roundtrip(self, on_event=lambda *_: None):
        callback = self.new_id()
        self.send(1, 0, struct.pack("<I", callback))  # wl_display.sync
        while True:
            for obj, opcode, payload in self.events():
                if obj == 1 and opcode == 0:  # wl_display.error
                    raise SystemExit("wayland error: %r" % payload)
                if obj == callback:
                    return
                on_event(obj, opcode, payload)


def string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def main():
    width, height = int(sys.argv[1]), int(sys.argv[2])
    conn = Connection()
    registry = conn.new_id()
    conn.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
    found = {}

    def on_global(obj, opcode, payload):
        if obj == registry and opcode == 0:
            name, length = struct.unpack_from("<II", payload)
            found[payload[8 : 8 + length - 1].decode()] = name

    conn.roundtrip(on_global)
    def bind(interface, version=1):
        if interface not in found:
            raise SystemExit("the compositor has no " + interface)
        new = conn.new_id()
        conn.send(registry, 0, struct.pack("<I", found[interface]) + string(interface) + struct.pack("<II", version, new))
        return new

    # New ids go to the compositor in the order they were taken.
    pointer_manager = bind("zwlr_virtual_pointer_manager_v1")
    pointer = conn.new_id()
    conn.send(pointer_manager, 0, struct.pack("<II", 0, pointer))  # create_virtual_pointer(default seat)
    seat = bind("wl_seat")
    keyboard_manager = bind("zwp_virtual_keyboard_manager_v1")
    keyboard = conn.new_id()
    conn.send(keyboard_manager, 0, struct.pack("<II", seat, keyboard))
    keymap = KEYMAP.encode() + b"\0"
    fd = os.memfd_create("keymap")
    os.write(fd, keymap)
    conn.send(keyboard, 0, struct.pack("<II", 1, len(keymap)), fds=[fd])  # keymap(xkb v1, fd, size)
    os.close(fd)
    conn.roundtrip()
    print("ok", flush=True)
    for line in sys.stdin:
        words = line.split()
        now = int(time.monotonic() * 1000) & 0xFFFFFFFF
        if words[0] == "move":
            conn.send(pointer, 1, struct.pack("<IIIII", now, int(words[1]), int(words[2]), width, height))
        elif words[0] in ("down", "up"):
            conn.send(pointer, 2, struct.pack("<III", now, BTN_LEFT, 1 if words[0] == "down" else 0))
            conn.send(pointer, 4)  # frame
        elif words[0] == "key":
            for state in (1, 0):
                conn.send(keyboard, 1, struct.pack("<III", now, int(words[1]), state))
        else:
            raise SystemExit("unknown command: " + line)
        if words[0] == "move":
            conn.send(pointer, 4)  # frame
        conn.roundtrip()
        print("ok", flush=True)


if __name__ == "__main__":
    main()
