#!/usr/bin/env bash
# Runs the store's random multi-process test for longer than the test run
# does: several processes writing, importing, exporting, deleting and
# renaming on one SQLite file and one PostgreSQL database, then the checks
# of what must always hold. Usage:
#   scripts/store_random.sh [SECONDS] [SEED] [PRESET]
# SECONDS defaults to 60 (each database gets that long), SEED to a new one
# for each run (the test names the seed it used), PRESET to release. The
# test program must be built (cmake --build build/PRESET --target test_configstore).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
preset=${3:-release}
program="$root/build/$preset/tests/test_configstore"
if [ ! -x "$program" ]; then
  echo "no test program at $program: build the test_configstore target of the $preset preset first" >&2
  exit 2
fi
export VX_STORE_RANDOM_SECONDS="$seconds"
if [ -n "${2:-}" ]; then export VX_STORE_RANDOM_SEED="$2"; fi
export VX_SOURCE_DIR="$root"
exec "$program" --gtest_filter='*ConfigRandomProcesses*'
