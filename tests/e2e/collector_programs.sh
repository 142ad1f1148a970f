#!/usr/bin/env bash
# glowshot-collector's command line: its help, one short line and status 2
# for each bad option, and plain http refused anywhere but 127.0.0.1.
set -u
collector=$1 load=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$collector" --help >"$work/help" 2>&1 || fail "--help exits $?"
for option in --port --cert --key --plain-http --data-dir --store --allow-origin --dashboard-token-file --balance --ab-split \
              --max-body-bytes --max-records --workers --header-timeout --public-host --trusted-proxy; do
  grep -q -- "$option" "$work/help" || fail "--help does not list $option"
done
"$load" --help >/dev/null 2>&1 || fail "the load driver's --help exits $?"

touch "$work/empty"
printf 'short\n' >"$work/short-token"
printf 'not a balance table\n' >"$work/balance"
while read -r option value; do
  [ "$value" = "''" ] && value=
  "$collector" --plain-http --data-dir "$work/data" "$option" "$value" >/dev/null 2>"$work/err"
  code=$?
  [ "$code" -eq 2 ] || fail "$option '$value' exits $code"
  lines=$(wc -l <"$work/err")
  [ "$lines" -eq 1 ] || fail "$option '$value' gave $lines lines: $(head -c 300 "$work/err")"
  grep -q -- "${option%%=*}" "$work/err" || fail "$option '$value' does not name the option: $(head -c 300 "$work/err")"
done <<CASES
--port 70000
--port abc
--store mysql://x
--store clickhouse://db.example.com:8123/glowshot
--store clickhouse://127.0.0.1:8123/bad-name
--listen 0.0.0.0
--max-records 0
--header-timeout nan
--trusted-proxy proxy.example
--dashboard-token-file $work/short-token
--balance $work/balance
--ab-split levelEndInterstitial=1
--ab-split levelEndInterstitial=1:0
--cert $work/missing.pem
CASES

# TLS needs its certificate and key.
"$collector" --data-dir "$work/data" >/dev/null 2>"$work/err"
[ $? -eq 2 ] && grep -q -- "--cert and --key" "$work/err" || fail "no --cert/--key: $(cat "$work/err")"

# A private key that group or others can read is refused in one line; once it is private, it is used.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" \
  -days 1 -subj /CN=localhost >/dev/null 2>&1
chmod 640 "$work/key.pem"
"$collector" --cert "$work/cert.pem" --key "$work/key.pem" --port 0 --data-dir "$work/data" >/dev/null 2>"$work/err"
code=$?
[ "$code" -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q -- "--key .*readable by group or others (mode 0640)" "$work/err" ||
  fail "a 0640 key: exit $code, $(head -c 300 "$work/err")"
chmod 600 "$work/key.pem"
"$collector" --cert "$work/cert.pem" --key "$work/key.pem" --port 0 --data-dir "$work/data" >"$work/tls.log" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q "listening on" "$work/tls.log" && break; sleep 0.05; done
grep -q "listening on https://" "$work/tls.log" || fail "a 0600 key: $(head -c 300 "$work/tls.log")"
kill -TERM "$pid"
wait "$pid" || fail "a 0600 key: exit status $?"

# SIGTERM: the service stops listening, answers what is in flight, says so and exits 0.
"$collector" --plain-http --port 0 --data-dir "$work/data" >"$work/run.log" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q "listening on" "$work/run.log" && break; sleep 0.05; done
kill -TERM "$pid"
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "SIGTERM: exit status $code"
grep -q "SIGTERM: answering the requests in flight, then stopping" "$work/run.log" || fail "SIGTERM: no line"
tail -n 1 "$work/run.log" | grep -q "stopped$" || fail "SIGTERM: the last line is $(tail -n 1 "$work/run.log")"

[ "$failures" -eq 0 ] && echo "collector programs: ok"
exit $((failures > 0))
