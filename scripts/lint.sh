#!/usr/bin/env bash
# The tree's checks that need no test run: clang-tidy over the C++ of src/
# and bench/ (.clang-tidy), Biome over the page and the window's scripts
# (biome.jsonc), and the formatters over every file that
# scripts/format-pending.txt does not name. That list holds the files written
# before the formatters came; a file leaves it when it is next reformatted
# whole, by whoever changes it then (clang-format-16 -i FILE, or
# ui/node_modules/.bin/biome format --write FILE).
#
#   lint.sh BUILD_DIR [JOBS] [tidy]     BUILD_DIR: a configured and built tree
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:?the build folder}
jobs=${2:-$(nproc)}
failed=0

pending=scripts/format-pending.txt
not_pending() { grep -vxF -f <(grep -v '^#' "$pending") || true; }

cxx=$(git ls-files -- '*.cpp' '*.hpp' | not_pending)
if ! clang-format-16 --dry-run -Werror $cxx; then
  echo "lint: reformat the files above with clang-format-16 -i" >&2
  failed=1
fi

web=$(git ls-files -- 'ui/src/*' 'ui/e2e/*' 'ui/bench/*' 'ui/*.ts' 'src/web/js/*' 'tests/*.js' 'tests/*.mjs' |
  grep -E '\.(ts|tsx|js|mjs|css|json)$' | grep -v '^ui/package' | not_pending)
biome=ui/node_modules/.bin/biome
$biome lint --error-on-warnings || failed=1
# shellcheck disable=SC2086
$biome format $web || { echo "lint: reformat the files above with $biome format --write" >&2; failed=1; }

# Debian's clang cannot use the system libstdc++'s <expected>, so clang-tidy
# reads the code against libc++, as the fuzz build compiles it. It needs the
# build's compile_commands.json and generated headers.
# Only with a third argument `tidy` (make tidy) until the code merged since
# the checks came is clean of them.
if [ "${3:-}" = tidy ] && ! run-clang-tidy-16 -p "$build" -j "$jobs" -quiet \
  -extra-arg=-stdlib=libc++ -extra-arg=-std=c++2b "^$PWD/(src|bench)/" >"$build/clang-tidy.log" 2>&1; then
  grep -E '(error|warning):' "$build/clang-tidy.log" | sort -u >&2
  echo "lint: clang-tidy found the above (whole output: $build/clang-tidy.log)" >&2
  failed=1
fi

exit $failed
