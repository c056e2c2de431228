#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the C++ unit and integration tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, the page scripts' unit tests, and the
# end-to-end suites against the real program under a virtual display.
set -uo pipefail
cd "$(dirname "$0")/.."

# Each stage's wall-clock time, printed as it ends and again in a table at the close.
stage_names=()
stage_secs=()
stage_name=""
stage_start=0
stage() {
  local now=$SECONDS
  if [ -n "$stage_name" ]; then
    stage_names+=("$stage_name")
    stage_secs+=($((now - stage_start)))
    echo "== time: ${stage_name}: $((now - stage_start)) s"
  fi
  stage_name="$1"
  stage_start=$now
}

stage "packages"
bash scripts/setup.sh || exit 1
stage "sanitizer build (C++ tests)"
bash scripts/build.sh asan || exit 1
stage "release build (program, reference, test tools)"
bash scripts/build.sh release || exit 1
mkdir -p artifacts
# The per-desktop rows are written afresh by this run.
rm -rf artifacts/desktops artifacts/desktops-compositing

passed=0
failed=0
count() { passed=$((passed + $1)); failed=$((failed + $2)); }

node_summary() {
  local log=$1
  local p f
  p=$(grep -E '^# pass [0-9]+' "$log" | tail -1 | awk '{print $3}')
  f=$(grep -E '^# fail [0-9]+' "$log" | tail -1 | awk '{print $3}')
  # Tests cancelled because their suite's set-up failed did not pass either.
  c=$(grep -E '^# cancelled [0-9]+' "$log" | tail -1 | awk '{print $3}')
  count "${p:-0}" $(( ${f:-1} + ${c:-0} ))
}

# Stages that share no display with the C++ tests run beside them, each into a log of its own
# that is printed, counted and timed once it ends: the page scripts' tests (happy-dom), the fuzz
# targets, and the Windows build with its tests under Wine (on a virtual display of its own).
side_names=()
side_pids=()
side() { # name, then the command
  local name=$1 slug
  shift
  slug=$(tr -c 'a-z0-9\n' '-' <<<"${name,,}" | head -c 40)
  ( local t0=$SECONDS; "$@" >"artifacts/side-${slug}.log" 2>&1; echo $((SECONDS - t0)) >"artifacts/side-${slug}.time" ) &
  side_names+=("$name")
  side_pids+=($!)
}

page_tests() {
  echo "== Page script unit tests"
  # The page tests run the bar page in happy-dom, pinned by package-lock.json; its modules are
  # linked in the page's own context (vm.SourceTextModule), hence the flag.
  if npm ci --no-audit --no-fund >artifacts/npm-ci.log 2>&1; then
    node --experimental-vm-modules --test tests/unit-js/ 2>&1 | tee artifacts/unit-js.log
  else
    cat artifacts/npm-ci.log
    echo "# fail 1" >artifacts/unit-js.log
  fi
}
page_count() { node_summary artifacts/unit-js.log; }

fuzz_log=artifacts/fuzz.log
fuzz_targets() {
  echo "== Fuzz targets, briefly, from their seed corpora"
  bash scripts/fuzz.sh 10 2>&1 | tee "$fuzz_log"
}
fuzz_count() {
  local runs bad
  runs=$(grep -cE '^[a-z_]+ +execs ' "$fuzz_log" || true)
  bad=$(grep -cE ' FAILED \(exit' "$fuzz_log" || true)
  if grep -q "fuzz: no crash" "$fuzz_log"; then count "$runs" 0; else count $((runs - bad)) $((bad > 0 ? bad : 1)); fi
}

