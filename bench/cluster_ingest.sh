#!/usr/bin/env bash
# Ingest onto the studio's cluster (scripts/cluster: 2 shards x 2 replicas,
# ZooKeeper of three) beside one ClickHouse server, in one run:
#  1. records/s through 1, 2 and 3 collectors onto the cluster, and through one
#     collector onto one server: the same records (same seed, a fresh database
#     each), glowshot-collector-load over TLS, ROUNDS rounds interleaved;
#  2. the cost of insert_distributed_sync: the same blocks of rows inserted
#     straight into the Distributed table with it, without it (queued on
#     disk, sent later), into one shard's replicated table (a local insert),
#     and into one server's plain table;
#  3. a replica SIGKILLed, records sent while it is down, then restarted: the
#     time until both replicas of its shard hold the same rows.
#   bench/cluster_ingest.sh [build dir, default build]
# INSTALLS (default 500) x 100 records, CLIENTS (default 64) per run, ROUNDS (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
installs=${INSTALLS:-500} clients=${CLIENTS:-64} rounds=${ROUNDS:-2}
collector=$build/glowshot-collector load=$build/glowshot-collector-load
[ -x "$collector" ] && [ -x "$load" ] || { echo "build glowshot-collector and glowshot-collector-load first" >&2; exit 2; }
work=$(mktemp -d)
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  scripts/cluster stop "$work/cluster" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap finish EXIT

