#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into corpus/<target>/.

Files ending in "-stall" are inputs a long run once reported as too slow
(under heavy machine load; they run in milliseconds), and files ending in
"-crash" inputs that once found a fault: kept as they were found, not
written here. The firmware images of fuzz_firmware_images (a
PLDM package, a bare component, two signed components) are written by the
tests' image tool: build/tests/fw/make_fw_image package|run|signed."""
import json
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


# Command lines: arguments separated by NUL bytes.
for i, args in enumerate([
    ["/c0", "show"],
    ["/call", "show", "j"],
    ["show", "ctrlcount"],
    ["/c0", "set", "security", "securitykey=Abc$123x", "passphrase=Pass1234"],
    ["/c0/e252/s1-3", "show", "all", "j"],
    ["/c0/v0", "set", "wrcache=wb"],
    ["/c0", "add", "vd", "r5", "size=10GB", "drives=252:1-3", "strip=64"],
    ["/c0", "show", "events", "type=latest=10", "logfile=out.txt"],
    ["/sas0x500062B2012A4C00", "show"],
    ["help", "verbose"],
    ["v"],
]):
    put("fuzz_command_line", "seed%02d" % i, "\0".join(args))

put("fuzz_ini_command", "levels", "DEBUGLEVEL=4\nROTATELOGSIZE=1\nROTATELOGCOUNT=2\nLOGTOTALMEMORY=10\nSCREEN=0\n")
put("fuzz_ini_command", "named", "# comment\nLOGFILENAME = named.log # trailing\nDEBUGLEVEL==3==x\n")
put("fuzz_ini_library", "all", "DEBUGLEVEL=2\nDEBUGLEVEL2MASK=0xFF\nOVERWRITE=1\nDEBUGDIR=.\n"
    "ROTATELOGSIZE=1\nDEBUGLOGFILECOUNT=3\nDEBUGLOGFILENAME=lib.txt\n")
put("fuzz_ini_library", "end", "#x\nDEBUGLEVEL=1\n===\nDEBUGLEVEL=2\n")

# State files: the smallest valid one and the fixtures' first controller.
put("fuzz_state_loader", "empty", '{"controllers":[]}')
with open(os.path.join(HERE, "..", "emulator", "fixtures", "raid.json")) as f:
    raid = json.load(f)
put("fuzz_state_loader", "raid", json.dumps(raid, separators=(",", ":")))
put("fuzz_state_loader", "nodes", json.dumps({"controllers": [
    {"bsgNode": 3, "scsiHost": 7, "pci": {"bus": 1}}, {"bsgNode": "0x1", "faults": [{"driverCommand": 1, "errno": "EIO"}]}]}))

# Packets: byte 0 the buffer count, then the packet head (the response area
# starts at offset 160), then the buffers' content.
HEAD = 1488
def packet(buffers, cmd_type, cmd, status, com=0, ext=0, fw=0, content=b""):
    head = bytearray(HEAD)
    struct.pack_into("<IIHB", head, 0, 0, buffers, cmd, cmd_type)
    struct.pack_into("<IIII", head, 160, status, com, ext, 0)
    struct.pack_into("<H", head, 176 + 8, fw)
    return bytes([buffers]) + bytes(head) + content
dcmd = struct.pack("<IHH", 0x01010000, 0, 0) + bytes(36)
put("fuzz_status_decoding", "dcmd_fw", packet(2, 2, 0x0202, 0x20000003, ext=3, fw=0x0C, content=dcmd))
put("fuzz_status_decoding", "driver", packet(1, 2, 0x0202, 0x10000002, com=5, content=dcmd))
put("fuzz_status_decoding", "lib", packet(0, 0, 1, 0x00000009))

# Print strings: count, more, 8 reserved bytes, then entries.
def entry(code, args, text):
    e = struct.pack("<HHB3x", code, len(text), len(args))
    for a in args:
        e += struct.pack("<BBH", *a)
    return e + text
body = entry(1, [], b"Firmware initialization started") + entry(2, [(1, 4, 10)], b"Unit %d failed") + \
       entry(40, [(2, 8, 0), (3, 2, 4)], b"Drive %s state %x")
put("fuzz_print_strings", "three", struct.pack("<II8x", 3, 1) + body)
put("fuzz_print_strings", "two_answers", struct.pack("<II8x", 1, 1) + entry(5, [], b"first") + b"NEXT" +
    struct.pack("<II8x", 1, 0) + entry(6, [], b"second"))
# The same answers as an emulated controller's firmware gives them to the
# table builder: a refresh reading two answers (the first says there is
# more), and the start-up build whose second read fails.
put("fuzz_print_strings", "firm_refresh", b"FIRM" + bytes([0, 0]) + struct.pack("<II8x", 1, 1) +
    entry(5, [], b"first") + b"NEXT" + bytes([0]) + struct.pack("<II8x", 2, 0) + entry(6, [(1, 4, 0)], b"second %d") +
    entry(7, [], b"third"))
put("fuzz_print_strings", "firm_start_failed", b"FIRM" + bytes([1, 0]) + struct.pack("<II8x", 1, 1) +
    entry(5, [], b"first") + b"NEXT" + bytes([0x22]))

# Configuration records: a flags byte (1 reads the drives first, 2 marks the
# configuration foreign), then eleven arrays, each as available (2 bytes),
# placed (1), element size (1) and the elements; then the foreign bitmap's
# length and bytes, and the target id whose drives are listed.
def arr(available, element, elements):
    out = struct.pack("<HBB", available, len(elements), element)
    for e in elements:
        out += e.ljust(element, b"\0")[:element]
    return out
def rec(*fields):
    b = bytearray(64)
    for off, fmt, v in fields:
        struct.pack_into(fmt, b, off, v)
    return bytes(b)
arrays = arr(2, 24, [rec((8, "<H", 0)), rec((8, "<H", 1))])
pdmap = arr(4, 16, [rec((0, "<H", a), (4, "<H", d), (8, "<H", 252)) for a, d in ((0, 10), (1, 14), (0, 11), (1, 15))])
lds = arr(1, 24, [rec((8, "<H", 0))])
props = arr(1, 40, [rec((8, "<H", 0))])
params = arr(1, 64, [rec((8, "<H", 0), (34, "<B", 2))])
spans = arr(2, 6, [rec((0, "<H", 0), (4, "<H", 0)), rec((0, "<H", 1), (4, "<H", 0))])
empty = arr(0, 16, [])
config = bytes([1]) + arrays + pdmap + lds + props + params + spans + empty + empty + empty + empty + empty + \
    bytes([0]) + struct.pack("<H", 0)
put("fuzz_config_records", "two_arrays", config)
# Two answers of the configuration read (flag 4): the first claims two
# arrays and four drive map entries in buffers of one element each.
put("fuzz_config_records", "two_calls", bytes([4]) +
    arr(2, 24, [rec((8, "<H", 0))]) + arr(4, 16, [rec((0, "<H", 0), (4, "<H", 10), (8, "<H", 252))]) +
    lds + props + params + spans + empty * 5 + arrays + pdmap + lds + props + params + spans + empty * 5 +
    struct.pack("<H", 0))
# An accepted two-call read: every list's elements of the size its readers
# need, the first answer placing one element of the drive map's two, the
# second placing all of them. A RAID 1 array of drives 10 and 13, one
# virtual drive on it.
def elements(available, element, records):
    return struct.pack("<HBB", available, len(records), element) + b"".join(r.ljust(element, b"\0")[:element]
                                                                           for r in records)
raid1 = [
    elements(1, 32, [rec((8, "<H", 0), (13, "<B", 3), (14, "<H", 512), (16, "<Q", 1000000))]),
    None,
    elements(1, 24, [rec((0, "<B", 0x39), (8, "<H", 0), (14, "<H", 512), (16, "<Q", 1000000))]),
    elements(1, 40, [rec((0, "<B", 0x39), (8, "<H", 0), (12, "<4s", b"vd0\0"), (28, "<B", 5))]),
    elements(1, 64, [rec((0, "<B", 0x39), (8, "<H", 0), (12, "<B", 1), (15, "<B", 7), (24, "<Q", 1000000),
                         (32, "<H", 2), (34, "<B", 1), (35, "<B", 3))]),
    elements(1, 8, [rec((0, "<H", 0), (4, "<H", 0))]),
    elements(0, 16, []), elements(0, 8, []), elements(0, 24, []), elements(0, 24, []), elements(0, 12, []),
]
drives = [rec((0, "<H", 0), (4, "<H", d), (8, "<H", 252), (10, "<H", s), (12, "<H", 0x18)) for d, s in ((10, 0), (13, 3))]
first = list(raid1)
first[1] = elements(2, 16, drives[:1])
second = list(raid1)
second[1] = elements(2, 16, drives)
put("fuzz_config_records", "two_calls_accepted", bytes([4]) + b"".join(first) + b"".join(second) + struct.pack("<H", 0))
put("fuzz_config_records", "foreign", bytes([3]) + arrays + pdmap + lds + props + params + spans + empty * 5 +
    bytes([4, 0xFF, 0, 0, 1]) + struct.pack("<H", 0))

