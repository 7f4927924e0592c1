#!/usr/bin/env bash
# Start-up cost of the program beside /bin/true: the version banner, the
# help listing and its verbose form, a rejected command line, "/call show"
# without any controller, "/call show" against the large emulated
# controller, the system summary "show" on the two-controller and the
# large fixture, the controller summary "/c0 show" on the large one, and
# every virtual drive's detail "/c0/vall show all j" on the large one (64
# virtual drives), and "/c0 show events" over a log of 10,000 events. Prints the median of each as a ratio to /bin/true, then the
# firmware requests one "show" sends (from the emulator's request log). Not a
# test; CI does not run it.
#   bench/run.sh [build-dir] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
runs="${2:-200}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
unset VT8_EMULATOR
export TZ=UTC
cp "$here/emulator/fixtures/large.json" "$work/large.json"
cp "$here/emulator/fixtures/two-raid.json" "$work/two-raid.json"
# raid.json with a log of 10,000 events.
python3 - "$here/emulator/fixtures/raid.json" "$work/events.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
s["controllers"][0]["events"] = [{"seq": 1000 + i, "code": 0x0101 + i % 7, "class": 2 + i % 3, "time": 1000 * i,
                                  "text": "Bench event"} for i in range(10000)]
json.dump(s, open(sys.argv[2], "w"))
PY

cases=(
  "true|/bin/true"
  "v (marnexa2)|$build/marnexa2 v"
  "v (tovrise2)|$build/tovrise2 v"
  "help|$build/marnexa2 help"
  "help verbose|$build/marnexa2 help verbose"
  "rejected line|$build/tovrise2 /c256 show"
  "long range|$build/marnexa2 /c0/v0-65534,0-65534 show"
  "/call show|$build/tovrise2 /call show"
  "/call show (large)|env VT8_EMULATOR=$work/large.json $build/marnexa2 /call show"
  "show (two-raid)|env VT8_EMULATOR=$work/two-raid.json $build/marnexa2 show"
  "show (large)|env VT8_EMULATOR=$work/large.json $build/marnexa2 show"
  "/c0 show (large)|env VT8_EMULATOR=$work/large.json $build/marnexa2 /c0 show"
  "drives all (large)|env VT8_EMULATOR=$work/large.json $build/marnexa2 /c0/eall/sall show all j"
  "/c0/vall show all j (large)|env VT8_EMULATOR=$work/large.json $build/marnexa2 /c0/vall show all j"
  "/c0 show events (10,000)|env VT8_EMULATOR=$work/events.json $build/marnexa2 /c0 show events"
)

# Median over batches of $batch runs, so that the cost of reading the clock
# (one date process per batch) is spread over the batch.
batch=20
median_ns() {  # command... -> median wall time per run in ns
  local times=() i j start end
  for ((i = 0; i < (runs + batch - 1) / batch; i++)); do
    start=$(date +%s%N)
    for ((j = 0; j < batch; j++)); do
      "$@" >/dev/null 2>&1 || true
    done
    end=$(date +%s%N)
    times+=($(((end - start) / batch)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

if command -v hyperfine >/dev/null 2>&1; then
  args=()
  for c in "${cases[@]}"; do args+=(--command-name "${c%%|*}" "${c#*|}"); done
  hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/h.json" "${args[@]}" >/dev/null
  python3 - "$work/h.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
base = results[0]["median"]
for r in results:
    print(f'{r["command"]:<16} median {r["median"]*1e3:8.3f} ms  ratio {r["median"]/base:6.2f}')
PY
else
  base=""
  for c in "${cases[@]}"; do
    name="${c%%|*}"
    read -r -a cmd <<<"${c#*|}"
    m=$(median_ns "${cmd[@]}")
    [ -z "$base" ] && base=$m
    awk -v n="$name" -v m="$m" -v b="$base" \
      'BEGIN {printf "%-16s median %8.3f ms  ratio %6.2f\n", n, m / 1e6, m / b}'
  done
fi

# Requests of one "/c0/eall/sall show all j" on the 240-drive fixture, per
# drive: firmware commands by opcode, and the SCSI/NVMe/driver requests.
rm -f "$work/requests.log"
VT8_EMULATOR="$work/large.json" VT8_EMULATOR_LOG="$work/requests.log" "$build/marnexa2" /c0/eall/sall show all j \
  >/dev/null || true
python3 - "$work/requests.log" <<'PY'
import collections, json, sys
drives = 240
kinds = collections.Counter()
for line in open(sys.argv[1]):
    r = json.loads(line)
    kind = r.get("kind")
    kinds[r.get("opcode") if kind == "dcmd" else "%s %s" % (kind, r.get("opcode") or r.get("function") or "")] += 1
total = sum(kinds.values())
print(f"drives all (large): {total} requests, {total / drives:.1f} per drive")
for what, n in kinds.most_common():
    print(f"  {what:<16} {n:6d}  {n / drives:5.2f} per drive")
PY

# Firmware requests of each command run on a fixture above: their number by kind, and the requests
# sent again unchanged (the same request in every field: command, device,
# CDB, mailbox or page, and buffer sizes; the second issue of a two-call read
# has larger buffers and is not counted).
for run in "two-raid show" "large show" "large /c0 show" "large /c0/vall show all j"; do
  read -r fixture words <<<"$run"
  rm -f "$work/requests.log"
  VT8_EMULATOR="$work/$fixture.json" VT8_EMULATOR_LOG="$work/requests.log" "$build/marnexa2" $words >/dev/null || true
  python3 - "$work/requests.log" "$fixture" "$words" <<'PY'
import collections, json, sys
kinds = collections.Counter()
seen = collections.Counter()
for line in open(sys.argv[1]):
    r = json.loads(line)
    kind = r.get("kind")
    kinds[kind] += 1
    what = r.get("opcode") if kind == "dcmd" else (
        "page %s/%s action %s" % (r["page"]["type"], r["page"]["number"], r["page"]["action"]) if "page" in r
        else "%s %s" % (kind, r.get("function") or r.get("opcode")))
    # The whole request names it: device, CDB, LUN, mailbox, page and sizes.
    seen[(r.get("controller"), what, json.dumps(r, sort_keys=True))] += 1
total = sum(kinds.values())
again = collections.Counter()
for (c, what, _), n in seen.items():
    if n > 1:
        again["%s@%s" % (what, c)] += n - 1
print(f"{sys.argv[3]} ({sys.argv[2]}): {total} requests ({', '.join(f'{k} {n}' for k, n in sorted(kinds.items()))})")
print("  sent again unchanged: " + (", ".join(f"{k} x{n}" for k, n in sorted(again.items())) or "none"))
PY
done
