#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, ASan and UBSan, then runs each one in turn
# for the given number of seconds (10 by default, as CI runs them) from its committed seed
# corpus. The seeds are copied into a scratch corpus first, so a run never changes fuzz/corpus.
# Fails on any crash, sanitizer report, leak or broken invariant; prints per target the
# executions and the coverage (cov: edges, ft: features) reached.
#
#   scripts/fuzz.sh [seconds-per-target] [target...]
#
# Environment: ZB_FUZZ_BUILD_DIR (default build-fuzz), ZB_FUZZ_JOBS (build jobs, default 2).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds="${1:-10}"
shift || true
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "fuzz: seconds per target must be a positive whole number, not '$seconds'" >&2
  exit 2
fi
build="${ZB_FUZZ_BUILD_DIR:-build-fuzz}"
jobs="${ZB_FUZZ_JOBS:-2}"
all_targets=(args bridge position weather page_request names text suggest)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

# A missing libFuzzer runtime shows up as an obscure link error deep in the build; say it here.
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" 2>"$probe/err"; then
  cat "$probe/err" >&2
  echo "fuzz: clang++ cannot link libFuzzer; on Debian 12 install clang and libclang-rt-14-dev" >&2
  exit 1
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -DZB_FUZZ=ON -DZB_BUILD_APP=OFF -DZB_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! grep -q fuzz_targets <<<"$(cmake --build "$build" --target help)"; then
  echo "fuzz: the top CMakeLists.txt does not add fuzz/ (it needs: if(ZB_FUZZ) add_subdirectory(fuzz) endif())" >&2
  exit 1
fi
cmake --build "$build" --target fuzz_targets -j"$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=()
summary=()
for t in "${targets[@]}"; do
  exe="$build/fuzz/${t}_fuzz"
  if [ ! -x "$exe" ]; then
    echo "fuzz: no target '$t' (known: ${all_targets[*]})" >&2
    exit 2
  fi
  work="$probe/corpus-$t"
  artifacts="$root/$build/fuzz-artifacts/$t/"
  mkdir -p "$work" "$artifacts"
  cp fuzz/corpus/"$t"/* "$work"/
  dict=()
  [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="fuzz/dict/$t.dict")
  log="$root/$build/fuzz-$t.log"
  echo "== $t: ${seconds} s"
  status=0
  "$exe" "$work" "${dict[@]}" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts" >"$log" 2>&1 || status=$?
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  last="$(grep -E '^#[0-9]+' "$log" | tail -1 || true)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")"
  corp="$(sed -n 's/.* corp: \([0-9]*\/[0-9a-zA-Z]*\).*/\1/p' <<<"$last")"
  line="$(printf '%-13s execs %-10s cov %-6s ft %-6s corpus %s' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}")"
  if [ "$status" -ne 0 ] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|invariant broken' "$log"; then
    echo "$line  FAILED (exit $status), log $build/fuzz-$t.log, input in $build/fuzz-artifacts/$t/" >&2
    grep -E -A30 'ERROR: |runtime error:|invariant broken' "$log" | head -60 >&2 || tail -40 "$log" >&2
    failed+=("$t")
  fi
  summary+=("$line")
done

echo "== fuzz summary (${seconds} s per target)"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: no crash, no sanitizer report"