# Configuration pages: a byte naming the readers (1 basics, 2 topology, 4
# the dump of every page), then pages of type, number, flags (1 as it stands, 2 a walk
# element with its handle), length, bytes. Manufacturing pages 0, 1, 2 and
# 5 with consistent headers; pages planted as they stand, with headers
# claiming more or less than arrived.
man0 = bytearray(192 + 256)
for off, text in ((8, b"CHIP-A0"), (24, b"REV1"), (32, b"BOARD-9680"), (64, b"Assembly 03"),
                  (96, b"Vantorum 9680-8i"), (112, b"SK04512345")):
    man0[off:off + len(text)] = text
man1 = bytes(8) + b"\x82\x10\x00Vantorum RAID VPD\x90\x20\x00PN\x08ABCDEFGHSN\x08SK045123\x78"
man2 = bytes(8) + b"OEMTRACER0123456".ljust(32, b"\0")
man5 = bytes(8) + bytes([2, 0, 0, 0]) + bytes(4) + bytes(16) * 2
def page(ptype, number, body, flags=0, handle=None):
    out = bytes([ptype, number, flags])
    if flags & 2:
        out += struct.pack("<H", handle)
    return out + struct.pack("<H", len(body)) + body
def header(ptype, number, words):
    return struct.pack("<BBBBHBB", 0, 0, number, 0, words, ptype, 0)
put("fuzz_config_pages", "four", bytes([1]) + page(1, 0, bytes(man0)) + page(1, 1, man1) + page(1, 2, man2) + page(1, 5, man5))
put("fuzz_config_pages", "short", bytes([7]) + page(1, 0, bytes(12)) + page(1, 5, bytes(3)))
put("fuzz_config_pages", "claims", bytes([5]) + page(1, 5, header(1, 5, 200) + bytes([8, 0, 0, 0]) + bytes(8), 1) +
    page(0x20, 0, header(0x20, 0, 1) + bytes([4, 0, 0, 0]) + bytes(40), 1) +
    page(3, 2, header(3, 2, 40) + bytes(20) + bytes([9]) + bytes(11), 1))
sasiou0 = header(0x20, 0, 14) + bytes([2, 0, 0, 0]) + (struct.pack("<BBBBIHH", 0, 0, 0, 0, 0, 0x11, 0x12) + bytes(12))[:24]
exp0 = header(0x21, 0, 16) + struct.pack("<HHQ", 0x11, 0, 0x500605B000027240) + bytes(4) + bytes([8]) + bytes(35)
put("fuzz_config_pages", "walks", bytes([6]) + page(0x20, 0, sasiou0, 1) + page(0x21, 0, exp0, 3, 0x11) +
    page(0x12, 0, header(0x12, 0, 255) + bytes(24), 3, 0x12))

# Drive answers: drive selector, then answers of (command selector, page
# (0x80: any), 16-bit length, most significant byte first, data).
# Selectors: 0 INQUIRY, 1 REPORT LUNS, 2 READ CAPACITY (10), 3 READ CAPACITY
# (16), 4 MODE SENSE (6), 5 LOG SENSE, 6 ATA PASS-THROUGH (page: the ATA
# command), 7 SECURITY PROTOCOL IN, 8 NVMe Identify (page: CNS), 9 NVMe log
# page (page: log id).
def answer(sel, page, data):
    return bytes([sel, page]) + struct.pack(">H", len(data)) + data


inquiry = bytes([0, 0, 6, 0x12, 31, 0, 0x10, 2]) + b"KESTAL  KS12SAS8T0      K004"
vpd83 = bytes([0, 0x83, 0, 12, 1, 3, 0, 8]) + bytes.fromhex("5000C50090000028")
vpd80 = bytes([0, 0x80, 0, 8]) + b"SN100010"
luns = struct.pack(">II", 16, 0) + bytes(8) + bytes([0, 1]) + bytes(6)
cap16 = struct.pack(">QI", 15628053167, 512) + bytes([0, 0x01]) + bytes(18)
put("fuzz_device_answers", "sas_identity", bytes([0]) + answer(0, 0x80, inquiry) + answer(0, 0x83, vpd83) +
    answer(0, 0x80 | 0x00, inquiry) + answer(0, 0x80, vpd80))
put("fuzz_device_answers", "sas_units", bytes([0]) + answer(1, 0x80, luns) + answer(3, 0x80, cap16) +
    answer(2, 0x80, struct.pack(">II", 0xFFFFFFFF, 512)))
put("fuzz_device_answers", "sas_pages", bytes([0]) + answer(4, 0x1C, bytes([11, 0, 0x10, 0, 0x1C, 6, 8, 0, 0, 0, 0, 0])) +
    answer(5, 0x0D, bytes([0x0D, 0, 0, 12, 0, 0, 3, 2, 0, 31, 0, 1, 3, 2, 0, 60])))
# SMART report of a SAS drive: informational exceptions, error counters,
# self-test results.
put("fuzz_device_answers", "sas_smart", bytes([0]) +
    answer(5, 0x2F, bytes([0x2F, 0, 0, 8, 0, 0, 3, 4, 0, 0, 38, 0])) +
    answer(5, 0x03, bytes([0x03, 0, 0, 16, 0, 0, 2, 4, 0, 0, 0, 7, 0, 6, 2, 4, 0, 0, 1, 0])) +
    answer(5, 0x10, bytes([0x10, 0, 1, 0x90]) + bytes([0, 1, 3, 0x10, 0x11, 0, 0, 10]) + bytes(12)) +
    answer(5, 0x00, bytes([0, 0, 0, 6, 0, 2, 3, 0x0D, 0x10, 0x2F])))
ident = bytearray(512)
ident[20:40] = b"NS10001 0".ljust(20)
ident[54:94] = b"KESTAL SATA DRIVE".ljust(40)
struct.pack_into("<H", ident, 164, 0x0001)
struct.pack_into("<H", ident, 168, 0x4001)
put("fuzz_device_answers", "sata_identify", bytes([1]) + answer(6, 0xEC, bytes(ident)) + answer(0, 0x80, inquiry))
smart = bytearray(512)
smart[0:2] = struct.pack("<H", 16)
for i, (attr, value) in enumerate([(1, 100), (5, 99), (9, 88), (194, 35)]):
    struct.pack_into("<BHBB6sB", smart, 2 + 12 * i, attr, 0x0033, value, value, struct.pack("<Q", 1234)[:6], 0)
smart[362] = 0x82
put("fuzz_device_answers", "sata_smart", bytes([1]) + answer(6, 0xEC, bytes(ident)) + answer(6, 0xB0, bytes(smart)) +
    answer(6, 0x2F, bytes(512)))
nvme = bytearray(4096)
nvme[0:2] = struct.pack("<H", 0x1E0F)
nvme[4:24] = b"NVSERIAL0001".ljust(20)
nvme[24:64] = b"KESTAL NVME".ljust(40)
nvme[64:72] = b"1.0".ljust(8)
nvme[516] = 1
put("fuzz_device_answers", "nvme_identify", bytes([2]) + answer(8, 1, bytes(nvme)) + answer(8, 0, bytes(4096)) +
    answer(9, 2, bytes(32)))
health = bytearray(512)
health[0] = 0
health[1:3] = struct.pack("<H", 310)
health[3] = 100
health[5] = 3
put("fuzz_device_answers", "nvme_smart", bytes([2]) + answer(8, 1, bytes(nvme)) + answer(9, 2, bytes(health)))

# Expander traces: a subsystem of format strings, then entries.
strings = b"\0\0" + b"TSTAMP\0" + b"Phy %d rate %#x %s\0" + b"Boot complete\n\0"
strings += b"\0" * (-len(strings) % 4)
block = struct.pack("<BBHII", 1, 0, 3, len(strings), 0) + b"\0" * 4 + strings
entries = struct.pack("<III", 0x02010001, 0, 3723004) + struct.pack("<III", 0x02010002, 4, 0xB) + \
    struct.pack("<I", 0x00010003) + struct.pack("<I", 0x07010001)
