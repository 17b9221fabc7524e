# Writes a symbol-set file of earlier versions from a JSON description, with the struct module.
# usage: syb_bytes.py desc.json out.syb
# desc: {"signature": optional, "id", "name", "count": optional stored count, "date", "creator",
#        "entries": [{"name", "code", "data": path of the picture's bytes or absent,
#                     "size": optional stored size, "position": optional stored position,
#                     "negate": optional, store the position negated}],
#        "cut": optional length to cut the file to}
# Pictures follow the table in entry order.
import json
import struct
import sys


def pstring(text, room):
    b = text.encode('latin-1')
    return (bytes([len(b)]) + b).ljust(room, b'\0')[:room]


def main():
    desc = json.load(open(sys.argv[1]))
    entries = desc.get('entries', [])
    head = struct.pack('<II', desc.get('signature', 0xEDCFEDCF), desc.get('id', 0))
    head += pstring(desc.get('name', ''), 54 - 8)
    head += struct.pack('<i', desc.get('count', len(entries)))
    head += struct.pack('<d', desc.get('date', 0.0))
    head += pstring(desc.get('creator', ''), 150 - 66)
    assert len(head) == 150
    table = b''
    data = b''
    at = 150 + 50 * len(entries)
    for e in entries:
        blob = open(e['data'], 'rb').read() if 'data' in e else b''
        position = e.get('position', at + len(data))
        if e.get('negate'):
            position = -position
        size = e.get('size', len(blob))
        rec = struct.pack('<iiiii', size, position, 7, e.get('code', 0), 9)
        rec += pstring(e.get('name', ''), 30)
        assert len(rec) == 50
        table += rec
        data += blob
    out = head + table + data
    if 'cut' in desc:
        out = out[:desc['cut']]
    open(sys.argv[2], 'wb').write(out)


main()
