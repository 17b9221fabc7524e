# Writes a version-3 style file from a JSON description, with the struct module only.
# usage: stl_bytes.py desc.json out.stl reals.bin
# desc: {"size": R, "records": [{field: value, ...}, ...], "sizeField": optional stored R,
#        "extra": optional count of bytes appended after the records}
# reals.bin receives the 6-byte reals of every record in file order, for a check by another reader.
import json
import math
import struct
import sys

FIELDS = {
    'orientation': (20, 'B'), 'right': (22, 'B'), 'left': (24, 'B'),
    'hatchWidth': (29, '<H'), 'gap': (31, '<H'), 'dot': (33, '<H'), 'dash': (35, '<H'),
    'lineColour': (37, '<i'), 'lineWidth': (41, 'r'), 'lineType': (53, 'B'),
    'lineCaption': (54, 'B'), 'symbolColour': (55, '<i'), 'symbolType': (59, 'B'),
    'symbolSize': (60, 'r'), 'pointCaption': (66, 'B'), 'textColour': (67, '<i'),
    'captionHeight': (71, 'r'), 'font': (77, 's'), 'spacing': (103, '<H'), 'hatch': (105, '<H'),
    'bold': (108, 'B'), 'italic': (109, 'B'), 'fillColour': (154, '<i'), 'fillType': (158, 'B'),
    'polygonCaption': (159, 'B'), 'panelType': (161, 'B'), 'panelColour': (162, '<i'),
    'spill': (167, 'B'), 'tint': (174, 'B'), 'flags': (175, 'B'), 'tintRGB': (176, '3B'),
    'name': (6, 's'), 'tail': (180, 's'),
}


def real48(v):
    if v == 0:
        return bytes(6)
    m, e = math.frexp(abs(v))  # abs(v) = m * 2^e with 0.5 <= m < 1
    f = round((2 * m - 1) * 2 ** 39)
    if f == 2 ** 39:
        f = 0
        e += 1
    b = bytearray([e + 128]) + bytearray(f.to_bytes(5, 'little'))
    if v < 0:
        b[5] |= 0x80
    return bytes(b)


def main():
    desc = json.load(open(sys.argv[1]))
    size = desc['size']
    out = bytearray()
    reals = bytearray()
    for rec in desc['records']:
        r = bytearray(size)
        for key, value in rec.items():
            at, fmt = FIELDS[key]
            if fmt == 'r':
                b = real48(value)
                reals += b
            elif fmt == 's':
                # a text, or [length byte, text] for a length that differs from the text's
                if isinstance(value, list):
                    n, text = value
                else:
                    n, text = len(value), value
                b = bytes([n]) + text.encode('latin-1')
            elif fmt == '3B':
                b = struct.pack('3B', *value)
            else:
                b = struct.pack(fmt, value)
            b = b[:max(0, size - at)]
            r[at:at + len(b)] = b
        out += r
    out += bytes(desc.get('extra', 0))
    head = struct.pack('<BBi', 0xED, 0x3C, desc.get('sizeField', size))
    out[0:6] = head
    open(sys.argv[2], 'wb').write(out)
    open(sys.argv[3], 'wb').write(reals)


main()
