#!/usr/bin/env bash
# The Windows build's tests under Wine: the core's tests built for Windows, the platform's
# tests against the real Win32 of Wine, and the tray and the missing page engine driven by real
# clicks. A fresh Wine prefix under a temporary folder (never ~/.wine), one persistent
# wineserver, a virtual display with openbox and an XEmbed tray. Prints
# "windows: N passed, M failed" last. Needs build-windows (scripts/build.sh windows).
set -uo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
bin="$root/build-windows"
out="$root/artifacts/windows"
mkdir -p "$out"
for exe in zibrel-toolbar.exe WebView2Loader.dll zibrel_core_tests.exe zibrel_windows_tests.exe zb_tray_probe.exe standins/powershell.exe; do
  [ -f "$bin/$exe" ] || { echo "windows: $bin/$exe missing (scripts/build.sh windows)"; echo "windows: 0 passed, 1 failed"; exit 1; }
done

tmp="$(mktemp -d /tmp/zb-wine.XXXXXX)"
export WINEPREFIX="$tmp/prefix" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
pids=()
cleanup() {
  wineserver -k 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

passed=0
failed=0
check() { # name, then a command that succeeds when the check holds
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok: $name"; else failed=$((failed + 1)); echo "FAILED: $name"; fi
}

# The display: its number chosen by the server itself, so parallel runs never collide.
exec {dfd}<> <(:)
Xvfb -displayfd "$dfd" -screen 0 1920x1080x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
display=""
for _ in $(seq 100); do
  display="$(head -n1 "/proc/$$/fd/$dfd" 2>/dev/null | tr -d '\n' || true)"
  [ -n "$display" ] && break
  sleep 0.1
done
exec {dfd}>&-
export DISPLAY=":$display"
openbox >"$tmp/openbox.log" 2>&1 &
pids+=($!)
trayer --edge top --align right --widthtype pixel --width 32 --heighttype pixel --height 32 \
  --SetDockType true --transparent false --tint 0x303030 >"$tmp/trayer.log" 2>&1 &
pids+=($!)

# The desktop's URL handler that Wine's browser bridge calls, as a stand-in recording its URL.
mkdir -p "$tmp/bin"
cat >"$tmp/bin/xdg-open" <<'SH'
#!/bin/sh
printf '%s\n' "$1" >"$ZB_URL_RECORD_UNIX.part" && mv "$ZB_URL_RECORD_UNIX.part" "$ZB_URL_RECORD_UNIX"
SH
chmod +x "$tmp/bin/xdg-open"
export PATH="$tmp/bin:$PATH"
export ZB_URL_RECORD_UNIX="$tmp/url.txt"
export ZB_URL_RECORD="Z:${tmp//\//\\}\\url.txt"

# A loopback HTTPS server whose certificate a test authority signed.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=zb test authority" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout "$tmp/ca.key" -out "$tmp/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$tmp/server.key" -out "$tmp/server.csr" 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >"$tmp/server.ext"
openssl x509 -req -in "$tmp/server.csr" -CA "$tmp/ca.pem" -CAkey "$tmp/ca.key" -CAcreateserial -days 2 \
  -extfile "$tmp/server.ext" -out "$tmp/server.pem" 2>/dev/null
python3 - "$tmp" >"$tmp/ports" 2>"$tmp/servers.log" <<'PY' &
import http.server, json, ssl, sys, threading
d = sys.argv[1]
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/status/"):
            self.send_response(int(self.path[8:])); self.send_header("Content-Length", "9"); self.end_headers()
            self.wfile.write(b"not read\n"); return
        if self.path == "/weather":
            body = b'{"current_condition":[]}'
        else:
            body = json.dumps({"path": self.path, "agent": self.headers.get("User-Agent")}, separators=(",", ":")).encode()
        self.send_response(200); self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body))); self.end_headers(); self.wfile.write(body)
    def log_message(self, *a): pass
tls = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); ctx.load_cert_chain(d + "/server.pem", d + "/server.key")
tls.socket = ctx.wrap_socket(tls.socket, server_side=True)
plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
print(tls.server_address[1], plain.server_address[1], flush=True)
# Both stop by themselves: the suite is over long before.
for s in (tls, plain):
    threading.Thread(target=s.serve_forever, daemon=True).start()
