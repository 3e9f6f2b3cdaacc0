# Sourced by test.sh and scripts/fuzz.sh: configures and builds the test tree
# (clang, AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer targets).
# test.sh only replays the fuzz targets' kept inputs, which needs no coverage
# instrumentation, so its tree has none (the tests ran a tenth slower with
# it); scripts/fuzz.sh explores and sets build=build/fuzz and coverage=ON
# after sourcing this.
# LUMIQA_TEST_SEED=n in the environment shuffles the tests by n for this run;
# without it the seed follows the commit again. The benchmarks are left out:
# they are measured in a release build, and compiling them sanitized was a
# tenth of a two-core CI run (scripts/check-batching.sh still builds them).
build=build/test
coverage=OFF
jobs=${LUMIQA_JOBS:-$(nproc)}
configure_test_build() {
  cmake -S . -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
    -DLUMIQA_SANITIZE=ON -DLUMIQA_FUZZ=ON -DLUMIQA_FUZZ_COVERAGE="$coverage" -DLUMIQA_TESTS=ON -DLUMIQA_BENCH=OFF \
    -DLUMIQA_TEST_SEED="${LUMIQA_TEST_SEED:-}" >/dev/null
}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fuzz_targets() { tr ';' ' ' < "$build/fuzz-targets.txt"; }
