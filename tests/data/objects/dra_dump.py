#!/usr/bin/python3
# Reads a drawing file record by record, independently of the program's readers, and prints
# every field it holds as one line "r<index> <field>=<value>", so that two files can be compared
# line by line. Reals print exactly (repr of the decoded double, or the stored bytes in hex where
# the format stores 6-byte reals); texts print as JSON strings; attached contents as their size
# and SHA-256. Lines that begin "error" tell of a file that does not hold together.
#
# The layout: 24-byte record headers (0xF0, code, int32 length, box x1 y1 x2 y2 as int32
# hundredths, int16 at 22); object records 1 (line), 2 (polygon), 3 (point), 4 (text) and 11
# (multiline) with an 8-bit caption block, id and 13-byte vertex slots; attribute records (54) of
# tagged values; file records 65 (settings, a text file of sections), 66 and 67 (a UTF-16 name
# and the content); the settings pointer (68) and the version record (69).
import hashlib
import json
import struct
import sys

OBJECTS = {1: "line", 2: "polygon", 3: "point", 4: "text", 11: "multiline"}
INT_TAGS = {2: "style", 4: "hjustify", 5: "vjustify", 8: "tipType", 9: "symbolMultiply",
            10: "dataid", 11: "uid", 15: "parentuid", 16: "justifyFlags"}
DOUBLE_TAGS = {22: "textrotation", 27: "tipx", 28: "tipy", 33: "z"}
TEXT_TAGS = {50: "caption", 51: "id", 54: "values", 59: "symbol", 62: "notes", 63: "category"}

out = []


def say(line):
    out.append(line)


def i32(b, at):
    return struct.unpack_from("<i", b, at)[0]


def i16(b, at):
    return struct.unpack_from("<h", b, at)[0]


def u16(b, at):
    return struct.unpack_from("<H", b, at)[0]


def real48(b, at):
    raw = b[at:at + 6]
    if raw[0] == 0:
        return 0.0
    f = int.from_bytes(raw[1:6], "little") & ((1 << 39) - 1)
    v = (1 + f / 2 ** 39) * 2.0 ** (raw[0] - 129)
    return -v if raw[5] & 0x80 else v


def text(s):
    return json.dumps(s, ensure_ascii=False)


def utf16(b, at):
    n = i32(b, at)
    if n < 0 or at + 4 + 2 * n > len(b):
        raise ValueError("text passes the record's end")
    return b[at + 4:at + 4 + 2 * n].decode("utf-16-le"), at + 4 + 2 * n


def object_record(r, b, code):
    kind = OBJECTS[code]
    say("%s kind=%s" % (r, kind))
    first = 24 + u16(b, 22)
    say("%s firstVertex=%d" % (r, first))
    n_slots = (len(b) - first) // 13
    if kind == "text":
        say("%s styleByte=%d" % (r, b[24]))
        say("%s labelJustify=%d" % (r, b[26]))
        say("%s height48=%s (%r)" % (r, b[27:33].hex(), real48(b, 27)))
        say("%s rotation10=%d" % (r, i16(b, 33)))
        size_at = 35
    else:
        if b[24] != 254:
            raise ValueError("no 32-bit style marker")
        say("%s style=%d" % (r, i32(b, 26)))
        say("%s dataid=%d" % (r, i32(b, 30)))
        size_at = 35 if kind == "point" else 34
        n_slots -= 1
    c = b[size_at]
    p = size_at + 1
    long_form = c == (0 if kind in ("line", "polygon", "multiline") else 254)
    if long_form:
        size = u16(b, p)
        head, m_at = i32(b, p + 2), p + 6
    else:
        size = c
        if b[p] != 254:
            raise ValueError("short caption block marker")
        head, m_at = i32(b, p + 1), p + 5
    m = i32(b, m_at)
    caption = b[m_at + 4:m_at + 4 + m]
    if head != 1 or size != m + 18 or i32(b, m_at + 4 + m) != 2 or i32(b, m_at + 8 + m) != 0:
        raise ValueError("caption block")
    if not long_form and b[size_at + size] != 0:
        raise ValueError("caption block end")
    say("%s caption8=%s" % (r, text(caption.decode("cp1252", "replace"))))
    if kind != "text":
        at = size_at + size + 1
        n = b[at]
        say("%s id8=%s" % (r, text(b[at + 1:at + 1 + n].decode("cp1252", "replace"))))
        if b[at + 1 + n] != 0 or first != at + 2 + n:
            raise ValueError("id block")
    elif first != size_at + size + 1:
        raise ValueError("first vertex of a text")
    part = 0
    for k in range(n_slots):
        s = first + 13 * k
        flag = b[s + 12]
        say("%s v%d=%s,%s flag=%d (%r, %r)" % (r, k, b[s:s + 6].hex(), b[s + 6:s + 12].hex(),
                                               flag, real48(b, s), real48(b, s + 6)))
        if flag & 128:
            part += 1
    say("%s parts=%d" % (r, part + 1 if n_slots else 0))
    if kind != "text":
        lb = len(b) - 13
        say("%s labelx100=%d labely100=%d rot10=%d justify=%d factor=%d mark=%d" % (
            r, i32(b, lb), i32(b, lb + 4), i16(b, lb + 8), b[lb + 10], b[lb + 11], b[lb + 12]))


