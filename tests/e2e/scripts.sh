#!/usr/bin/env bash
# The scripts' manners: each answers --help and exits 0 having done nothing else
# (no set-up, build, certificate or test run), and ./scripts/test hands its
# arguments to CTest while with none it stays the whole suite CI runs. The
# tools they would call are stand-ins here that note each call.
set -u
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/bin" "$work/build"
: >"$work/build/build.ninja"  # a configured build: scripts/build.sh goes straight to cmake --build
for tool in apt-get cmake emcmake em++ clang++ openssl ninja; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$work/called" >"$work/bin/$tool"
done
# dpkg-query: everything installed; ctest: three tests passed, its arguments noted.
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$work/bin/dpkg-query"
cat >"$work/bin/ctest" <<CTEST
#!/bin/sh
echo "ctest \$*" >>"$work/ctest-args"
while [ \$# -gt 0 ]; do
  if [ "\$1" = --output-junit ]; then
    printf '<testsuite name="stand-in"\n\ttests="3"\n\tfailures="0"\n\tdisabled="0"\n\tskipped="0">\n</testsuite>\n' >"\$2"
  fi
  shift
done
CTEST
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH" GLOWSHOT_BUILD_DIR="$work/build" GLOWSHOT_COLLECTOR_DATA="$work/collector"
export GLOWSHOT_FUZZ_BUILD_DIR="$work/fuzz" GLOWSHOT_WEB_BUILD_DIR="$work/web"

# --help (and -h) of each script: usage on stdout, status 0, nothing else done.
while IFS='|' read -r name command words; do
  rm -f "$work/called" "$work/ctest-args"
  out=$(cd "$root" && eval "$command" 2>"$work/err")
  code=$?
  [ "$code" -eq 0 ] || fail "$name exits $code: $(head -c 300 "$work/err")"
  echo "$out" | grep -q "^Usage: ./scripts/" || fail "$name prints no usage: $(echo "$out" | head -n 3)"
  echo "$out" | grep -q -- "$words" || fail "$name's help does not mention $words"
  [ -e "$work/called" ] && fail "$name did more than answer: $(cat "$work/called")"
  [ -e "$work/ctest-args" ] && fail "$name ran the tests"
  [ -e "$work/collector" ] && fail "$name made the collector's data folder (a certificate)"
  [ -s "$work/err" ] && fail "$name wrote to stderr: $(head -c 300 "$work/err")"
done <<'CASES'
play --help|scripts/play --help|--web
play -h|scripts/play -h|--web
play --web --help|scripts/play --web --help|--port
play --web --port 9000 --help|scripts/play --web --port 9000 --help|--host
collector --help|scripts/collector --help|--port
collector --port 9443 -h|scripts/collector --port 9443 -h|--port
fuzz --help|scripts/fuzz --help|--list
test --help|scripts/test --help|-R
test -R web --help|scripts/test -R web --help|-R
CASES

# ./scripts/test with CTest's options: they reach CTest, the counts come from what it ran.
rm -f "$work/ctest-args"
out=$(cd "$root" && GLOWSHOT_FUZZ_SECONDS=20 scripts/test -R 'web\.' -V 2>&1)
code=$?
[ "$code" -eq 0 ] || fail "scripts/test -R exits $code: $(echo "$out" | tail -n 3)"
grep -q -- " -R web\\\\. -V\$" "$work/ctest-args" 2>/dev/null || fail "CTest got: $(cat "$work/ctest-args" 2>/dev/null)"
[ "$(echo "$out" | tail -n 1)" = "3 passed, 0 failed, 0 skipped" ] || fail "scripts/test -R ended: $(echo "$out" | tail -n 1)"

# With no arguments it is the whole suite, as CI runs it: CTest as ever, then the sanitizer and fuzz runs
# (left out here, each counted as skipped).
rm -f "$work/ctest-args"
out=$(cd "$root" && GLOWSHOT_FUZZ_SECONDS=0 GLOWSHOT_SANITIZE_ANALYTICS=0 scripts/test 2>&1)
code=$?
[ "$code" -eq 0 ] || fail "scripts/test exits $code: $(echo "$out" | tail -n 3)"
expected="ctest --output-on-failure --timeout 600 -j $(nproc) --output-junit $work/build/ctest-results.xml"
[ "$(cat "$work/ctest-args" 2>/dev/null)" = "$expected" ] || fail "CTest got: $(cat "$work/ctest-args" 2>/dev/null)"
targets=$(cd "$root" && scripts/fuzz --list | wc -l)
[ "$(echo "$out" | tail -n 1)" = "3 passed, 0 failed, $((targets + 1)) skipped" ] || fail "scripts/test ended: $(echo "$out" | tail -n 1)"

[ "$failures" -eq 0 ] && echo "scripts: every --help answers at once, and scripts/test hands CTest its arguments"
[ "$failures" -eq 0 ]
