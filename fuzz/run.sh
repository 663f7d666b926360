#!/usr/bin/env bash
# Builds the fuzz targets (clang-16, libc++, ASan + UBSan + libFuzzer) and runs
# each one from its committed seeds.
#
#   fuzz/run.sh [TARGET...]                 every target (or the ones named), 4 s each
#   FUZZ_ARGS="-runs=10000000" fuzz/run.sh dispatch
#
# FUZZ_ARGS replaces the default "-max_total_time=4"; FUZZ_BUILD_DIR (default
# build-fuzz) is where the targets are built; FUZZ_SANITIZERS (default
# fuzzer,address,undefined) is what they are built with; FUZZ_KEEP=DIR keeps
# the inputs a run found in DIR/<target> instead of throwing them away. A crash,
# a leak, a sanitizer report or a broken property fails the script and leaves
# the input in <build dir>/artifacts/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
fuzz_args="${FUZZ_ARGS:--max_total_time=4}"
all=(dispatch records base64 phc call_message asset_lookup sealed_pages recognise bundle)
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFUZZ_SANITIZERS="${FUZZ_SANITIZERS:-fuzzer,address,undefined}" "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >"$build/build.log" 2>&1 ||
  { cat "$build/build.log"; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# The dispatcher's database belongs in memory when there is a RAM-backed /dev/shm.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
mkdir -p "$build/artifacts"

failed=()
for t in "${targets[@]}"; do
  seeds="$root/fuzz/corpus/$t"
  [ -d "$seeds" ] || { echo "unknown target: $t" >&2; exit 2; }
  found="${FUZZ_KEEP:+$FUZZ_KEEP/$t}"
  found="${found:-$scratch/$t}"
  mkdir -p "$found"
  log="$build/artifacts/$t.log"
  # New inputs go to the first folder; the committed seeds are only read.
  # shellcheck disable=SC2086
  if "$build/fuzz_$t" $fuzz_args -timeout=60 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$t-" "$found" "$seeds" >"$log" 2>&1; then
    echo "fuzz_$t: $(grep -E '^(Done|stat::number_of_executed_units)' "$log" | tail -1)"
  else
    echo "fuzz_$t FAILED (log: $log)"
    grep -E 'ERROR|property broken|SUMMARY|Test unit written' "$log" | head -5 || true
    failed+=("$t")
  fi
done
((${#failed[@]} == 0)) || { echo "failed: ${failed[*]}" >&2; exit 1; }
