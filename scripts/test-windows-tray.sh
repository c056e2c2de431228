# Sourced by scripts/test-windows.sh: the tray icon of the Windows build in an XEmbed tray
# (trayer, 32 pixels square at the top right), clicked with the real pointer: a left click
# opens the menu (and asks for the bar), "Afficher Zibrel Toolbar" and "Quitter" are chosen from
# it, and the probe ends with code 0 on "Quitter". The screenshot is taken with the menu open.

tray_icon_at() { # the centre of the tray panel, where its one icon sits
  local w geo
  for w in $(xdotool search --class trayer 2>/dev/null); do
    geo=$(xdotool getwindowgeometry --shell "$w")
    eval "$geo"
    if [ "$WIDTH" -ge 32 ] && [ "$HEIGHT" -ge 32 ]; then echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"; return 0; fi
  done
  return 1
}

tray_menu() { # "X Y WIDTH HEIGHT" of the probe's open menu: its window that is not the bar
  local w geo
  for w in $(xdotool search --onlyvisible --class zb_tray_probe.exe 2>/dev/null); do
    geo=$(xdotool getwindowgeometry --shell "$w")
    eval "$geo"
    if [ "$HEIGHT" -gt 20 ] && [ "$HEIGHT" -lt 200 ] && [ "$WIDTH" -lt 600 ]; then echo "$X $Y $WIDTH $HEIGHT"; return 0; fi
  done
  return 1
}

wait_line() { # file, line: waits for the probe to write it (Wine ends its lines with CR LF)
  for _ in $(seq 300); do tr -d '\r' <"$1" 2>/dev/null | grep -qx "$2" && return 0; sleep 0.1; done
  return 1
}

open_tray_menu() {
  local at menu
  at=$(tray_icon_at) || { echo "no tray panel"; return 1; }
  # shellcheck disable=SC2086
  xdotool mousemove $at click 1
  for _ in $(seq 100); do menu=$(tray_menu) && { echo "$menu"; return 0; }; sleep 0.1; done
  echo "the menu did not open" >&2
  return 1
}

tray_clicks() {
  local log="$tmp/tray.log" menu mx my mw mh
  (cd "$bin" && timeout 120 wine zb_tray_probe.exe >"$log" 2>&1; echo $? >"$tmp/tray.rc") &
  wait_line "$log" ready || { echo "the probe did not start"; cat "$log"; return 1; }
  # The icon reaches the panel through Wine's tray bridge, a moment after it is added.
  for _ in $(seq 100); do
    [ -n "$(xdotool search --onlyvisible --class explorer.exe 2>/dev/null)" ] && break
    sleep 0.1
  done
  import -window root "$out/bar-and-tray-icon.png" 2>/dev/null || true
  menu=$(open_tray_menu) || return 1
  read -r mx my mw mh <<<"$menu"
  wait_line "$log" left-click || { echo "the left click did not reach the icon"; return 1; }
  import -window root "$out/bar-and-tray-menu.png" 2>/dev/null || true
  # Two entries of equal height: "show" in the upper half, "quit" in the lower.
  xdotool mousemove $((mx + mw / 2)) $((my + mh / 4)) click 1
  wait_line "$log" show || { echo "show was not chosen"; cat "$log"; return 1; }
  menu=$(open_tray_menu) || return 1
  read -r mx my mw mh <<<"$menu"
  xdotool mousemove $((mx + mw / 2)) $((my + 3 * mh / 4)) click 1
  wait_line "$log" quit || { echo "quit was not chosen"; cat "$log"; return 1; }
  for _ in $(seq 100); do [ -s "$tmp/tray.rc" ] && break; sleep 0.1; done
  [ "$(cat "$tmp/tray.rc" 2>/dev/null)" = 0 ] || { echo "the probe ended with $(cat "$tmp/tray.rc" 2>/dev/null)"; return 1; }
}
check "tray: left click opens the menu; show, then quit with code 0" tray_clicks
