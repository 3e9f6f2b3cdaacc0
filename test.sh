#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test and replays every fuzz
# target's kept inputs. Nothing here explores or depends on timing, so the
# same commit always gets the same verdict; scripts/fuzz.sh explores.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
. scripts/test-build.sh
configure_test_build
cmake --build "$build" -j "$jobs"

# The tests, and each fuzz target replaying its kept inputs once (fuzz/<name>).
(cd "$build" && ctest -j "$jobs" --output-on-failure --timeout 300)
echo "all tests passed"