# Each behind the region size the chip claims (most significant byte first).
trace = struct.pack("<IIII", 1, 0, 0, len(block)) + block + entries
put("fuzz_expander_trace", "one_subsystem", struct.pack(">I", len(trace)) + trace)
put("fuzz_expander_trace", "claims_less", struct.pack(">I", 16 + len(block)) + trace)
put("fuzz_expander_trace", "claims_more", struct.pack(">I", len(trace) + 4) + trace)
put("fuzz_expander_trace", "claims_gigabytes", struct.pack(">I", 0xC0000000) + trace)

# Chip answers: chip (1 Ryx), reports to run, then answers: kind 0 a region
# (selector, claimed size, 16-bit length, content), kind 1 a chip page (id,
# 16-bit length, page), kind 2 memory (address selector, 16-bit length,
# bytes). Without answers the chips answer as emulated.
def region(selector, claimed, content):
    return bytes([0, selector]) + struct.pack(">IH", claimed, len(content)) + content
def chip_page(page_id, page):
    return bytes([1]) + struct.pack(">HH", page_id, len(page)) + page
def memory(selector, content):
    return bytes([2, selector]) + struct.pack(">H", len(content)) + content
put("fuzz_expander_chip", "tarvel", bytes([0, 0xFF]))
put("fuzz_expander_chip", "ryx", bytes([1, 0xFF]))
table = bytearray(0x400)
struct.pack_into("<I", table, 80, 0x100)
table[0x100:0x104] = bytes([2, 0, 2, 0])
table[0x104:0x110] = bytes([0, 0, 0, 0]) + struct.pack("<II", 0x10000, 0)
table[0x110:0x11C] = bytes([4, 1, 0, 0]) + struct.pack("<II", 0x8000, 0x10000)
put("fuzz_expander_chip", "tarvel_table", bytes([0, 0x03]) + region(1, 0xFFFFFFFF, bytes(table)) +
    region(5, 0x20, b"health log line\n"))
chip_header = bytearray(84)
struct.pack_into("<IIII", chip_header, 0, 0xA5A5, 0xC0EABAA0, 0xC0BAEAA0, 0xC0BAA0EA)
struct.pack_into("<I", chip_header, 80, 0x100)
put("fuzz_expander_chip", "ryx_table", bytes([1, 0x09]) + memory(0, bytes(chip_header)) +
    memory(1, bytes([1, 0, 1, 0]) + bytes([3, 0, 0, 0]) + struct.pack("<II", 0x100, 0x20000)) +
    chip_page(0xFF0F, struct.pack("<HH", 12, 0xFF0F) + b"PRODUCT\0"))
config = bytes([1, 1, 3, 8, 0, 0, 20, 0]) + bytes([1, 0, 0, 0, 12, 0, 0x0F, 0xFF]) + b"NAME"
put("fuzz_expander_chip", "ryx_config_region", bytes([1, 0x08]) + region(4, len(config), config) +
    region(4, 0x40000, config))

# SES answers: enclosure (1 Ryx), reads to run, then answers: kind 0 a
# diagnostic page given whole (code, 16-bit length, page), kind 1 the next
# answer to a command (selector: INQUIRY, READ BUFFER, RECEIVE DIAGNOSTIC
# RESULTS; page, 0x80 any; 16-bit length; data).
def ses_page(code, page):
    return bytes([0, code]) + struct.pack(">H", len(page)) + page
def ses_answer(selector, page, data):
    return bytes([1, selector, page]) + struct.pack(">H", len(data)) + data
put("fuzz_ses_answers", "tarvel", bytes([0, 0x7F]))
put("fuzz_ses_answers", "ryx", bytes([1, 0x7F]))
cfg = bytes([1, 0, 0, 36, 0, 0, 0, 0]) + bytes([0x11, 0, 2, 36]) + bytes(8) + b"KESTAL  ENCLOSURE       0102" + \
    bytes([1, 12, 0, 0, 2, 2, 0, 0, 3, 2, 0, 0])
status = bytes([2, 0, 0, 40, 0, 0, 0, 0]) + bytes(4) + bytes([1, 0, 0, 0]) * 12 + bytes(4) + bytes([1, 0, 0, 0]) * 2
put("fuzz_ses_answers", "pages", bytes([0, 0x0F]) + ses_page(1, cfg) + ses_page(2, status))
put("fuzz_ses_answers", "serial", bytes([0, 0x18]) + ses_answer(0, 0x80, bytes([0x0D, 0x80, 0, 8]) + b"ENC00042") +
    ses_answer(0, 0x80, bytes([0x0D, 0, 6, 0x12, 31, 0, 0, 0]) + b"KESTAL  ENCLOSURE       0102"))
put("fuzz_ses_answers", "ubm", bytes([0, 0x20]) + ses_answer(1, 0x80, bytes([0, 0, 0, 8, 0x08, 0]) + b"ubm text"))

# SMP answers: expander (1 Ryx), reads to run, then responses: function
# selector (REPORT GENERAL, REPORT MANUFACTURER INFORMATION, DISCOVER,
# REPORT PHY ERROR LOG, REPORT EXPANDER ROUTE TABLE LIST, vendor EDFB),
# requests to let pass, 16-bit length, the frame with its CRC.
def smp(selector, skip, frame):
    return bytes([selector, skip]) + struct.pack(">H", len(frame)) + frame
put("fuzz_smp_answers", "tarvel", bytes([0, 0x7F]))
put("fuzz_smp_answers", "ryx", bytes([1, 0x7F]))
general = bytes([0x41, 0, 0, 17]) + bytes([0, 1, 0, 40]) + bytes([0, 0, 40, 0x03]) + bytes(56) + bytes(4)
discover = bytes([0x41, 0x10, 0, 29]) + bytes(5) + bytes([3]) + bytes(2) + bytes([0x10, 0x0B, 0, 8]) + \
    bytes.fromhex("500605B000AB12FF5000C50000000AAA") + bytes([4]) + bytes(83) + bytes(4)
errors = bytes([0x41, 0x11, 0, 6]) + bytes(5) + bytes([2]) + bytes(2) + struct.pack(">IIII", 1, 2, 3, 4) + bytes(4)
put("fuzz_smp_answers", "frames", bytes([0, 0x3F]) + smp(0, 0, general) + smp(2, 3, discover) + smp(3, 2, errors))
# Behind the topology walk (bit 0 of the reads), which takes each
# expander's first REPORT GENERAL: a walk that finds the Tarvel expander with
# 60 phys and three routes (the route table asked again from phy 48), or
# zoned (its phys asked through the ports that reach it), or with no phys;
# DISCOVER answers of a virtual phy, of a phy to an expander, of a failed
# phy and of a short frame; an EDFB answer; a route table list claiming more
# descriptors than its buffer holds, of no length; error logs that failed
# or came short.
def report_general(phys, zoning=0, routes=0):
    b = bytearray(72)
    b[0:4] = bytes([0x41, 0, 0, 17])
    b[9] = phys
    b[36] = zoning
    b[38:40] = struct.pack(">H", routes)
    return bytes(b)
def discover_of(attached, virtual=0, logical=0x0B, routing=0):
    b = bytearray(discover)
    b[12] = attached << 4
    b[13] = logical
    b[43] = virtual
    b[44] = routing
    return bytes(b)
def route_list(count, length, start_phy, *descriptors):
    head = bytes([0x41, 0x22, 0, 0xFF]) + bytes(6) + bytes([length, count]) + bytes(7) + bytes([start_phy]) + bytes(12)
    return head + b"".join(descriptors) + bytes(4)
def route(sas, phys):
    bitmap = sum(1 << p for p in phys)
    return struct.pack(">Q", sas) + bitmap.to_bytes(6, "big") + bytes([0x80, 1])
edfb = bytes([0x41, 0x43, 0, 25]) + bytes(range(1, 101)) + bytes(4)
put("fuzz_smp_answers", "walk_routes", bytes([0, 0x03]) + smp(0, 0, report_general(60, 0, 3)) +
    smp(0, 0, report_general(60, 0, 3)) +
    smp(4, 0, route_list(3, 4, 0, route(0x5000C500F0000099, [0, 7]), route(0x5000C500F000009A, []),
                         route(0x5000C500F000009B, [47]))) +
    smp(4, 0, route_list(3, 4, 48, route(0x5000C500F0000099, [0, 11]))))