threading.Event().wait(900)
PY
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/ports" ] && break; sleep 0.1; done
read -r tls_port plain_port <"$tmp/ports"
export ZB_TLS_URL="https://localhost:${tls_port}/weather"
export ZB_HTTP_URL="http://127.0.0.1:${plain_port}"

t0=$SECONDS
wineboot -i >"$tmp/wineboot.log" 2>&1
wineserver -p
echo "windows: fresh prefix ready in $((SECONDS - t0)) s"

# gtest's closing lines, counted.
# Brief output prints no closing list of failures: what ran and did not pass failed.
gtest_count() {
  local log=$1 ran p
  ran=$(grep -E '^\[==========\] [0-9]+ tests? from .* ran' "$log" | tail -1 | sed -E 's/^\[==========\] ([0-9]+) test.*/\1/')
  p=$(grep -E '^\[  PASSED  \] [0-9]+ test' "$log" | tail -1 | sed -E 's/.*\] ([0-9]+) test.*/\1/')
  if [ -z "$ran" ]; then failed=$((failed + 1)); return; fi
  passed=$((passed + ${p:-0})); failed=$((failed + ran - ${p:-0}))
}

echo "== core tests (Windows build)"
(cd "$bin" && timeout 300 wine zibrel_core_tests.exe --gtest_brief=1) >"$out/core-tests.log" 2>&1
tail -3 "$out/core-tests.log"; gtest_count "$out/core-tests.log"

echo "== platform tests at scale 1"
(cd "$bin" && timeout 300 wine zibrel_windows_tests.exe) >"$out/platform-tests.log" 2>&1
grep -E '^\[  (FAILED|PASSED) ' "$out/platform-tests.log"; gtest_count "$out/platform-tests.log"

echo "== window places at 144 dots per inch (scale 1.5)"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
(cd "$bin" && ZB_EXPECT_SCALE=1.5 timeout 300 wine zibrel_windows_tests.exe --gtest_filter='BarWindow.*') \
  >"$out/platform-tests-144.log" 2>&1
grep -E '^\[  (FAILED|PASSED) ' "$out/platform-tests-144.log"; gtest_count "$out/platform-tests-144.log"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1

echo "== the tray icon and its menu, by real clicks"
source "$root/scripts/test-windows-tray.sh"

echo "== the program without a page engine"
no_engine() { # folder of the program, text its message must hold
  local dir=$1 text=$2
  rm -f "$tmp/program.rc"
  (cd "$dir" && timeout 120 wine zibrel-toolbar.exe >"$tmp/program.log" 2>&1; echo $? >"$tmp/program.rc") &
  local w=""
  for _ in $(seq 300); do
    w=$(xdotool search --onlyvisible --class '^zibrel-toolbar.exe$' 2>/dev/null | head -1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] || { echo "no message box"; return 1; }
  sleep 0.3
  import -window root "$out/no-page-engine-$(basename "$dir").png" 2>/dev/null || true
  # The box's own button, pressed from the keyboard as a person would.
  xdotool windowfocus --sync "$w" key --clearmodifiers Return
  for _ in $(seq 300); do [ -s "$tmp/program.rc" ] && break; sleep 0.1; done
  [ "$(cat "$tmp/program.rc" 2>/dev/null)" = 3 ] || { echo "exit code $(cat "$tmp/program.rc" 2>/dev/null)"; return 1; }
  grep -q "$text" "$tmp/program.log" || { cat "$tmp/program.log"; return 1; }
}
# The SDK's real loader beside the program, asked for the runtime that Wine does not have.
check "the loader finds no WebView2 runtime: message box, exit code 3" \
  no_engine "$bin" "runtime Microsoft Edge WebView2, absent"
# The program copied alone: its loader is missing, which is said as such.
mkdir -p "$tmp/alone"
cp "$bin/zibrel-toolbar.exe" "$tmp/alone/"
check "no loader beside the program: message box, exit code 3" \
  no_engine "$tmp/alone" "WebView2Loader.dll manque"

echo "windows: ${passed} passed, ${failed} failed"
[ "$failed" -eq 0 ]
