#!/usr/bin/env bash
# Cost of whole runs of the program beside /bin/true. Without controllers:
# the version banner, the help listing and its verbose form, a rejected
# command line, a long range, "/call show". On the emulated controllers:
# "/call show" on the large fixture (240 drives, 64 virtual drives) and on 16
# copies of it; the system summary "show" on the two-controller and the large
# fixture; on the large one the controller summary "/c0 show", every
# controller section "/c0 show all", every drive's
# detail "/c0/eall/sall show all j", every virtual drive's detail "/c0/vall
# show all j", the PHYs and lanes with their error counters "/c0/pall show
# all j" and the SES status of the enclosures "/c0/eall show status j"; the
# download of a firmware package "/c0 download" (with its online activation)
# and the image listing "show file=" of that package; the energy pack
# "/c0/ep show all" and the snapdump list "/c0 show snapdump" on the
# maintenance fixture; the foreign configuration "/c0/fall show all" on the
# foreign fixture; "/c0 show events" over a log of 10,000 events; the
# expanders' phy error counters "/c0/eall show phyerrorcounters" on the
# expander fixture (a wide port and a cascade); a 1 MiB drive firmware image
# in mode 7 to eight drives, one by one and parallel; "/c0 get dpm status"
# over 240 monitored drives; "/c0 show personality"; the maps of a
# controller with 16 PCI functions "/c0/pfall show map"; the support bundle
# "get otc" of the large fixture. Prints the median of each as a ratio to
# /bin/true (runs: per command, 200 unless given), the 16-controller run
# against the one-controller run and its peak memory, then
# the requests each emulated run sends (from the emulator's request log): by
# kind, the ones sent again unchanged, and the SCSI commands per drive of the
# drive view; last the peak memory of saving a 64 MiB snapdump. Not a test;
# CI does not run it.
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
cp "$here/emulator/fixtures/raid.json" "$work/raid.json"
# A package for the fixture's controller, written by the tests' image tool.
"$build/tests/fw/make_fw_image" package "$work/pkg.bin"
cp "$here/emulator/fixtures/maintenance.json" "$work/maintenance.json"
python3 "$here/emulator/fixtures/many-controllers.py" "$work/large.json" 16 "$work/many.json"
cp "$here/emulator/fixtures/foreign.json" "$work/foreign.json"
cp "$here/emulator/fixtures/expander.json" "$work/expander.json"
# Drive firmware: raid.json and a 1 MiB image (32 chunks of 32 KiB).
cp "$here/emulator/fixtures/raid.json" "$work/drivefw.json"
head -c 1048576 /dev/urandom >"$work/fw1m.bin"
# functions.json with 16 PCI functions, each mapping one virtual drive and one drive.
python3 - "$here/emulator/fixtures/functions.json" "$work/functions16.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
c = s["controllers"][0]
c["functions"] = [{"id": i, "type": "mpi" if i == 0 else "nvme", "supervisor": i == 0,
                   "pci": {"segment": 0, "bus": 0x3B + i // 8, "device": 0, "function": i % 8},
                   "name": "function-%d" % i, "serial": "SK04512345-F%d" % i, "maxQueues": 64, "maxMsix": 64,
                   "ldMap": [i % 3], "pdMap": [10 + i % 10]} for i in range(16)]
json.dump(s, open(sys.argv[2], "w"))
PY
# raid.json with a log of 10,000 events.
python3 - "$here/emulator/fixtures/raid.json" "$work/events.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
s["controllers"][0]["events"] = [{"seq": 1000 + i, "code": 0x0101 + i % 7, "class": 2 + i % 3, "time": 1000 * i,
                                  "text": "Bench event"} for i in range(10000)]
json.dump(s, open(sys.argv[2], "w"))
PY
# large.json after a monitoring run over all 240 drives.
python3 - "$here/emulator/fixtures/large.json" "$work/large-dpm.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
c = s["controllers"][0]
c["dpm"] = {"state": 2, "completed": [d["id"] for d in c["drives"]]}
json.dump(s, open(sys.argv[2], "w"))
PY

# The fixtures above are megabytes of fresh files: their write-back to disk
# is done before the timing starts, not during its first cases.
sync

# Each case: its name, the fixture it runs on (none: no controller) and the
# command line.
cases=(
  "v (marnexa2)||$build/marnexa2 v"
  "v (tovrise2)||$build/tovrise2 v"
  "help||$build/marnexa2 help"
  "help verbose||$build/marnexa2 help verbose"
  "rejected line||$build/tovrise2 /c256 show"
  "long range||$build/marnexa2 /c0/v0-65534,0-65534 show"
  "/call show||$build/tovrise2 /call show"
  "/call show (large)|large.json|$build/marnexa2 /call show"
  "show (two-raid)|two-raid.json|$build/marnexa2 show"
  "show (large)|large.json|$build/marnexa2 show"
  "/c0 show (large)|large.json|$build/marnexa2 /c0 show"
  "/c0 show all (large)|large.json|$build/marnexa2 /c0 show all"
  "drives all (large)|large.json|$build/marnexa2 /c0/eall/sall show all j"
  "/c0/vall show all j (large)|large.json|$build/marnexa2 /c0/vall show all j"
  "/c0/pall show all j (large)|large.json|$build/marnexa2 /c0/pall show all j"
  "/c0/eall show status j (large)|large.json|$build/marnexa2 /c0/eall show status j"
  "/c0 download (package)|raid.json|$build/marnexa2 /c0 download file=$work/pkg.bin"
  "show file= (package)|raid.json|$build/marnexa2 show file=$work/pkg.bin"
  "/c0/ep show all (maintenance)|maintenance.json|$build/marnexa2 /c0/ep show all"
  "/c0 show snapdump (maintenance)|maintenance.json|$build/marnexa2 /c0 show snapdump"
  "/c0/fall show all (foreign)|foreign.json|$build/marnexa2 /c0/fall show all"
  "/c0 show events (10,000 events)|events.json|$build/marnexa2 /c0 show events"
  "/c0/eall show phyerrorcounters (expander)|expander.json|$build/marnexa2 /c0/eall show phyerrorcounters"
  "drive fw mode 7, 8 drives|drivefw.json|$build/marnexa2 /c0/e252/s0-7 download file=$work/fw1m.bin mode=7"
  "drive fw mode 7, 8 drives parallel|drivefw.json|$build/marnexa2 /c0/e252/s0-7 download file=$work/fw1m.bin mode=7 parallel"
  "/c0 get dpm status (240 drives)|large-dpm.json|$build/marnexa2 /c0 get dpm status"
  "/c0 show personality|raid.json|$build/marnexa2 /c0 show personality"
  "/c0/pfall show map (16 functions)|functions16.json|$build/marnexa2 /c0/pfall show map"
  "get otc (large)|large.json|$build/marnexa2 get otc"
)

# Like hyperfine -N, a run is timed from its start to its end, with its
# output sent to /dev/null, and a command's runs follow each other as in a
# loop of a script, after a few to warm up. The runs of each command are
# spread over rounds through the whole list, each block of them next to a
# block of /bin/true, so that a spell in which the machine runs slow meets
# every command and /bin/true alike rather than all the runs of one. The
# ratio is to the median of all the /bin/true runs. The fixture comes through
# the environment, so that no second program (such as env) is started and
# timed with each run.
printf '%s\n' "${cases[@]}" | python3 - "$work" "$runs" 3<&0 <<'PY'
import os, shlex, sys, time
work, runs = sys.argv[1], int(sys.argv[2])
null = os.open(os.devnull, os.O_RDWR)
quiet = [(os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
def once(argv, env):
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, env, file_actions=quiet)
    os.waitpid(pid, 0)
    return time.perf_counter_ns() - start
def median(values):
    return sorted(values)[len(values) // 2]
cases = []
for line in os.fdopen(3).read().splitlines():
    name, fixture, command = line.split("|", 2)
    env = {k: v for k, v in os.environ.items() if k != "VT8_EMULATOR"}
    if fixture:
        env["VT8_EMULATOR"] = os.path.join(work, fixture)
    cases.append((name, shlex.split(command), env, [], []))
rounds = max(1, (runs + 9) // 10)
each = (runs + rounds - 1) // rounds
true = ["/bin/true"]
for _ in range(rounds):
    for name, argv, env, base, times in cases:
        for timed, into in ((true, base), (argv, times)):
            for _ in range(3):
                once(timed, env)
            into.extend(once(timed, env) for _ in range(each))
b = median([t for case in cases for t in case[3]])
print(f"{'true':<16} median {b / 1e6:8.3f} ms  ratio {1:6.2f}")
for name, argv, env, base, times in cases:
    m = median(times)
    print(f"{name:<16} median {m / 1e6:8.3f} ms  ratio {m / b:6.2f}", flush=True)
PY

# The 16-controller run against the one-controller run, and its peak memory.
python3 - "$build/marnexa2" "$work" "$runs" <<'PY'
import os, resource, subprocess, sys, time
exe, work, runs = sys.argv[1], sys.argv[2], max(3, int(sys.argv[3]) // 20)
def median(fixture):
    env = dict(os.environ, VT8_EMULATOR=os.path.join(work, fixture))
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([exe, "/call", "show"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return sorted(times)[len(times) // 2]
one, many = median("large.json"), median("many.json")
before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
env = dict(os.environ, VT8_EMULATOR=os.path.join(work, "many.json"))
# The peak of the children is the largest of them all: the 16-controller
# run is the largest of the runs above.
subprocess.run([exe, "/call", "show"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print(f"/call show 16x240 / 1x240: {many / one:5.2f} (medians of {runs}: {many*1e3:.1f} ms, {one*1e3:.1f} ms)")
print(f"/call show 16x240 peak memory: {peak / 1024:.1f} MiB")
PY

# The requests of each emulated run: their number by kind, the requests sent
# again unchanged (the same request in every field the log shows: command,
# device, CDB, mailbox or page, and buffer sizes), and for the drive view the
# SCSI commands per drive by interface.
for run in "large /call show" "two-raid show" "large show" "large /c0 show" \
           "large /c0/eall/sall show all j" "large /c0/vall show all j" "many /call show" \
           "large /c0/pall show all j" "large /c0/eall show status j" "foreign /c0/fall show all" "events /c0 show events" \
           "raid /c0 download file=$work/pkg.bin" "maintenance /c0/ep show all" \
           "drivefw /c0/e252/s0-7 download file=$work/fw1m.bin mode=7" \
           "drivefw /c0/e252/s0-7 download file=$work/fw1m.bin mode=7 parallel" \
           "large get otc"; do
  read -r fixture words <<<"$run"
  rm -f "$work/requests.log"
  VT8_EMULATOR="$work/$fixture.json" VT8_EMULATOR_LOG="$work/requests.log" "$build/marnexa2" $words >/dev/null || true
  python3 - "$work/requests.log" "$fixture" "$words" "$work/$fixture.json" <<'PY'
import collections, json, sys
log, fixture, words, state = sys.argv[1:5]
kinds = collections.Counter()
seen = collections.Counter()
scsi = collections.Counter()
transfers = 0
for line in open(log):
    r = json.loads(line)
    kind = r.get("kind")
    kinds[kind] += 1
    seen[json.dumps(r, sort_keys=True)] += 1
    if kind == "scsi":
        scsi[(r.get("controller"), r.get("device"))] += 1
    if (kind == "scsi" and r.get("cdb", "").startswith("3b")) or r.get("opcode") == "0x020F0300":
        transfers += 1
total = sum(kinds.values())
again = collections.Counter()
for text, n in seen.items():
    if n > 1:
        r = json.loads(text)
        what = r.get("opcode") if r.get("kind") == "dcmd" else "%s %s" % (r.get("kind"), r.get("function") or r.get("opcode"))
        again["%s@%s" % (what, r.get("controller"))] += n - 1
print(f"{words} ({fixture}): {total} requests ({', '.join(f'{k} {n}' for k, n in sorted(kinds.items()))})")
if transfers:
    print(f"  WRITE BUFFER transfers: {transfers}")
print("  sent again unchanged: " + (", ".join(f"{k} x{n}" for k, n in sorted(again.items())) or "none"))
if "eall/sall" in words:
    doc = json.load(open(state))
    per = collections.defaultdict(list)
    for c, ctrl in enumerate(doc["controllers"]):
        for d in ctrl["drives"]:
            per[d["interface"]].append(scsi.get((c, d["id"]), 0))
    print("  SCSI commands per drive: " + ", ".join(
        f"{iface} {min(v)}-{max(v)} (mean {sum(v) / len(v):.2f}, {len(v)} drives)" for iface, v in sorted(per.items())))
PY
done

# A 64 MiB snapdump saved to a file: the copy goes 32 KiB at a time, so the
# process's peak memory stays that of any other command.
python3 - "$work" "$build/marnexa2" <<'PY'
import json, os, resource, subprocess, sys
work, program = sys.argv[1], sys.argv[2]
state = json.load(open(os.path.join(work, "maintenance.json")))
state["controllers"][0]["snapdump"]["snapdumps"] = [{"id": 9, "timeMs": 500, "size": 64 << 20, "trigger": 1}]
path = os.path.join(work, "big-snapdump.json")
json.dump(state, open(path, "w"))
env = dict(os.environ, VT8_EMULATOR=path)
subprocess.run([program, "/c0", "get", "snapdump", "id=9"], cwd=work, env=env, stdout=subprocess.DEVNULL, check=True)
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
size = os.path.getsize(os.path.join(work, "snapdump_0X500062B2012A4C00_id9_0x1f4.zip"))
print(f"get snapdump id=9 (64 MiB): file {size >> 20} MiB, peak RSS {peak:.1f} MiB")
PY
