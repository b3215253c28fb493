#!/usr/bin/env bash
# Builds everything and runs all tests: a normal build, then the whole suite
# under AddressSanitizer with UndefinedBehaviorSanitizer, then the step and
# integration tests under ThreadSanitizer, a minute of fuzzing of the stream
# transformer's revert path, and last the whole suite
# cross-built for 64-bit Arm and run under qemu-user (scripts/test-arm64.sh).
# The transfer tests run against real servers on loopback ports, started
# first and stopped at the end (scripts/test-servers.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
run_suite() { # build-dir sanitizer targets [ctest args...]
  local dir=$1 sanitize=$2 targets=$3
  shift 3
  cmake -S . -B "$dir" -G Ninja -DSHADOW_SANITIZE="$sanitize" >/dev/null
  # shellcheck disable=SC2086
  cmake --build "$dir" -j "$jobs" ${targets:+--target $targets}
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@")
}

echo "== test servers: HTTP, WebDAV, FTP and SFTP on loopback ports"
bash scripts/deps.sh --servers
# shellcheck source=scripts/test-servers.sh
source scripts/test-servers.sh
server_dir=$(mktemp -d)
trap 'stop_test_servers; rm -rf "$server_dir"' EXIT
start_test_servers "$server_dir"
echo "HTTP $SHADOW_TEST_HTTP_URL, FTP ftp://127.0.0.1:${SHADOW_TEST_FTP_URL##*@127.0.0.1:}, SFTP $SHADOW_TEST_SFTP_URL"

echo "== layering of the sources"
bash scripts/layers.sh
echo "== build and test"
run_suite build "" ""
echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
sftp_tests='OverFtpAndSftp|LocationScheme|CurlConnections|RemoteCli'
ASAN_OPTIONS=detect_leaks=1 run_suite build-asan address "" -E "$sftp_tests"
# sftp logins leak inside libssh2 (tests/lsan.supp); matching that needs the
# slow unwinder, so the tests that log in over sftp run on their own.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 \
  LSAN_OPTIONS="suppressions=$PWD/../tests/lsan.supp" ctest --output-on-failure -R "$sftp_tests")
echo "== ThreadSanitizer (steps, integration, transfers)"
TSAN_OPTIONS=halt_on_error=1 run_suite build-tsan thread "Shadow CollectionsEx test_step test_components test_integration test_host" \
  -L 'step|integration|components' -E '_NOT_BUILT'
# The transfers: a link's worker, the scheme's progress calls, the test
# server; the update service stopped from another thread.
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$jobs" \
  -R 'UrlLink|HttpScheme|FileScheme|LocationScheme|FASService')
echo "== Fuzzing the stream transformer's revert path (60 s)"
mkdir -p build-fuzz
bash scripts/fuzz.sh 60 >build-fuzz/run.log 2>&1 || { tail -40 build-fuzz/run.log; exit 1; }
grep -E '^(#[0-9]+ +DONE|Done)' build-fuzz/run.log | tail -1
echo "== 64-bit Arm (cross-built, run under qemu-user)"
bash scripts/test-arm64.sh