put("fuzz_smp_answers", "walk_routes_unbounded", bytes([0, 0x03]) + smp(4, 0, route_list(200, 0, 0)) +
    smp(0, 1, report_general(28, 0, 0)))
put("fuzz_smp_answers", "walk_zoned", bytes([0, 0x1D]) + smp(0, 0, report_general(28, 1)) +
    smp(3, 1, errors[:8]) + smp(3, 2, bytes([0x41, 0x11, 2, 0, 0, 0, 0, 0])))
put("fuzz_smp_answers", "walk_no_phys", bytes([0, 0x1F]) + smp(0, 0, report_general(0)))
put("fuzz_smp_answers", "walk_phy_rows", bytes([0, 0x0D]) + smp(5, 0, edfb) + smp(2, 1, discover_of(2, 0x80, 0x0A, 1)) +
    smp(2, 2, discover_of(1, 0, 0x01, 2)) + smp(2, 27, discover_of(0, 0, 0x0C)) +
    smp(2, 28, bytes([0x41, 0x10, 0x10, 0])) + smp(2, 30, discover[:40]) + smp(2, 60, discover_of(2, 0, 0x09)))
put("fuzz_smp_answers", "walk_ryx", bytes([1, 0x1F]))

# Boot-device check: block size, disk size in blocks, the first failing
# block (0xFF none), then the disk from block 0 (also read as the answer).
def boot(block_size, blocks, failing, disk):
    return struct.pack("<HQB", block_size, blocks, failing) + disk

def mbr(part_type):
    b = bytearray(512)
    b[446 + 4] = part_type
    struct.pack_into("<II", b, 446 + 8, 1, 2047)
    b[510:512] = b"\x55\xaa"
    return bytes(b)

def gpt_header(entry_lba, entries, block_size):
    h = bytearray(block_size)
    h[0:8] = b"EFI PART"
    struct.pack_into("<IIII", h, 8, 0x10000, 92, 0, 0)
    struct.pack_into("<QQQQ", h, 24, 1, 2047, 34, 2014)
    struct.pack_into("<QII", h, 72, entry_lba, entries, 128)
    return bytes(h)

put("fuzz_boot_device", "mbr", boot(512, 2048, 0xFF, mbr(0x83)))
put("fuzz_boot_device", "no_table", boot(512, 2048, 0xFF, bytes(512)))
put("fuzz_boot_device", "gpt", boot(512, 2048, 0xFF, mbr(0xEE) + gpt_header(2, 128, 512) + bytes(512 * 4)))
put("fuzz_boot_device", "gpt_4k", boot(4096, 256, 0xFF, mbr(0xEE).ljust(4096, b"\0") + gpt_header(2, 128, 4096)))
put("fuzz_boot_device", "gpt_failing", boot(512, 2048, 2, mbr(0xEE) + gpt_header(2, 4, 512)))
# An answer of the check: one 16-byte entry whose boot indicator is 1.
put("fuzz_boot_device", "answer", boot(512, 1, 0xFF, struct.pack("<BBHHH", 0x39, 0, 1, 1, 16) +
                                       bytes([0, 0, 1]) + bytes(13)))

# Host inputs: byte 0 the kind (0 sysfs, 1 driver answers, 2 token file,
# 3 key file), then the content.
put("fuzz_host_inputs", "sysfs_host", bytes([0]) + b"host7\n")
put("fuzz_host_inputs", "sysfs_config", bytes([0]) + struct.pack("<HH", 0x1000, 0x00B6) + bytes(252))
put("fuzz_host_inputs", "sysfs_state", bytes([0]) + b"1\n")
target_list = struct.pack("<HHI", 2, 0, 0) + struct.pack("<HHIB3x", 9, 10, 0, 0) + \
    struct.pack("<HHIB3x", 10, 11, 1, 0)
put("fuzz_host_inputs", "driver_lists", bytes([1, len(target_list)]) + target_list +
    bytes([len(target_list)]) + target_list + bytes([4]) + struct.pack("<I", 1))
put("fuzz_host_inputs", "driver_count", bytes([1, 2, 0xFF, 0xFF, 20]) + struct.pack("<HHI", 0xFFFF, 0, 0) + bytes(12))
put("fuzz_host_inputs", "token", bytes([2]) + b"# keys\nSECURITYKEY Abc$123x\nPASSPHRASE Pass 1234\nKEYID k1\n")
put("fuzz_host_inputs", "token_long", bytes([2]) + b"OLDSECURITYKEY " + b"x" * 400 + b"\n\tKEYID v\n")
put("fuzz_host_inputs", "pem", bytes([3]) + b"-----BEGIN PUBLIC KEY-----\n"
    b"MCgwDQYJKoZIhvcNAQEBBQADFwAwFAINAMdkVbQ4S4xG8E5xswIDAQAB\n-----END PUBLIC KEY-----\n")

# Persistent event log: a 2-byte length, one print-string answer, then the
# log's answer (count, 4 bytes, 128-byte entries: 32-byte head, 96 data).
def pel_entry(seq, code, args, ff, ext=0, exts=0, data=None):
    head = struct.pack("<QIHHHBBBBBB8x", 1000 + seq, seq, code, 0, 0x10, 2, 0, ext, exts, args, ff)
    return head + (data or bytes(96)).ljust(96, b"\0")[:96]
strings = struct.pack("<II8x", 3, 0) + entry(0x101, [(2, 8, 4), (1, 4, 0)], b"Drive %s failed (%d)") + \
    entry(0x102, [(0, 0, 0), (0, 0, 1)], b"%s then %s") + entry(0x103, [(1, 8, 90)], b"Count %llu")
events = pel_entry(100, 0x101, 0, 0) + pel_entry(101, 0x101, 3, 0, data=struct.pack("<I", 42) + b"D0\0") + \
    pel_entry(102, 0x102, 0, 2, data=b"ab\0cd\0\0\0") + pel_entry(103, 0x103, 30, 0, exts=1) + \
    pel_entry(103, 0x103, 30, 0, ext=1, data=bytes(range(96)))
put("fuzz_pel_events", "five", struct.pack("<H", len(strings)) + strings + struct.pack("<I4x", 5) + events)
put("fuzz_pel_events", "claims_more", struct.pack("<H", len(strings)) + strings + struct.pack("<I4x", 60) +
    pel_entry(7, 0x101, 200, 200, exts=3))

# Snapdumps: the list's first and second answers, then pieces (each a
# 2-byte length and bytes). A list entry: id at 0, size at 16, trigger at 21.
def snap(ident, size, stamp):
    e = bytearray(24)
    e[0] = ident
    struct.pack_into("<Q", e, 8, stamp)
    struct.pack_into("<I", e, 16, size)
    return bytes(e)
def lv(b):
    return struct.pack("<H", len(b)) + b
first = struct.pack("<BxHHH", 0x3A, 2, 1, 24) + snap(1, 20, 5000)
second = struct.pack("<BxHHH", 0x3A, 2, 2, 24) + snap(1, 20, 5000) + snap(2, 12, 0x18A0000000)
piece = struct.pack("<BxHI", 0x38, 0, 8 + 20) + bytes(range(20))
put("fuzz_snapdump", "two", lv(first) + lv(second) + lv(piece) + lv(struct.pack("<BxHI", 0x38, 0, 8 + 12) + bytes(12)))
put("fuzz_snapdump", "one", lv(struct.pack("<BxHHH", 0x3A, 1, 1, 24) + snap(3, 70000, 1)) + lv(b"") +
    lv(struct.pack("<BxHI", 0x38, 0, 0x8008) + bytes(64)) + lv(struct.pack("<BxHI", 0x38, 0, 9) + bytes(1)))

# Diagnostic buffers: selector, the driver list's two answers (count, 7
# bytes, 24-byte entries: type, status, trigger type, size, trigger data),
# the driver's read, the trigger page, then upload pieces (data, reply).
def hdb(ptype, status, size):
    return struct.pack("<BBBxHxxQ8x", ptype, status, 0, size, 0)
hdbs = bytes([2]) + bytes(7) + hdb(1, 2, 1024) + hdb(2, 3, 4096)
reply = bytes(16) + struct.pack("<QI4x", 0, 11)
# After the trigger page, the trigger byte: the kinds named (global, event,
# MPI, SCSI; 0x10 all), 0x20 their delete, 0x40 an add (its form: global,
# event, MPI, SCSI; each value a length and its characters).
put("fuzz_diag_buffers", "two", bytes([0]) + lv(hdbs) + lv(hdbs) + lv(bytes(range(64))) +
    lv(header(3, 2, 12) + bytes(20) + bytes([1]) + bytes(19)) + bytes([0x10]) + lv(b"terminal 1\n") + lv(reply))