def attribute_record(r, b):
    at = 24
    order = []
    while at < len(b):
        t = i32(b, at)
        at += 4
        order.append(t)
        if t in INT_TAGS:
            say("%s tag%d %s=%d" % (r, t, INT_TAGS[t], i32(b, at)))
            at += 4
        elif t in DOUBLE_TAGS:
            say("%s tag%d %s=%r" % (r, t, DOUBLE_TAGS[t], struct.unpack_from("<d", b, at)[0]))
            at += 8
        elif t in TEXT_TAGS:
            s, at = utf16(b, at)
            if t == 54:
                values = s.split("\r\n")
                if values and values[-1] == "":
                    values.pop()
                for k, v in enumerate(values):
                    say("%s tag54 value%d=%s" % (r, k, text(v)))
                say("%s tag54 count=%d" % (r, len(values)))
            else:
                say("%s tag%d %s=%s" % (r, t, TEXT_TAGS[t], text(s)))
        elif t == 58:
            n = i32(b, at)
            pairs = [struct.unpack_from("<ii", b, at + 4 + 8 * k) for k in range(n)]
            at += 4 + 8 * n
            say("%s tag58 pairs=%s" % (r, " ".join("%d,%d" % p for p in pairs)))
        else:
            raise ValueError("unknown tag %d" % t)
    say("%s tag order=%s" % (r, ",".join(str(t) for t in order)))


def settings_lines(r, content):
    section = None
    decoded = content.decode("utf-8") if is_utf8(content) else content.decode("cp1252")
    for line in decoded.splitlines():
        if not line.strip():
            continue
        if line.startswith("["):
            section = line.strip()
            say("%s %s" % (r, section))
            continue
        say("%s %s %s" % (r, section, text(line)))


def is_utf8(b):
    try:
        b.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def main():
    data = open(sys.argv[1], "rb").read()
    if len(data) < 24 or data[0] != 0xF0 or data[1] != 8:
        say("error no file header")
        return
    say("r0 header box=%d,%d,%d,%d count=%d" % (i32(data, 6), i32(data, 10), i32(data, 14),
                                                i32(data, 18), u16(data, 22)))
    positions = {}
    pos = 24
    k = 1
    objects = 0
    pointer = None
    while pos < len(data):
        if len(data) - pos < 24 or data[pos] != 0xF0:
            say("error record at %d" % pos)
            return
        code = data[pos + 1]
        length = i32(data, pos + 2)
        if length < 24 or pos + length > len(data):
            say("error length at %d" % pos)
            return
        b = data[pos:pos + length]
        r = "r%d" % k
        positions[pos] = k
        say("%s code=%d len=%d" % (r, code, length))
        if code != 69 and code != 68:
            say("%s box=%d,%d,%d,%d" % (r, i32(b, 6), i32(b, 10), i32(b, 14), i32(b, 18)))
        try:
            if code in OBJECTS:
                objects += 1
                object_record(r, b, code)
            elif code == 54:
                attribute_record(r, b)
            elif code in (65, 66, 67):
                name, at = utf16(b, 24)
                content = b[at:]
                if code == 65:
                    say("%s name=%s" % (r, text(name)))
                    settings_lines(r, content)
                else:
                    say("%s name=%s size=%d sha256=%s" % (
                        r, text(name), len(content), hashlib.sha256(content).hexdigest()))
            elif code == 68:
                pointer = (r, i32(b, 6))
                say("%s tail=%s" % (r, b[20:24].hex()))
            elif code == 69:
                say("%s self=%d version=%d" % (r, i32(b, 6), b[10]))
            else:
                say("%s unknown record" % r)
        except (ValueError, IndexError, struct.error) as e:
            say("error %s: %s" % (r, e))
        pos += length
        k += 1
    if pointer:
        say("%s points to r%s" % (pointer[0], positions.get(pointer[1], "?")))
    say("objects=%d" % objects)


main()
sys.stdout.write("".join(line + "\n" for line in out))
