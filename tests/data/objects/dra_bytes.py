#!/usr/bin/python3
# Assembles a drawing file byte by byte from a JSON description of a collection (read from
# stdin), independently of the program's writer, and writes it to the file named by argv[1].
#
# The description: {"highest_id": n, "version": "3.000000", "objects": [...], "older": bool}
# Each object: type (1 point, 2 line, 6 polygon, 11 multiline, 20 text), parts ([[[x, y], ...]]),
# caption, id, uid, dataid, style, labelx, labely, labelRotation, labelJustify, labelFactor,
# textheight, textrotation, hjustify, vjustify, tipx, tipy, tipType, symbolMultiply, z,
# parentuid, justifyFlags, values ([...]), pairs ([[code, value], ...]), notes, category.
# "older": true writes the older layout: no version record and no attribute records.
# "settings" (optional): further sections of the embedded settings file, as text.
import json
import math
import struct
import sys


def real48(v):
    if v == 0:
        return bytes(6)
    m, e = math.frexp(abs(v))
    f = round((2 * m - 1) * 2 ** 39)
    ex = e - 1 + 129
    if f == 2 ** 39:
        f = 0
        ex += 1
    if ex < 1:
        return bytes(6)
    if ex > 255:
        raise OverflowError(v)
    b = bytearray([ex]) + bytearray(f.to_bytes(5, "little"))
    if v < 0:
        b[5] |= 0x80
    return bytes(b)


def box100(b, plus=1):
    return struct.pack("<4i", math.trunc(b[0] * 100), math.trunc(b[1] * 100),
                       math.trunc(b[2] * 100) + plus, math.trunc(b[3] * 100) + plus)


def header(code, length, box, tail):
    return struct.pack("<BBi", 0xF0, code, length) + box + tail


def caption_block(cap, long_marker):
    m = len(cap)
    c = m + 18
    if c < 254:
        return bytes([c, 254]) + struct.pack("<ii", 1, m) + cap + struct.pack("<ii", 2, 0) + b"\0"
    return bytes([long_marker]) + struct.pack("<Hii", c, 1, m) + cap + struct.pack("<ii", 2, 0)


def slots(parts):
    out = b""
    for pi, part in enumerate(parts):
        for k, (x, y) in enumerate(part):
            flag = 16 if k == 0 or k == len(part) - 1 else 0
            if k == len(part) - 1 and pi < len(parts) - 1:
                flag |= 128
            out += real48(x) + real48(y) + bytes([flag])
    return out


def label(o):
    factor = min(255, max(0, round(o["labelFactor"] * 100)))
    return struct.pack("<iih", round(o["labelx"] * 100), round(o["labely"] * 100),
                       round(-o["labelRotation"] * 10)) + \
        bytes([o["labelJustify"] & 255, factor, 64])


def utf16(text):
    u = text.encode("utf-16-le")
    return struct.pack("<i", len(u) // 2) + u


def values_text(values):
    out = ""
    for v in values:
        out += v.replace("\r\n", "|").replace("\r", "|").replace("\n", "|") + "\r\n"
    return out


def object_record(o):
    t = o["type"]
    code = {1: 3, 2: 1, 6: 2, 11: 11, 20: 4}[t]
    cap = o["caption"].encode("cp1252", "replace")
    ident = (o["id"] or str(o["uid"])).encode("cp1252", "replace")
    style = int(math.fmod(o["style"], 10000))
    xs = [x for part in o["parts"] for x, _ in part]
    ys = [y for part in o["parts"] for _, y in part]
    box = (min(xs), min(ys), max(xs), max(ys))
    if t == 1:
        prefix = bytes([254, 0]) + struct.pack("<ii", style, o["dataid"]) + b"\1" + \
            caption_block(cap, 254) + bytes([len(ident) & 255]) + ident + b"\0"
        rest = slots(o["parts"]) + label(o)
    elif t == 20:
        prefix = bytes([style if 0 <= style <= 255 else 0, 0, o["labelJustify"] & 255]) + \
            real48(o["textheight"] / 1.3) + struct.pack("<h", round(o["textrotation"] * 10)) + \
            caption_block(cap, 254)
        rest = slots(o["parts"])
    else:
        prefix = bytes([254, 0]) + struct.pack("<ii", style, o["dataid"]) + \
            caption_block(cap, 0) + bytes([len(ident) & 255]) + ident + b"\0"
        rest = slots(o["parts"]) + label(o)
    offset = len(prefix)
    body = prefix + rest
    return code, box, header(code, 24 + len(body), box100(box), struct.pack("<H", offset)) + body


def attribute_body(o):
    b = struct.pack("<ii", 10, o["dataid"]) + struct.pack("<ii", 2, o["style"])
    b += struct.pack("<ii", 4, o["hjustify"]) + struct.pack("<ii", 5, o["vjustify"])
    b += struct.pack("<id", 22, o["textrotation"]) + struct.pack("<id", 27, o["tipx"])
    b += struct.pack("<id", 28, o["tipy"]) + struct.pack("<ii", 8, o["tipType"])
    b += struct.pack("<ii", 9, o["symbolMultiply"]) + struct.pack("<id", 33, o["z"])
    b += struct.pack("<ii", 11, o["uid"]) + struct.pack("<ii", 15, o["parentuid"])
    b += struct.pack("<ii", 16, o["justifyFlags"])
    b += struct.pack("<i", 51) + utf16(o["id"]) + struct.pack("<i", 50) + utf16(o["caption"])
    b += struct.pack("<i", 54) + utf16(values_text(o["values"]))
    if o["pairs"]:
        b += struct.pack("<ii", 58, len(o["pairs"]))
        for code, value in o["pairs"]:
            b += struct.pack("<ii", code, value)
    if o["notes"]:
        b += struct.pack("<i", 62) + utf16(o["notes"])
    if o["category"]:
        b += struct.pack("<i", 63) + utf16(o["category"])
    return b


def main():
    d = json.load(sys.stdin)
    older = d.get("older", False)
    out = b""
    running = None
    records = []
    for o in d["objects"]:
        code, box, rec = object_record(o)
        running = box if running is None else (min(running[0], box[0]), min(running[1], box[1]),
                                               max(running[2], box[2]), max(running[3], box[3]))
        records.append(rec)
        if not older:
            body = attribute_body(o)
            records.append(header(54, 24 + len(body), box100(running), rec[22:24]) + body)
    if running is None:
        running = (0, 0, 0, 0)
    count = len(d["objects"]) & 0xFFFF
    out = header(8, 24, box100(running, 0),
                 struct.pack("<H", count))
    if not older:
        out += struct.pack("<BBiiB", 0xF0, 69, 24, 24, 5) + bytes(13)
    for rec in records:
        out += rec
    if not older:
        ini = "[settings]\r\nversion=%s\r\nhighest id=%d\r\n\r\n" % (d["version"], d["highest_id"])
        ini += d.get("settings", "")
        content = ini.encode("cp1252")
        where = len(out)
        tail = records[-1][22:24] if records else bytes(2)
        out += header(65, 24 + 4 + len(content), box100(running), tail) + struct.pack("<i", 0) + \
            content
        out += struct.pack("<BBii", 0xF0, 68, 24, where) + bytes(10) + bytes([0xF0, 68, 0xF0, 68])
    with open(sys.argv[1], "wb") as f:
        f.write(out)


main()