put("fuzz_diag_buffers", "claims", bytes([3]) + lv(bytes([200]) + bytes(7) + hdb(0x20, 2, 1)) +
    lv(bytes([255]) + bytes(7)) + lv(b"") + lv(header(3, 2, 1) + bytes([0xFF] * 28)) + bytes([0x7F]) +
    lv(b"x" * 16) + lv(bytes(16) + struct.pack("<QI4x", 4096, 0xFFFFFFFF)) + lv(b"y") + lv(bytes(16) + struct.pack("<QI4x", 0, 1)))
def trigger_page(slots, global_mask, *elements):
    body = struct.pack("<QQ", 0, global_mask) + bytes(12) + bytes([len(elements)]) + bytes(3)
    body += b"".join(e.ljust(16, b"\0") for e in elements)
    body = body.ljust(32 + 16 * slots, b"\0")
    return header(3, 2, len(body) // 4) + body[8:]
def typed(text):
    return bytes([len(text)]) + bytes("0123456789abcdefABCDEFxXg-".index(c) for c in text)
event_trigger = bytes([0, 1, 0, 0x2A])
scsi_trigger = bytes([1, 0, 0, 0, 0x11, 0x24, 0x05])
mpi_trigger = bytes([2, 1]) + struct.pack("<HI", 0x0045, 0x31120000)
triggers = trigger_page(6, 0x8000000000000001, event_trigger, scsi_trigger, mpi_trigger, event_trigger)
def diag_triggers(trigger, *add):
    return bytes([0]) + lv(b"") + lv(b"") + lv(b"") + lv(triggers) + bytes([trigger]) + b"".join(add)
put("fuzz_diag_buffers", "triggers_shown", diag_triggers(0x0F))
put("fuzz_diag_buffers", "triggers_delete_add", diag_triggers(0x62, bytes([3]), typed("0x5"), typed("24"), typed("0")))
put("fuzz_diag_buffers", "triggers_add_mpi", diag_triggers(0x44, bytes([2]), typed("0x31120000"), typed("45")))
put("fuzz_diag_buffers", "triggers_add_refused", diag_triggers(0x40, bytes([2]), typed("123456789"), typed("1")))
put("fuzz_diag_buffers", "triggers_delete_all", diag_triggers(0x30))
# Each value the add refuses, in each form.
for name, form, values in [("global", 0, ["0x1FFFFFFFFFFFFFFFF"]), ("event", 1, ["100"]),
                           ("loginfo", 2, ["0x", "1"]), ("iocstatus", 2, ["1", "12345"]),
                           ("sensekey", 3, ["123", "1", "1"]), ("asc", 3, ["1", "g", "1"]),
                           ("ascq", 3, ["1", "1", "-1"])]:
    put("fuzz_diag_buffers", "triggers_refused_" + name,
        diag_triggers(0x40 | (1 << form), bytes([form]), *[typed(v) for v in values]))
full = trigger_page(2, 0, event_trigger, mpi_trigger)
put("fuzz_diag_buffers", "triggers_full_global", bytes([0]) + lv(b"") + lv(b"") + lv(b"") + lv(full) +
    bytes([0x41, 0]) + typed("0x1F"))
put("fuzz_diag_buffers", "triggers_full_event", bytes([0]) + lv(b"") + lv(b"") + lv(b"") + lv(full) +
    bytes([0x42, 1]) + typed("7"))

# Controller records: answers of (command selector, buffer count, buffers).
def answer_of(sel, *buffers):
    return bytes([sel, len(buffers)]) + b"".join(lv(b) for b in buffers)
put("fuzz_ctrl_records", "phys", answer_of(3, struct.pack("<BxHHH", 0x3A, 8, 2, 16) + bytes(32)) +
    answer_of(4, struct.pack("<BxHHH", 0x3A, 1, 1, 3) + bytes(3)))
put("fuzz_ctrl_records", "lists", answer_of(1, struct.pack("<BxHHH", 0x3A, 3, 3, 5) + bytes(15)) +
    answer_of(2, struct.pack("<BxI", 0x39, 4096) + bytes(8), bytes(4)) +
    answer_of(6, struct.pack("<BxHHH", 0x3A, 65535, 1, 65535) + bytes(20)) +
    answer_of(13, bytes(40), struct.pack("<BxHHH", 0x3A, 9, 9, 1) + bytes(9)))
put("fuzz_ctrl_records", "info", answer_of(0, struct.pack("<BxI", 0x39, 2048) + bytes(200)))

# List answers: scene (the order of FuzzListAnswers.cpp's table), object,
# then two answers (0 the firmware's own, 1 a claim, 2 given whole; a driver
# command's a length and its bytes), or the kernel log's text. Each scene
# once with the firmware's own answers, then a few that change the second
# answer of a two-call read against the first, and a few that answer the
# newer scenes' readers short or claiming more than they carry.
LIST_SCENES = ["pd_info", "pd_units", "pd_progress", "pd_allowed", "pd_erase", "pd_reconfig", "drives",
               "ld_progress", "bbm_all", "bbm", "oce", "ld_erase", "foreign_cfg", "foreign_scan", "pr_status",
               "cc_status", "ctrl_props", "dpm_status", "dpm_bins", "dpm_data", "personality", "snapdumps",
               "functions", "function_pd_map", "function_ld_map", "profiles", "autoconfig", "psec", "phys",
               "lanes", "ctrl_info", "enclosures", "pr_props", "cc_props", "vd_info", "self_diag", "host_info",
               "ondemand_snapdump", "psec_slot", "psec_csr", "vd_lists", "span_record", "create_result",
               "device_list", "query_lists", "discovery_functions", "port_numbers", "driver_events", "kernel_log",
               "ctrl_key_id", "pd_key_id", "foreign_unlock", "vd_props", "vd_allowed", "flash_erase",
               "autoconfig_result", "power_state", "mirror_io", "nvme_adapter_info", "ioc_facts",
               "component_upload", "change_count", "pel_seq_info", "pel_count", "pel_events", "pel_latest",
               "pel_texts", "pel_clear", "pel_ack", "log_data_count", "discovery_ctrl_mode",
               "discovery_compatibility", "discovery_serial", "flash_components"]
for i, name in enumerate(LIST_SCENES):
    put("fuzz_list_answers", name, bytes([i, 0, 0, 0]))
def claims(flags, *fields):
    return bytes([1, flags]) + b"".join(fields)
def count(n):
    return bytes([0]) + struct.pack("<H", n)
def placed_plus(n):
    return bytes([1]) + struct.pack("<H", n)
# The personality list grows between its reads; the snapdump list shrinks
# and changes its element size.
put("fuzz_list_answers", "personality_grows", bytes([LIST_SCENES.index("personality"), 0, 0]) +
    claims(1, placed_plus(1)))
put("fuzz_list_answers", "snapdumps_shrink", bytes([LIST_SCENES.index("snapdumps"), 0]) +
    claims(1, count(5)) + claims(2 | 1, count(1), bytes([0]) + struct.pack("<H", 48)))
# The drive information with its path list arrives one byte short.
put("fuzz_list_answers", "pd_info_short", bytes([0, 0]) + claims(16))
# The DPM drive maps: empty at the first read, a drive at the second.
put("fuzz_list_answers", "dpm_maps_grow", bytes([LIST_SCENES.index("dpm_status"), 0, 0]) +
    claims(16 | 32))
# Lists given whole (the element's first 64 bytes from the input): the
# snapdump list of two, first in a buffer that holds one, then whole.
def whole(*buffers):
    return bytes([2, len(buffers)]) + b"".join(buffers)
def listed(available, elements, element, cut=0):
    out = bytes([1, 2]) + struct.pack("<HBH", available, len(elements), element)
    return out + b"".join(e.ljust(element, b"\0")[:64] for e in elements) + bytes([cut])
put("fuzz_list_answers", "snapdumps_whole", bytes([LIST_SCENES.index("snapdumps"), 0]) +
    whole(listed(2, [snap(1, 20, 5000)], 24)) + whole(listed(2, [snap(1, 20, 5000), snap(2, 12, 0x18A0000000)], 24)))
# The schedules' second reads (sized by the first) answer their excluded map
# (data buffer 3) or, for patrol read, the current-drive map (4) claiming
# 8,192 bits; the excluded ids are then cleared (object 0) or one added (3).
def bitmap_bits(bits, buffer):
    return bytes([1, 64 | 128, 0]) + struct.pack("<H", bits) + bytes([buffer - 1])
for scene, buffer in (("pr_props", 3), ("pr_props", 4), ("cc_props", 3)):
    for obj in (0, 3):
        put("fuzz_list_answers", "%s_map%d_%d" % (scene, buffer, obj),
            bytes([LIST_SCENES.index(scene), obj, 0]) + bitmap_bits(8192, buffer))
# The virtual drive information whose list entry is its header only.
def raw(data):
    return bytes([0]) + struct.pack("<H", len(data)) + data
put("fuzz_list_answers", "vd_info_entry_header", bytes([LIST_SCENES.index("vd_info"), 0]) +
    whole(raw(bytes.fromhex("3a00010000000000"))) + bytes([0]))
# The self-diagnostic's results: two tests and one name given whole, and
# its own answer claiming a test more than it placed.
diag_test = struct.pack("<HBxIIII", 1, 0, 10, 20, 3, 0)
put("fuzz_list_answers", "self_diag_whole", bytes([LIST_SCENES.index("self_diag"), 0]) +
    whole(listed(2, [diag_test, diag_test], 20), listed(1, [b"DMA test"], 20)) + bytes([0]))
put("fuzz_list_answers", "self_diag_claims", bytes([LIST_SCENES.index("self_diag"), 0]) +
    claims(1, placed_plus(1)))
# The host information answering 13 bytes (through the slot's first byte).
put("fuzz_list_answers", "host_info_short", bytes([LIST_SCENES.index("host_info"), 0]) +
    whole(raw(bytes(12) + bytes([5]))) + bytes([0]))
# The on-demand snapdump's reply naming snapdump 7 of 4,096 bytes, answered
# one byte short.
put("fuzz_list_answers", "ondemand_reply", bytes([LIST_SCENES.index("ondemand_snapdump"), 0]) +
    whole(raw(snap(7, 4096, 1)[:23])) + bytes([0]))
# The slot and the signing request: a record claiming more than arrived.
psec_record = struct.pack("<BxHI", 0x39, 0, 4096) + b"3082010a"
put("fuzz_list_answers", "psec_slot_claims", bytes([LIST_SCENES.index("psec_slot"), 0]) +
    whole(raw(bytes(4)), raw(psec_record)) + bytes([0]))
put("fuzz_list_answers", "psec_csr_claims", bytes([LIST_SCENES.index("psec_csr"), 2]) +
    whole(raw(bytes(4)), raw(psec_record)) + bytes([0]))
# The virtual drive lists: the second read claims a virtual drive more.
put("fuzz_list_answers", "vd_lists_grow", bytes([LIST_SCENES.index("vd_lists"), 0, 0]) +
    claims(1, placed_plus(1)))
# The span record of RAID 10 over 4 drives: 2 spans, and the header only.
put("fuzz_list_answers", "span_record", bytes([LIST_SCENES.index("span_record"), 3]) +
    whole(raw(struct.pack("<BxHI", 0x39, 0, 16) + struct.pack("<H", 2) + bytes(6))) + bytes([0]))
put("fuzz_list_answers", "span_record_header", bytes([LIST_SCENES.index("span_record"), 3]) +
    whole(raw(struct.pack("<BxHI", 0x39, 0, 16))) + bytes([0]))
# The creation's result naming target 1, and a result of no element.
put("fuzz_list_answers", "create_result", bytes([LIST_SCENES.index("create_result"), 0]) +
    whole(listed(1, [struct.pack("<HH", 1, 1)], 4)) + bytes([0]))
put("fuzz_list_answers", "create_result_cut", bytes([LIST_SCENES.index("create_result"), 0]) +
    whole(listed(1, [struct.pack("<HH", 1, 1)], 4, 3)) + bytes([0]))
# A device bitmap claiming 8,192 bits, for the library and the data
# managers.
def all_bitmaps(bits):
    return bytes([1, 64, 0]) + struct.pack("<H", bits)
put("fuzz_list_answers", "device_list_bits", bytes([LIST_SCENES.index("device_list"), 1]) + all_bitmaps(8192))
for obj in range(4):
    put("fuzz_list_answers", "query_lists_bits%d" % obj, bytes([LIST_SCENES.index("query_lists"), obj]) +
        all_bitmaps(8192))
# The function lists claiming more functions than they place.
put("fuzz_list_answers", "discovery_functions_grow", bytes([LIST_SCENES.index("discovery_functions"), 0, 0]) +
    claims(1, placed_plus(3)))
put("fuzz_list_answers", "discovery_functions_elements", bytes([LIST_SCENES.index("discovery_functions"), 0]) +
    claims(2, bytes([0]) + struct.pack("<H", 24)))
# A PHY list of one SAS end device on port 2 attached to the expander asked
# for, cut short.
phy = bytearray(64)
phy[0] = 2
struct.pack_into("<Q", phy, 8, 0x500605B000AB12FF)
put("fuzz_list_answers", "port_numbers", bytes([LIST_SCENES.index("port_numbers"), 1]) +
    whole(listed(1, [bytes(phy)], 48)) + bytes([0]))
# The driver's held events: two valid entries of 108 bytes, then one cut.
held = bytes([1, 0, 0, 0]) + struct.pack("<QIH", 500, 0, 0x101) + bytes(90)
put("fuzz_list_answers", "driver_events", bytes([LIST_SCENES.index("driver_events"), 9, 2]) +
    struct.pack("<H", 2 * 108 + 40) + held + held + held[:40])
# Kernel log lines, one of the driver's without its ending newline.
put("fuzz_list_answers", "kernel_log", bytes([LIST_SCENES.index("kernel_log"), 0]) +
    b"[Thu Dec 17 10:00:00 2026] mpi3kv0: controller found\nother line\n\0MPI3 last")
# A drive's key id shared with two drives (key record, then the sharing
# list of references).
key_record = struct.pack("<H", 5) + b"KeyId"
put("fuzz_list_answers", "pd_key_id_shared", bytes([LIST_SCENES.index("pd_key_id"), 0]) +
    whole(raw(key_record), listed(2, [struct.pack("<I", 10), struct.pack("<I", 13)], 4)) + bytes([0]))
put("fuzz_list_answers", "ctrl_key_id_record", bytes([LIST_SCENES.index("ctrl_key_id"), 0]) +
    whole(raw(key_record)) + bytes([0]))
# Result maps naming drive 10 (32 valid bits), and one claiming 8,192 bits
# in the words of one: the unlock (its map is the fourth data buffer), the
# immediate auto-configuration (third) and the power-state change (second).
def drive_map(bits, *ids):
    words = bytearray(4)
    for i in ids:
        words[i // 8] |= 1 << (i % 8)
    return struct.pack("<HH", bits, 0) + bytes(words)
for scene, before in (("foreign_unlock", 3), ("autoconfig_result", 2), ("power_state", 1)):
    put("fuzz_list_answers", scene + "_map", bytes([LIST_SCENES.index(scene), 1]) +
        whole(*([raw(b"")] * before + [raw(drive_map(32, 10))])) + bytes([0]))
    put("fuzz_list_answers", scene + "_claims", bytes([LIST_SCENES.index(scene), 1]) +
        whole(*([raw(b"")] * before + [raw(drive_map(8192, 10))])) + bytes([0]))
# A mirrored request that drive 13 answers with a unit attention (retried,
# then taken) and drive 10 took; one whose list names no drive sent.
def io_status(ref, sense=0, asc=0, ascq=0):
    return struct.pack("<IIH2xBBBB", ref, 0, 0, 0, sense, asc, ascq)
put("fuzz_list_answers", "mirror_io_retry", bytes([LIST_SCENES.index("mirror_io"), 3]) +
    whole(raw(b""), raw(b""), raw(b""), listed(2, [io_status(10), io_status(13, 6, 0x29, 0)], 16)) +
    whole(raw(b""), raw(b""), raw(b""), listed(1, [io_status(13)], 16)))
put("fuzz_list_answers", "mirror_io_stranger", bytes([LIST_SCENES.index("mirror_io"), 1]) +
    whole(raw(b""), raw(b""), raw(b""), listed(1, [io_status(99)], 16)) + bytes([0]))
# IOC facts of a controller booted from its second copy, cut short, and a
# component upload: a header naming 512 bytes, then the image of them.
def mpi(data, reply=b""):
    return bytes([2]) + struct.pack("<H", len(data)) + data + bytes([len(reply)]) + reply
facts = bytearray(112)
struct.pack_into("<H", facts, 32, 1)
put("fuzz_list_answers", "ioc_facts_copy", bytes([LIST_SCENES.index("ioc_facts"), 0]) + mpi(bytes(facts)) + bytes([0]))
put("fuzz_list_answers", "ioc_facts_short", bytes([LIST_SCENES.index("ioc_facts"), 0]) + mpi(bytes(facts[:20])) +
    bytes([0]))
component = bytearray(512)
component[0:4] = b"APP "
struct.pack_into("<I", component, 24, 512)
put("fuzz_list_answers", "component_upload", bytes([LIST_SCENES.index("component_upload"), 0]) +
    mpi(bytes(component[:256])) + mpi(bytes(component)))
put("fuzz_list_answers", "component_upload_failed", bytes([LIST_SCENES.index("component_upload"), 8]) +
    mpi(bytes(component[:256]), bytes(10) + struct.pack("<H", 0x22)))
# The driver's change count: a word, and a byte of it.
put("fuzz_list_answers", "change_count", bytes([LIST_SCENES.index("change_count"), 1, 1]) +
    struct.pack("<HI", 4, 0x1234))
put("fuzz_list_answers", "change_count_byte", bytes([LIST_SCENES.index("change_count"), 0, 1]) +
    struct.pack("<H", 1) + bytes([7]))
# Event log answers: data (a 2-byte length and bytes) and a reply frame of
# IOC status, log info and PEL status; or the frame alone.
def pel(data=b"", ioc=0, log_info=0, pel_status=0):
    return bytes([2]) + struct.pack("<H", len(data)) + data + struct.pack("<HIH", ioc, log_info, pel_status)
def pel_frame(ioc=0, log_info=0, pel_status=0):
    return bytes([1]) + struct.pack("<HIH", ioc, log_info, pel_status)
def pel_seq(newest, oldest, clear, shutdown, boot, acknowledged):
    return struct.pack("<6I", newest, oldest, clear, shutdown, boot, acknowledged)
def pel_event(seq, code, locale, cls, flags=0):
    return struct.pack("<QIHHHBBBBBB8x", 1797584400000 + seq, seq, code, 0, locale, cls, flags, 0, 0, 0, 0) + bytes(96)
def pel_list(*events):
    return struct.pack("<I4x", len(events)) + b"".join(events)
def scene(name, obj=0):
    return bytes([LIST_SCENES.index(name), obj])
put("fuzz_list_answers", "pel_seq_info_not_ready", scene("pel_seq_info") + pel_frame(pel_status=3))
put("fuzz_list_answers", "pel_seq_info_whole", scene("pel_seq_info") + pel(pel_seq(1002, 998, 998, 1000, 1001, 0)))
# No event there, with log info beside it: a failed read, not "none".
put("fuzz_list_answers", "pel_count_log_info", scene("pel_count") + pel(struct.pack("<I", 5), 0, 0x1234, 1))
put("fuzz_list_answers", "pel_count_none", scene("pel_count") + pel(b"", 0, 0, 1))
# The events from 998: numbers, a count of two, and the two events (the
# read of the log asks the numbers first: the controller's own answer).
put("fuzz_list_answers", "pel_events_whole", scene("pel_events") + pel(pel_seq(1002, 998, 998, 1000, 1001, 0)) +
    pel(struct.pack("<I", 2)) + bytes([0]) +
    pel(pel_list(pel_event(998, 0x0134, 0x10, 3), pel_event(999, 0x0135, 0x10, 4))))
put("fuzz_list_answers", "pel_events_log_refused", scene("pel_events") + bytes([0, 0, 0]) +
    pel(b"", 0x0004, 0x3112000A))
# The latest seven events, the log's read finding none there.
put("fuzz_list_answers", "pel_latest_not_found", scene("pel_latest", 6) + bytes([0, 0, 0, 0]) + pel(b"", 0, 0, 1))
put("fuzz_list_answers", "pel_latest_whole", scene("pel_latest", 1) + pel(pel_seq(1002, 998, 998, 1000, 1001, 0)) * 3 +
    pel(struct.pack("<I", 1)) + pel(pel_list(pel_event(1002, 0x0002, 0x01, 2))))
# The event texts in two answers (the first says there is more), and
# refused by the IOC.
put("fuzz_list_answers", "pel_texts_two", scene("pel_texts") +
    pel(struct.pack("<II8x", 1, 1) + entry(5, [], b"first")) +
    pel(struct.pack("<II8x", 1, 0) + entry(6, [(1, 4, 0)], b"second %d")))
put("fuzz_list_answers", "pel_texts_refused", scene("pel_texts") + pel(b"", 0x0022))
# The log's own list of events cut short (the mode byte's bit 2): one byte
# short, or its head alone (bit 3), of the first read of the list; and, of
# class 6 with a count of one answered, an empty list one byte short of its
# head.
put("fuzz_list_answers", "pel_events_cut", scene("pel_events") + bytes([0x05]))
put("fuzz_list_answers", "pel_events_head", scene("pel_events") + bytes([0x0D]))
put("fuzz_list_answers", "pel_events_empty_cut", scene("pel_events", 0x30) + bytes([0]) + pel(struct.pack("<I", 1)) +
    bytes([0x05]))
put("fuzz_list_answers", "pel_latest_head", scene("pel_latest", 1) + bytes([0x0D]))
put("fuzz_list_answers", "pel_ack_cut", scene("pel_ack", 3) + bytes([0x05]))
put("fuzz_list_answers", "pel_clear_aborted", scene("pel_clear") + pel_frame(pel_status=2))
put("fuzz_list_answers", "pel_clear_done", scene("pel_clear") + pel_frame())
# Acknowledging 1001, the blocking boot event that holds safe mode.
put("fuzz_list_answers", "pel_ack_safe_mode", scene("pel_ack", 3) + pel(pel_seq(1002, 998, 998, 1000, 1001, 0)) +
    pel(struct.pack("<I", 2)) + pel(pel_seq(1002, 998, 998, 1000, 1001, 0)) +
    pel(pel_list(pel_event(1001, 0x0001, 0x100, 2, 2), pel_event(1002, 0x0002, 0x200, 2))) + pel_frame())
put("fuzz_list_answers", "pel_ack_refused", scene("pel_ack", 3) + pel(pel_seq(1002, 998, 998, 1000, 1001, 0)) +
    pel(struct.pack("<I", 1)) + pel(pel_seq(1002, 998, 998, 1000, 1001, 0)) +
    pel(pel_list(pel_event(1001, 0x0001, 0x100, 2))) + pel_frame(0, 0x1234, 3))
# The driver's count of its events (three), then its read of them: two
# events and an empty entry; and a count of 65,535 entries.
def held_event(seq, code):
    return (bytes([1, 0, 0, 0]) + struct.pack("<QIHHHBB", 1797584400000 + seq, seq, code, 0, 0x10, 2, 0)).ljust(108, b"\0")
put("fuzz_list_answers", "log_data_count", scene("log_data_count", 9) + bytes([2]) + struct.pack("<HI", 4, 3) +
    bytes([2]) + struct.pack("<H", 3 * 108) + held_event(1003, 0x0101) + held_event(1004, 0x0102) + bytes(108))
put("fuzz_list_answers", "log_data_count_large", scene("log_data_count", 9) + bytes([2]) + struct.pack("<HI", 4, 0xFFFF))
# Discovery's readers: the controller information cut short, a
# compatibility query flagging an error, and a function list whose current
# function carries a serial number.
put("fuzz_list_answers", "discovery_ctrl_mode_short", scene("discovery_ctrl_mode") + whole(raw(bytes(100))) +
    bytes([0]))
put("fuzz_list_answers", "discovery_ctrl_mode_claims", scene("discovery_ctrl_mode") + claims(16))
put("fuzz_list_answers", "discovery_compatibility_error", scene("discovery_compatibility") + bytes([0]) +
    whole(raw(drive_map(32, 3))) + bytes([0] * 4))
function = bytearray(96)
function[8] = 0
function[24] = 1
function[32:40] = b"function"
function[64:96] = b"SK04512345-SERIAL-NUMBER-32BYTES"
put("fuzz_list_answers", "discovery_serial_current", scene("discovery_serial") +
    whole(raw(struct.pack("<BxHHH", 0x3A, 1, 1, 96) + bytes(function))) + bytes([0]))
# The flash components: the application's header whole, the FMC not in
# flash, the others the controller's own, the package's header whole; and
# the application's upload refused.
def component_header(signature, version_text):
    h = bytearray(512)
    struct.pack_into("<I", h, 0, 0xEB00003E)
    h[16:20] = signature
    struct.pack_into("<IIIII", h, 20, 0, 512, 0x100, 0x120, 0x130)
    h[0x54:0x5C] = bytes([8, 0, 12, 0, 1, 0, 0, 0])
    h[0x100:0x100 + len(version_text)] = version_text
    return bytes(h)
package = bytearray(3072)
package[0x138:0x140] = bytes([8, 0, 12, 0, 1, 0, 0, 0])
struct.pack_into("<I", package, 0x140, 0x200)
package[0x200:0x20A] = b"8.12.1.0-P"
absent = bytes(10) + struct.pack("<H", 0x0007)
put("fuzz_list_answers", "flash_components", scene("flash_components") + mpi(component_header(b"APP ", b"8.12.1.0")) +
    mpi(b"", absent) + bytes([0] * 5) + mpi(bytes(package)))
put("fuzz_list_answers", "flash_components_refused", scene("flash_components") +
    mpi(b"", bytes(10) + struct.pack("<H", 0x0004)))

# The emulated host's sysfs: PCI device entries (a name and a link text; an
# empty text leaves the built link) and SCSI host entries (a name, its
# proc_name and unique_id), every text a length byte and its bytes.
def texts(*items):
    return b"".join(bytes([len(t)]) + t for t in items)
def sysfs(devices, hosts):
    return (bytes([4, len(devices)]) + b"".join(texts(n, l) for n, l in devices) +
            bytes([len(hosts)]) + b"".join(texts(*h) for h in hosts))
put("fuzz_host_inputs", "sysfs_links", sysfs(
    [(b"up", b"../../../../../../../../../../x"), (b"abs", b"/sys/devices/pci0000:3c/0000:3c:00.0/"),
     (b"down", b"a/./b//0000:3b:01.0"), (b"..", b"x"), (b"long", b"../" * 80 + b"y" * 15),
     (b"odd", b"./x/../0000:3b:00.0"), (b"0000:3b:00.0", b"")],
    [(b"host9", b"other\n", b"0\n"), (b"hostx", b"mpi3kv\n", b"0\n"), (b"host4", b"mpi3kv\n", b"0\n")]))
put("fuzz_host_inputs", "sysfs_built", sysfs([(b"0000:3b:00.0", b"")], [(b"host4", b"mpi3kv\n", b"0\n")]))
put("fuzz_host_inputs", "sysfs_none", sysfs([], []))
# The controller's own place: its PCI domain (0, 0xFF, 0x100, 0x10000, or
# four bytes), its SCSI host number (as built, 255, 256, 0x10000, or four
# bytes) and its PCI configuration (as built, missing, a folder, a text).
def place(domain, host, config, text=b""):
    return bytes([6, domain, host, config]) + texts(text)
put("fuzz_host_inputs", "place_built", place(0, 0, 0))
put("fuzz_host_inputs", "place_config_missing", place(0, 0, 1))
put("fuzz_host_inputs", "place_config_folder", place(1, 1, 2))
put("fuzz_host_inputs", "place_config_text", place(2, 2, 3, b"\x86\x80"))
put("fuzz_host_inputs", "place_vmd_domain", place(3, 3, 0))
put("fuzz_host_inputs", "place_numbers", bytes([6, 4]) + struct.pack(">I", 0x1234567) + bytes([4]) +
    struct.pack(">I", 300) + bytes([0, 0]))
# The host disks' INQUIRY answers (sda to sdd): a page whole, one claiming
# more than arrived, the disk's own cut short, a CHECK CONDITION, a status
# and a failed ioctl.
def disk(which, kind, *rest):
    return bytes([which, kind]) + bytes(rest)
def disk_data(which, data):
    return bytes([which, 0, len(data)]) + data
put("fuzz_host_inputs", "disk_page", bytes([5, 1]) +
    disk_data(0, bytes.fromhex("0083000c010300085000c50012345678")))
put("fuzz_host_inputs", "disk_claims", bytes([5, 2]) + disk_data(0, bytes.fromhex("00830010aabb")) +
    disk_data(1, bytes.fromhex("0083")))
put("fuzz_host_inputs", "disk_faults", bytes([5, 4]) + disk(0, 1, 4) + disk(1, 3, 5, 0x24, 0) + disk(2, 4, 8) +
    disk(3, 5))
put("fuzz_host_inputs", "disk_arrive", bytes([5, 2]) + disk(0, 2, 6) + disk(0, 2, 30))

# The IOC's replies: the consistency check's inconsistencies read from the
# event log (numbers, count, then a batch of two inconsistencies of virtual
# drives 0 and 1 and another event), IO Unit Control (the clock and a device
# handle, whole, refused and cut short), the download's replies to an
# image's segments and the other actions' replies.
def cc_event(seq, ld, code=0x0128):
    data = bytearray(96)
    struct.pack_into("<H", data, 8, ld)
    return struct.pack("<QIHHHBBBBBB8x", 1797584400000 + seq, seq, code, 18, 1, 0, 0, 0, 0, 4, 0) + bytes(data)
put("fuzz_ioc_replies", "cc_events", bytes([0, 0]) + pel(pel_seq(1002, 998, 998, 1000, 1000, 0)) +
    pel(struct.pack("<I", 3)) + bytes([0]) + pel(pel_list(cc_event(1000, 0), cc_event(1001, 1), cc_event(1002, 1, 5))))
put("fuzz_ioc_replies", "cc_events_one_vd", bytes([0, 1 | 1 << 2]) + pel(pel_seq(1002, 998, 998, 1000, 1000, 0)) +
    pel(struct.pack("<I", 2)) + bytes([0]) + pel(pel_list(cc_event(1000, 0), cc_event(1001, 1))))
put("fuzz_ioc_replies", "cc_events_none", bytes([0, 0]) + bytes([0]) + pel(struct.pack("<I", 0)))
put("fuzz_ioc_replies", "cc_events_refused", bytes([0, 2]) + bytes([0, 0, 0]) + pel(b"", 0x0004, 0x3112000A))
def iou_reply(value64=0, value16=0, ioc=0):
    frame = bytearray(56)
    frame[3] = 0x08
    struct.pack_into("<H", frame, 10, ioc)
    struct.pack_into("<Q", frame, 16, value64)
    struct.pack_into("<H", frame, 48, value16)
    return bytes([3, 0, 0, len(frame)]) + bytes(frame)
put("fuzz_ioc_replies", "iou_whole", bytes([1, 10]) + iou_reply(1797584400000) + iou_reply(value16=0x0123))
put("fuzz_ioc_replies", "iou_refused", bytes([1, 19]) + iou_reply(ioc=0x0004) + pel_frame(0x0022))
put("fuzz_ioc_replies", "iou_short", bytes([1, 10, 3, 0, 0, 8]) + bytes([0, 0, 0, 8, 0, 0, 0, 0]) + bytes([0]))
def ci_reply(ioc=0, flags=0, dirty=0, pending=0):
    frame = bytearray(24)
    frame[3] = 0x06
    struct.pack_into("<H", frame, 10, ioc)
    frame[16:19] = bytes([flags, dirty, pending])
    return bytes([len(frame)]) + bytes(frame)
def image(name):
    with open(os.path.join(HERE, "corpus", "fuzz_firmware_images", name), "rb") as f:
        return f.read()
put("fuzz_ioc_replies", "download_package", bytes([2, 0, 1]) + ci_reply(flags=1, pending=2) + image("package"))
put("fuzz_ioc_replies", "download_refused", bytes([2, 0, 1]) + ci_reply(ioc=0x0004) + image("package"))
put("fuzz_ioc_replies", "download_run", bytes([2, 0, 0]) + image("run"))
put("fuzz_ioc_replies", "download_signed", bytes([2, 0, 2]) + ci_reply(flags=2, dirty=50) + bytes([0]) +
    image("signed"))
for action in range(4):
    put("fuzz_ioc_replies", "action_%d" % action, bytes([3, action | 1 << 2]) + ci_reply(flags=3, pending=1))
put("fuzz_ioc_replies", "action_refused", bytes([3, 2]) + ci_reply(ioc=0x0022))
put("fuzz_ioc_replies", "action_short", bytes([3, 1, 4]) + bytes([0, 0, 0, 6]))