# ---- the cluster, one server, a certificate ----
scripts/cluster start "$work/cluster" >"$work/cluster.out"
cluster_http=$(sed -n 's|^store: clickhouse://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/cluster.out")
node_port() { awk -v n="$1" '$1 == "ch" && $2 == n { print $5 }' "$work/cluster/nodes"; }
read -r single_http single_tcp < <(/usr/bin/python3 -c '
import socket
a, b = socket.socket(), socket.socket()
a.bind(("127.0.0.1", 0)); b.bind(("127.0.0.1", 0))
print(a.getsockname()[1], b.getsockname()[1])')
mkdir -p "$work/single"
cat >"$work/single/config.xml" <<EOF
<yandex>
  <logger><level>warning</level><log>$work/single/server.log</log><errorlog>$work/single/error.log</errorlog></logger>
  <http_port>$single_http</http_port><tcp_port>$single_tcp</tcp_port><listen_host>127.0.0.1</listen_host>
  <path>$work/single/data/</path><tmp_path>$work/single/tmp/</tmp_path>
  <users_config>$work/cluster/ch-s1r1/users.xml</users_config>
  <default_profile>default</default_profile><default_database>default</default_database>
  <mark_cache_size>67108864</mark_cache_size>
</yandex>
EOF
clickhouse-server --config-file="$work/single/config.xml" >/dev/null 2>&1 &
pids+=($!)
until [ "$(curl -s "http://127.0.0.1:$single_http/ping")" = "Ok." ]; do sleep 0.1; done
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 1 \
  -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1

query() { curl -sS "http://127.0.0.1:$1/" --data-binary "$2"; }

# Collectors on one store address; their https addresses joined onto $urls.
start_collectors() {  # N STORE
  for _ in $(seq "$1"); do
    local log=$work/collector-$RANDOM.log
    "$collector" --port 0 --listen 127.0.0.1 --cert "$work/cert.pem" --key "$work/key.pem" --store "$2" >"$log" 2>&1 &
    pids+=($!)
    running+=($!)
    until grep -qs "listening on" "$log"; do sleep 0.05; done
    urls+=${urls:+,}$(grep -o 'https://127.0.0.1:[0-9]*' "$log" | head -n 1)
  done
}
stop_collectors() {
  for pid in "${running[@]}"; do kill "$pid"; wait "$pid" 2>/dev/null || true; done
  running=()
}

# ---- 1. records/s ----
echo "ingest: $installs installs x 100 records, $clients clients, TLS, 5 % resent; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-30s %6s %12s %9s %9s\n' run round records/s p50-ms p99-ms
for round in $(seq "$rounds"); do
  for setup in single c1 c2 c3; do
    running=() urls=
    db=bench_${setup}_$round
    case $setup in
      single) start_collectors 1 "clickhouse://127.0.0.1:$single_http/$db"; name="1 collector, one server" ;;
      c*) n=${setup#c}
        # Each collector through its own server of the cluster.
        for server in ch-s1r1 ch-s2r1 ch-s1r2; do
          [ "$(echo "$urls" | tr , '\n' | grep -c .)" -lt "$n" ] &&
            start_collectors 1 "clickhouse://127.0.0.1:$(node_port "$server")/$db?cluster=studio"
        done
        name="$n collector(s), cluster" ;;
    esac
    out=$("$load" --collector "$urls" --ca-file "$work/cert.pem" --installs "$installs" --clients "$clients" \
      --seed 7 --app bench 2>/dev/null) || echo "  (the count check failed: $out)"
    rate=$(sed -n 's/.* \([0-9]*\) records\/s.*/\1/p' <<<"$out")
    p50=$(sed -n 's/.*p50 \([0-9.]*\) ms.*/\1/p' <<<"$out") p99=$(sed -n 's/.*p99 \([0-9.]*\) ms.*/\1/p' <<<"$out")
    printf '%-30s %6s %12s %9s %9s\n' "$name" "$round" "$rate" "$p50" "$p99"
    stop_collectors
  done
done

# ---- 2. insert_distributed_sync ----
# Blocks of 200 of the rows stored above (a group commit's size at 64 clients), each block new to
# its table: a replicated table drops a block it has seen.
query "$cluster_http" "SELECT * FROM bench_c1_1.records ORDER BY rid_high LIMIT 40000 FORMAT JSONEachRow" >"$work/rows.json"
split -l 200 -d -a 4 "$work/rows.json" "$work/block-"
blocks=("$work"/block-*)
columns=$(query "$cluster_http" "SELECT arrayStringConcat(groupArray(concat(name, ' ', type)), ', ') FROM system.columns WHERE database = 'bench_c1_1' AND table = 'records_local'")
for mode in sync async local; do
  query "$cluster_http" "CREATE DATABASE ins_$mode ON CLUSTER studio" >/dev/null
  query "$cluster_http" "CREATE TABLE ins_$mode.records_local ON CLUSTER studio ($columns) ENGINE = ReplicatedReplacingMergeTree('/clickhouse/tables/{shard}/ins_$mode/records', '{replica}') PARTITION BY toYYYYMM(day) ORDER BY (app_id, type, day, sid, rid_high, rid_low)" >/dev/null
  query "$cluster_http" "CREATE TABLE ins_$mode.records ON CLUSTER studio AS ins_$mode.records_local ENGINE = Distributed(studio, ins_$mode, records_local, rid_high)" >/dev/null
done
query "$single_http" "CREATE DATABASE ins_single" >/dev/null
query "$single_http" "CREATE TABLE ins_single.records ($columns) ENGINE = ReplacingMergeTree() PARTITION BY toYYYYMM(day) ORDER BY (app_id, type, day, sid, rid_high, rid_low)" >/dev/null
echo "inserts: ${#blocks[@]} blocks of 200 rows, one after another, from one client over HTTP"
for mode in sync async local single; do
  port=$cluster_http
  case $mode in
    sync) table=records params="insert_distributed_sync=1" what="Distributed, insert_distributed_sync=1" ;;
    async) table=records params="insert_distributed_sync=0" what="Distributed, queued (sync off)" ;;
    local) table=records_local params="" what="one shard's replicated table" ;;
    single) table=records params="" what="one server's table (not replicated)" port=$single_http ;;
  esac
  start=$(date +%s.%N)
  for block in "${blocks[@]}"; do
    curl -sS -o /dev/null "http://127.0.0.1:$port/?$params&query=INSERT+INTO+ins_$mode.$table+FORMAT+JSONEachRow" --data-binary @"$block"
  done
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  printf '  %-40s %8.0f rows/s  %6.1f ms an insert\n' "$what" "$(echo "${#blocks[@]} * 200 / $seconds" | bc -l)" \
    "$(echo "$seconds * 1000 / ${#blocks[@]}" | bc -l)"
done

# ---- 3. a killed replica catching up ----
victim=ch-s2r2
store="clickhouse://127.0.0.1:$(node_port ch-s1r1)/bench_c1_1?cluster=studio"
running=() urls=
start_collectors 1 "$store"
kill -KILL "$(cat "$work/cluster/$victim/pid")"
out=$("$load" --collector "$urls" --ca-file "$work/cert.pem" --installs "$installs" --clients "$clients" --seed 8 \
  --app catchup 2>/dev/null) || true
stop_collectors
rows() { query "$(node_port "$1")" "SELECT count() FROM bench_c1_1.records_local FINAL" 2>/dev/null || echo -; }
start=$(date +%s.%N)
scripts/cluster start "$work/cluster" >/dev/null
started=$(date +%s.%N)
until [ "$(rows ch-s2r1)" = "$(rows $victim)" ]; do sleep 0.05; done
done_at=$(date +%s.%N)
missed=$(query "$(node_port ch-s2r1)" "SELECT count() FROM bench_c1_1.records_local WHERE app_id = 'catchup'")
printf 'catch-up: %s SIGKILLed, %s rows of its shard written while it was down; restarted in %.2f s, both replicas agree %.2f s after the restart began\n' \
  "$victim" "$missed" "$(echo "$started - $start" | bc)" "$(echo "$done_at - $start" | bc)"
