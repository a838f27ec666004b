#!/usr/bin/env bash
# Downloads a 200 MB map from a loopback server through the agent's /download
# and through `curl -o` in the same run; prints the time ratio and the agent's
# peak memory. Usage: bench/download_bench.sh [AGENT_BINARY] [SIZE_MB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
agent_bin=${1:-$root/build/host/ZenmaraAgent}
size_mb=${2:-200}
work=$(mktemp -d /tmp/zen-bench-XXXXXX)
server_pid="" agent_pid=""
cleanup() {
  [ -n "$agent_pid" ] && kill "$agent_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/curl"
head -c "$((size_mb * 1024 * 1024))" /dev/urandom > "$work/www/big.scx"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/www" >/dev/null 2>&1 &
server_pid=$!

LOCALAPPDATA="$work/local" HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DOCUMENTS_DIR="$work/docs" \
  "$agent_bin" >/dev/null 2>&1 &
agent_pid=$!
for _ in $(seq 100); do
  curl -fs -o /dev/null http://127.0.0.1:53128/health && curl -fs -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.1
done
rss_before=$(awk '/VmHWM/ {print $2}' "/proc/$agent_pid/status")

now() { date +%s.%N; }
rounds=${ROUNDS:-5}
times=()
for round in $(seq "$rounds"); do
  rm -f "$work/curl/big.scx" "$work/docs/StarCraft/Maps/Download/big.scx"
  t0=$(now)
  curl -fs -o "$work/curl/big.scx" "http://127.0.0.1:$port/big.scx"
  t1=$(now)
  reply=$(curl -fs -X POST -H 'Content-Type: application/json' \
    -d "{\"url\":\"http://127.0.0.1:$port/big.scx\",\"filename\":\"big\"}" http://127.0.0.1:53128/download)
  t2=$(now)
  saved="$work/docs/StarCraft/Maps/Download/big.scx"
  cmp -s "$saved" "$work/www/big.scx" || { echo "the agent's copy differs: $reply" >&2; exit 1; }
  times+=("$t0,$t1,$t2")
done
rss_after=$(awk '/VmHWM/ {print $2}' "/proc/$agent_pid/status")

python3 - "$rss_before" "$rss_after" "$size_mb" "${times[@]}" <<'PY'
import statistics, sys
before, after, size = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
rounds = [tuple(map(float, r.split(","))) for r in sys.argv[4:]]
curl = [t1 - t0 for t0, t1, _ in rounds]
agent = [t2 - t1 for _, t1, t2 in rounds]
ratios = [a / c for a, c in zip(agent, curl)]
print(f"file            {size} MB, {len(rounds)} rounds (curl then agent in each)")
print(f"curl -o         median {statistics.median(curl):.2f} s")
print(f"agent /download median {statistics.median(agent):.2f} s")
print(f"ratio           median {statistics.median(ratios):.2f} (each: {' '.join(f'{r:.2f}' for r in ratios)}; target < 1.3)")
print(f"agent peak RSS  {before / 1024:.1f} MB before, {after / 1024:.1f} MB after")
PY