# --- windows: the cross-built Windows program and its tests under Wine -----------------------
# ZB_WINDOWS=0 leaves the stage out.
windows_stage() {
  echo "== The Windows build (mingw-w64), tested under Wine"
  mkdir -p artifacts/windows
  if bash scripts/build.sh windows >artifacts/windows/build.log 2>&1; then
    bash scripts/test-windows.sh 2>&1 | tee artifacts/windows/suite.log
  else
    tail -30 artifacts/windows/build.log
    echo "windows: 0 passed, 1 failed" >artifacts/windows/suite.log
  fi
}
windows_count() {
  local line
  line=$(grep -E '^windows: [0-9]+ passed, [0-9]+ failed$' artifacts/windows/suite.log 2>/dev/null | tail -1)
  if [ -n "$line" ]; then
    count "$(sed -E 's/^windows: ([0-9]+) passed.*/\1/' <<<"$line")" "$(sed -E 's/.* ([0-9]+) failed$/\1/' <<<"$line")"
  else
    count 0 1
  fi
}
# --- end windows -----------------------------------------------------------------------------

side "page script tests" page_tests
side "fuzz targets (build and run)" fuzz_targets
[ "${ZB_WINDOWS:-1}" = 1 ] && side "Windows build and its tests under Wine" windows_stage

stage "C++ tests"
echo "== C++ unit and integration tests (ASan + UBSan)"
# The Linux tests talk to a real X server (XTest) and a session bus; GTK's own allocations are
# not ours to chase, so leak reports are limited to the core tests.
ctest_log=artifacts/ctest.log
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
  ctest --output-on-failure --timeout 120 -j 2) 2>&1 | tee "$ctest_log"
line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$ctest_log" | tail -1)
if [ -n "$line" ]; then
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  count $((total - bad)) "$bad"
else
  count 0 1
fi

# The side stages: their output, their counts and their times.
stage "the side stages' ends, waited for"
for i in "${!side_names[@]}"; do
  wait "${side_pids[$i]}"
  name=${side_names[$i]}
  slug=$(tr -c 'a-z0-9\n' '-' <<<"${name,,}" | head -c 40)
  cat "artifacts/side-${slug}.log"
  secs=$(cat "artifacts/side-${slug}.time" 2>/dev/null || echo 0)
  echo "== time: ${name} (beside the C++ tests): ${secs} s"
  stage_names+=("${name} (beside the C++ tests)")
  stage_secs+=("$secs")
  case "$name" in
    page*) page_count ;;
    fuzz*) fuzz_count ;;
    Windows*) windows_count ;;
  esac
done

stage "end-to-end suites"
echo "== End-to-end tests against the real program"
ZB_BIN="$PWD/build/zibrel-toolbar" node --test --test-concurrency=1 --test-timeout=600000 tests/e2e/ 2>&1 | tee artifacts/e2e.log
node_summary artifacts/e2e.log

# The bar at the bottom edge under the window managers of GNOME (X11, and Wayland through
# XWayland), Xfce and KDE too, beside openbox above: one compact suite per window manager, each
# writing its row of the table printed below. ZB_DESKTOPS=0 leaves the stage out.
if [ "${ZB_DESKTOPS:-1}" = 1 ]; then
  stage "end-to-end suite on the other desktops"
  for wm in mutter mutter-wayland xfwm4 kwin; do
    echo "== The bar under ${wm}"
    ZB_WM=$wm ZB_BIN="$PWD/build/zibrel-toolbar" node --test --test-concurrency=1 --test-timeout=600000 \
      tests/e2e/desktops/ 2>&1 | tee "artifacts/e2e-${wm}.log"
    node_summary "artifacts/e2e-${wm}.log"
  done
  echo
  echo "== The bar at the bottom edge, per window manager"
  node tests/e2e/desktops/table.mjs artifacts/desktops
  echo
  echo "== A transparent bar, per window manager"
  node tests/e2e/desktops/table.mjs artifacts/desktops-compositing
fi


stage ""
echo
echo "== time per stage"
for i in "${!stage_names[@]}"; do printf '%6d s  %s\n' "${stage_secs[$i]}" "${stage_names[$i]}"; done
printf '%6d s  %s\n' "$SECONDS" "whole test command"
echo
echo "total: ${passed} passed, ${failed} failed"
[ "$failed" -eq 0 ]
