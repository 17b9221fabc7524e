#!/usr/bin/python3
# Writes the seed files of the fuzz targets (tests/data/<target>_seeds/): small files of each
# kind the readers take, and the hostile inputs that once broke them, which the unit tests read
# too. Run from the repository's root; the plain images are drawn by ImageMagick's convert.
#
# The seeds are kept in the repository: run this only to change them.
import io
import json
import sqlite3
import os
import struct
import subprocess
import sys
import zipfile
import zlib

DATA = os.path.join("tests", "data")


def seeds(target):
    path = os.path.join(DATA, target + "_seeds")
    os.makedirs(path, exist_ok=True)
    return path


def write(target, name, data):
    with open(os.path.join(seeds(target), name), "wb") as f:
        f.write(data.encode("cp1252") if isinstance(data, str) else data)


def run(args, stdin=None):
    subprocess.run(args, input=stdin, check=True)


# ---- drawings ------------------------------------------------------------------------------

def gob(**fields):
    o = dict(type=1, parts=[[[0, 0]]], caption="", id="", uid=1, dataid=0, style=0, labelx=0,
             labely=0, labelRotation=0, labelJustify=0, labelFactor=1, textheight=0,
             textrotation=0, hjustify=0, vjustify=0, tipx=0, tipy=0, tipType=0, symbolMultiply=0,
             z=0, parentuid=0, justifyFlags=0, values=[], pairs=[], notes="", category="")
    o.update(fields)
    return o


def drawing(name, objects, older=False, settings=""):
    d = dict(highest_id=len(objects), version="3.000000", older=older, objects=objects,
             settings=settings)
    run(["python3", os.path.join(DATA, "objects", "dra_bytes.py"),
         os.path.join(seeds("dra"), name)], json.dumps(d).encode())


def drawings():
    # A point that uses a custom symbol the drawing carries with no elements: opening it once
    # corrupted the shared symbol library.
    drawing("borrowed_symbol.dra",
            [gob(parts=[[[100.5, 200.25]]], caption="Star", id="S1", dataid=1, style=20001,
                 pairs=[[8113, 1000007]])],
            settings="[symbols]\r\n1000007=\r\n\r\n")
    drawing("kinds.dra", [
        gob(type=1, parts=[[[10, 20]]], caption="point", values=["a", "1"], uid=1),
        gob(type=2, parts=[[[0, 0], [50, 50], [100, 0]]], caption="line", uid=2, style=10003),
        gob(type=6, parts=[[[0, 0], [0, 10], [10, 10], [10, 0], [0, 0]],
                           [[2, 2], [2, 4], [4, 4], [2, 2]]], caption="hole", uid=3,
            notes="n", category="c"),
        gob(type=11, parts=[[[0, 0], [1, 1]], [[2, 2], [3, 3]]], uid=4),
        gob(type=20, parts=[[[5, 5]]], caption="text", textheight=2.5, textrotation=30, uid=5),
    ], settings="[columns]\r\ncount=2\r\ncolumn1=name,1,20,0\r\ncolumn2=n,3,10,0\r\n\r\n")
    drawing("older.dra", [gob(type=2, parts=[[[0, 0], [1, 1]]], caption="old")], older=True)


# ---- projects and style sets ----------------------------------------------------------------

ELEMENT_COUNT = "[styles]\n40000.id=1\n40000.count=2000000000\n"


def projects():
    # Three layers on /usr and no files: each walked the whole tree once.
    layers = "".join("[Map-layer %d]\ndirectory=/usr/\nfiles=0\n" % n for n in (1, 2, 3))
    write("project", "usr.geo", "[Map]\nlayers=3\n" + layers)
    # A version-4 project whose style part claims two thousand million symbol elements.
    write("project", "element_count.geo", "[version 4 project]\n" + ELEMENT_COUNT)
    write("project", "version5.geo",
          "[Project]\r\npin=1234\r\ntitle=Seed\r\nnotes=n\r\n\r\n"
          "[Map]\r\ncentre x=400000\r\ncentre y=300000\r\nscale=25000\r\ntool=pan\r\n"
          "projection=British National Grid\r\nlayers=1\r\ncopyright font=Arial\r\n"
          "copyright font size=2.5\r\n\r\n"
          "[live]\r\nshow grid=yes\r\ngrid step=1000\r\n\r\n"
          "[Map-layer 1]\r\nname=Roads\r\nfile type=dra\r\ndirectory=<root>\r\nfiles=1\r\n"
          "file 1=roads.dra\r\nhitable=yes\r\n\r\n"
          "[copyright messages]\r\n2=first\r\n3=second\r\n\r\n"
          "[shortcuts]\r\nhome=view,400000,300000,5000\r\n\r\n"
          "[gazetteer]\r\nHill=100.00,200.00,5000.00\r\n\r\n"
          "[tokens]\r\nowner=Ann\r\n\r\n"
          "[0]\r\ntype=line\r\nuid=5\r\nname=Road\r\ncodes=10001,60 10007,255\r\n\r\n")
    write("project", "version3.geo",
          "[Project]\r\ntype=map\r\ntool=Pan\r\n\r\n[Map]\r\nmetres per pixel=2\r\n"
          "pixels per mm=3\r\nlayers=1\r\n\r\n[Map-layer 1]\r\nname=Old\r\nhit-able=yes\r\n"
          "file type=dxf\r\ndirectory=<root>\r\nfiles=1\r\nfile 1=old.dxf\r\n\r\n"
          "[Navigate]\r\ngazetteers=0\r\n\r\n")


def styles():
    write("styles", "element_count.QVstyles", ELEMENT_COUNT)
    write("styles", "version5.styles",
          "[legend]\r\ncolumn width=70.00\r\npatch width=20.00\r\nfont=Arial\r\n"
          "font size=2.50\r\n\r\n"
          "[symbols]\r\n1000001=Star;circle,0.00,0.00,40.00,255:255,1.00\r\n\r\n"
          "[0]\r\ntype=point\r\nuid=7\r\nname=Church\r\nstyle number=12\r\n"
          "codes=8101,1000001 8102,300\r\n\r\n"
          "[1]\r\ntype=polygon\r\nuid=8\r\nname=Wood\r\nborder=2\r\ncodes=601,1 603,65280\r\n"
          "\r\n[fonts]\r\nArial=\r\n\r\n")
    write("styles", "version4.QVstyles",
          "[styles]\n10001.name=Main road\n10001.line.width=0.6\n10001.line.colour=red\n"
          "10002.based on=10001\n10002.line.type=symbol\n20003.caption.location=no label\n"
          "20003.symbol.type=1000050\n40001.id=1000050\n40001.name=Star\n40001.count=2\n"
          "40001.element.0.type=circle\n40001.element.0.radius=40\n3.fill.type=Solid\n")
    write("styles", "list.csv",
          'name,type,number,"line.colour","line.width"\r\nRoad,line,3,red,0.50\r\n'
          "Track,line,4,blue,0.25\r\n")


def legacy():
    # A symbol set of two entries whose pictures are the metafile seeds' placeable metafile.
    picture = os.path.join(DATA, "metafile_seeds", "placeable.wmf")
    desc = {"id": 7, "name": "Seed", "date": 45000.0, "creator": "fuzz_seeds",
            "entries": [{"name": "One", "code": 1, "data": picture},
                        {"name": "Two", "code": 2, "data": picture}]}
    path = os.path.join(seeds("syb"), "desc.json")
    with open(path, "w") as f:
        json.dump(desc, f)
    run(["python3", os.path.join(DATA, "symbols", "syb_bytes.py"), path,
         os.path.join(seeds("syb"), "two.syb")])
    os.remove(path)
    desc = {"size": 200, "records": [
        {"name": "Road", "lineColour": 255, "lineWidth": 0.5, "lineType": 1, "font": "Arial",
         "captionHeight": 2.5, "fillColour": 65280, "fillType": 1},
        {"name": "Wood", "symbolType": 3, "symbolSize": 1.5, "hatch": 4501, "tint": 50}]}
    path = os.path.join(seeds("stl"), "desc.json")
    with open(path, "w") as f:
        json.dump(desc, f)
    reals = os.path.join(seeds("stl"), "reals.bin")
    run(["python3", os.path.join(DATA, "styles", "stl_bytes.py"), path,
         os.path.join(seeds("stl"), "two.stl"), reals])
    os.remove(path)
    os.remove(reals)


# ---- tables and text ------------------------------------------------------------------------

def dbf():
    fields = [("NAME", b"C", 12, 0), ("COUNT", b"N", 6, 0), ("AREA", b"N", 10, 3),
              ("OPEN", b"L", 1, 0), ("SEEN", b"D", 8, 0)]
    rows = [("Ann", "12", "1.500", "T", "20240229"), ("Bob", "-3", "0.125", "F", "19991231"),
            ("", "", "", "?", "")]
    record = 1 + sum(f[2] for f in fields)
    header = 32 + 32 * len(fields) + 1
    out = struct.pack("<BBBBIHH20x", 3, 124, 1, 1, len(rows), header, record)
    for name, kind, width, dec in fields:
        out += name.encode().ljust(11, b"\0") + kind + bytes(4) + bytes([width, dec]) + bytes(14)
    out += b"\r"
    for row in rows:
        out += b" "
        for (name, kind, width, dec), value in zip(fields, row):
            v = value.encode("cp850")
            out += v.rjust(width) if kind == b"N" else v.ljust(width)
    out += b"\x1a"
    write("dbf", "five_fields.dbf", out)


def text():
    write("csv", "points.csv",
          'name,x,y,note\r\n"Hill, north",400000.5,300000.25,"said ""hi"""\r\n'
          'Well,400100,300100,="007"\r\n')
    write("csv", "latlong.csv", "caption;lat;long\nA;51.5;-0.12\nB;52 30 00;-1 15 00\n")
    write("xml", "nested.xml",
          '<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE a [<!ENTITY e "x">]>\n'
          '<a x="1" y=\'2\'><!-- note --><b>text &amp; more</b><![CDATA[<raw>]]>'
          "<c/><d e=\"f\">\xc3\xa9</d></a>\n".encode("latin-1").decode("utf-8"))
    write("gpx", "track.gpx",
          '<?xml version="1.0"?>\n<gpx version="1.1" creator="seed">\n'
          '<wpt lat="51.5" lon="-0.12"><name>A</name></wpt>\n'
          '<rte><rtept lat="52.0" lon="-1.0"/></rte>\n'
          '<trk><trkseg><trkpt lat="53.25" lon="-2.5"><ele>12</ele></trkpt>'
          '<trkpt lat="91" lon="0"/></trkseg></trk>\n</gpx>\n')


def shapefile():
    # A polygon shapefile of one square with a hole, and a point file of two points.
    def header(kind, length, box):
        return struct.pack(">7i", 9994, 0, 0, 0, 0, 0, length // 2) + \
            struct.pack("<2i4d4d", 1000, kind, *box, 0, 0, 0, 0)
    rings = [[(0, 0), (0, 10), (10, 10), (10, 0), (0, 0)], [(2, 2), (4, 2), (4, 4), (2, 2)]]
    points = [p for r in rings for p in r]
    starts, n = [], 0
    for r in rings:
        starts.append(n)
        n += len(r)
    content = struct.pack("<i4d2i", 5, 0, 0, 10, 10, len(rings), len(points))
    content += struct.pack("<%di" % len(rings), *starts)
    content += b"".join(struct.pack("<2d", *p) for p in points)
    body = struct.pack(">2i", 1, len(content) // 2) + content
    write("shp", "polygon.shp", header(5, 100 + len(body), (0, 0, 10, 10)) + body)
    body = b""
    for i, (x, y) in enumerate([(1.5, 2.5), (3, 4)]):
        content = struct.pack("<i2d", 1, x, y)
        body += struct.pack(">2i", i + 1, len(content) // 2) + content
    write("shp", "points.shp", header(1, 100 + len(body), (1.5, 2.5, 3, 4)) + body)


# ---- archives -------------------------------------------------------------------------------

def archive(entries, method=zipfile.ZIP_DEFLATED):
    # Entries of a fixed date, so that the archives come out the same on every run.
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method, compresslevel=9) as z:
        for name, data in entries:
            z.writestr(zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0)), data,
                       compress_type=method, compresslevel=9)
    return out.getvalue()


XLSX_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.'
    'openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType='
    '"application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" '
    'ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="'
    'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override '
    'PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-'
    'officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+'
    'xml"/></Types>')
XLSX_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://'
    'schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="'
    'http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
    'Target="xl/workbook.xml"/></Relationships>')
XLSX_BOOK = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><workbook xmlns="http://schemas.'
    'openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/'
    'officeDocument/2006/relationships"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/>'
    '</sheets></workbook>')
XLSX_BOOK_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://'
    'schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="'
    'http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="'
    'worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/'
    'officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
    '</Relationships>')
XLSX_STRINGS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><sst xmlns="http://schemas.'
    'openxmlformats.org/spreadsheetml/2006/main" count="2" uniqueCount="2"><si><t>name</t>'
    '</si><si><t>Ann</t></si></sst>')


def workbook(extra_rows):
    sheet = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet xmlns="http://'
             'schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1"'
             ' t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>count</t></is></c></row><row r="2">'
             '<c r="A2" t="s"><v>1</v></c><c r="B2"><v>3</v></c></row>' +
             "<row><c><v>1</v></c></row>" * extra_rows + "</sheetData></worksheet>")
    return archive([("[Content_Types].xml", XLSX_TYPES), ("_rels/.rels", XLSX_RELS),
                    ("xl/workbook.xml", XLSX_BOOK), ("xl/_rels/workbook.xml.rels", XLSX_BOOK_RELS),
                    ("xl/sharedStrings.xml", XLSX_STRINGS), ("xl/worksheets/sheet1.xml", sheet)])


def archives():
    write("zip", "two_files.zip", archive([("a.txt", "hello\r\n"),
                                           ("folder/b.csv", "x,y\r\n1,2\r\n")]))
    write("zip", "stored.zip", archive([("plain.txt", "stored, not deflated")],
                                       zipfile.ZIP_STORED))
    # Archives that unpack to a thousand times their size: one entry, and three together.
    write("zip", "bomb_entry.zip", archive([("zeros.bin", bytes(32 << 20))]))
    write("zip", "bomb_total.zip", archive([("part%d.bin" % i, bytes(8 << 20)) for i in range(3)]))
    write("xlsx", "small.xlsx", workbook(0))
    # A workbook of 24 MB of rows in 62 KB.
    write("xlsx", "bomb.xlsx", workbook((24 << 20) // 26))


# ---- images ---------------------------------------------------------------------------------

def convert(target, name, *args):
    run(["convert", *args, os.path.join(seeds(target), name)])


def tiff(entries, data, data_at=None):
    # A little-endian TIFF of one directory at offset 8; entries are (tag, type, count, value)
    # with values that fit in four bytes; the data follow the directory.
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in sorted(entries):
        ifd += struct.pack("<HHI", tag, kind, count) + (
            struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value))
    ifd += struct.pack("<I", 0)
    return b"II*\0" + struct.pack("<I", 8) + ifd + data


def images():
    gradient = ["-size", "24x16", "gradient:red-blue"]
    convert("png", "rgb.png", *gradient)
    convert("png", "interlaced.png", *gradient, "-interlace", "PNG", "-alpha", "on")
    convert("png", "grey.png", "-size", "9x7", "gradient:", "-depth", "4", "-colorspace", "Gray")
    convert("jpeg", "baseline.jpg", *gradient)
    convert("jpeg", "progressive.jpg", *gradient, "-interlace", "JPEG")
    convert("jpeg", "grey.jpg", "-size", "17x9", "gradient:", "-colorspace", "Gray")
    convert("tiff", "strips.tif", *gradient, "-compress", "lzw")
    convert("tiff", "tiles.tif", *gradient, "-define", "tiff:tile-geometry=16x16")
    convert("tiff", "palette.tif", *gradient, "-colors", "4", "-type", "Palette")
    convert("gif", "picture.gif", *gradient)
    convert("gif", "frames.gif", "-size", "8x8", "xc:red", "xc:blue", "-loop", "0")
    convert("bmp", "rgb.bmp", *gradient)
    convert("bmp", "palette.bmp", *gradient, "-colors", "4", "-type", "Palette")
    convert("bmp", "rle8.bmp", *gradient, "-colors", "16", "-compress", "RLE")
    convert("ico", "icon.ico", "-size", "16x16", "gradient:green-white")
    convert("ico", "two.ico", "-size", "32x32", "gradient:", "-size", "16x16", "xc:yellow")

    # Headers claiming 16384 x 16384 pixels (2^28) over a few bytes each: they took a gigabyte
    # and many seconds before they were refused or "decoded".
    write("gif", "huge_screen.gif",
          b"GIF89a" + struct.pack("<HHBBB", 16384, 16384, 0x80, 0, 0) + bytes(6) +
          b"," + struct.pack("<HHHHB", 0, 0, 16384, 16384, 0) + b"\x02\x02\x4c\x01\x00;")
    lzw = bytes([0x80]) + bytes(111)
    write("tiff", "huge.tif", tiff([(256, 4, 1, 16384), (257, 4, 1, 16384), (258, 3, 1, 8),
                                    (259, 3, 1, 5), (262, 3, 1, 1), (273, 4, 1, 122),
                                    (277, 3, 1, 1), (278, 4, 1, 16384), (279, 4, 1, len(lzw))],
                                   lzw))
    jpeg = bytearray(open(os.path.join(seeds("jpeg"), "progressive.jpg"), "rb").read())
    sof = jpeg.find(b"\xff\xc2")
    jpeg[sof + 5:sof + 9] = struct.pack(">HH", 16384, 16384)
    write("jpeg", "huge.jpg", bytes(jpeg))
    # A 160 x 100 grey image in ten strips of 1600 bytes: the file holds the first 100 pixel
    # bytes (an image description follows them), and the offset table gives 0 for the other
    # strips, which read the file's header in their place.
    n = 10
    offsets = 8 + 2 + n * 12 + 4
    counts = offsets + 40
    pixels = counts + 40
    description = pixels + 100
    entries = [(256, 3, 1, 160), (257, 3, 1, 100), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
               (270, 2, 1500, description), (273, 4, 10, offsets), (277, 3, 1, 1),
               (278, 3, 1, 10), (279, 4, 10, counts)]
    data = struct.pack("<10I", pixels, *([0] * 9)) + struct.pack("<10I", *([1600] * 10)) + \
        bytes(range(100)) + b"x" * 1499 + b"\0"
    write("tiff", "missing_strips.tif", tiff(entries, data))


def bmp(width, height, bgr):
    # A 24-bit BMP of one colour, rows padded to four bytes.
    row = bytes(bgr) * width + bytes((4 - width * 3 % 4) % 4)
    pixels = row * height
    return b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54) + struct.pack(
        "<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + pixels


def tilesets():
    # A tile set of two levels: "1m" of two 4-pixel BMP tiles side by side and "2m" of one.
    path = os.path.join(seeds("tileset"), "two_levels.REvurav")
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute("PRAGMA page_size=512")
    db.execute("CREATE TABLE datasets (name text, count integer DEFAULT 0, minx real DEFAULT 0, "
               "miny real DEFAULT 0, maxx real DEFAULT 0, maxy real DEFAULT 0, format text, "
               "mp real DEFAULT 1, dropin real DEFAULT 0, dropout real DEFAULT 0)")
    levels = [("1m", 1.0, 0.0, 1.999, [(0, 0), (4, 0)]), ("2m", 2.0, 2.0, 9999999.0, [(0, 0)])]
    for name, mp, dropin, dropout, tiles in levels:
        side = 4 * mp
        db.execute("CREATE TABLE `%s` (id integer PRIMARY KEY, tile blob)" % name)
        db.execute("CREATE TABLE `%s_index` (id integer DEFAULT 0, minx real DEFAULT 0, maxx real "
                   "DEFAULT 0, miny real DEFAULT 0, maxy real DEFAULT 0, columns integer DEFAULT "
                   "0, rows integer DEFAULT 0)" % name)
        for i, (x, y) in enumerate(tiles, 1):
            db.execute("INSERT INTO `%s` VALUES (?,?)" % name, (i, bmp(4, 4, (40 * i, 90, 200))))
            db.execute("INSERT INTO `%s_index` VALUES (?,?,?,?,?,4,4)" % name,
                       (i, x, x + side, y, y + side))
        db.execute("INSERT INTO datasets VALUES (?,?,0,0,?,?,'bmp',?,?,?)",
                   (name, len(tiles), 8.0, 4.0 * mp, mp, dropin, dropout))
    db.commit()
    db.close()


def gpkg_blobs():
    """GeoPackage geometry blobs, each after one byte naming the object type the decoders are
    asked for: both byte orders, every envelope size, Z and M, multi-geometries, and blobs cut
    short or claiming 2^31 rings."""
    sys.path.insert(0, os.path.join(DATA, "gpkg"))
    import gpkg_build as gp
    square = [[(0, 0), (0, 5), (5, 5), (5, 0), (0, 0)], [(1, 1), (2, 1), (1, 2), (1, 1)]]
    cases = [
        ("point", 1, gp.blob("Point", (3, 4), envcode=0)),
        ("text_be", 20, gp.blob("Point", (3, 4), be=True)),
        ("line_z", 2, gp.blob("LineString", [(0, 0), (1, 1), (2, 0)], variant="Z", envcode=2)),
        ("road_m", 200, gp.blob("LineString", [(0, 0), (1, 1)], variant="xM", envcode=3)),
        ("polygon", 6, gp.blob("Polygon", square)),
        ("polygon_zm_be", 6, gp.blob("Polygon", square, be=True, variant="ZM", envcode=4)),
        ("multipolygon", 12, gp.blob("MultiPolygon", [square, [square[0]]])),
        ("multiline", 11, gp.blob("MultiLineString", [[(0, 0), (1, 1)], [(2, 2), (3, 3)]])),
        ("multipoint_be", 10, gp.blob("MultiPoint", [(0, 0), (1, 1)], be=True)),
    ]
    for name, kind, data in cases:
        write("gpkg_blob", name, bytes([kind]) + data)
    huge = bytearray(gp.blob("Polygon", square))
    huge[45:49] = struct.pack("<I", 2 ** 31)
    write("gpkg_blob", "huge_rings", bytes([6]) + bytes(huge))
    write("gpkg_blob", "cut", bytes([6]) + gp.blob("Polygon", square)[:60])
    # A geometry collection of a point and a polygon, asked for as a table of any geometry (the
    # tenth kind of the target's list), without an envelope.
    collection = b"GP" + bytes([0, 1]) + struct.pack("<i", 27700) + struct.pack("<BII", 1, 7, 2)
    write("gpkg_blob", "collection",
          bytes([9]) + collection + gp.wkb("Point", (1, 2)) + gp.wkb("Polygon", square))


def gpkg_files():
    """Small GeoPackages: tables of every kind with an R*Tree, a plain index or none, a table
    behind a view, odd names and a NULL extent, and a VectorMap Local tile's tables."""
    sys.path.insert(0, os.path.join(DATA, "gpkg"))
    import gpkg_build as gp
    square = ("Polygon", [[(0, 0), (0, 5), (5, 5), (5, 0), (0, 0)], [(1, 1), (2, 1), (1, 2),
                                                                     (1, 1)]])
    line = ("LineString", [(0, 0), (10, 10), (20, 0)])
    multi = ("MultiPolygon", [square[1], [[(8, 8), (8, 9), (9, 9), (8, 8)]]])

    def rows(g, *values):
        return [(1, gp.blob(*g), gp.bbox(*g)) + values,
                (2, gp.blob(*g, be=True, envcode=0), gp.bbox(*g)) + values]

    def made(name, build):
        path = os.path.join(seeds("gpkg"), name)
        if os.path.exists(path):
            os.remove(path)
        db = gp.create(path, metadata=name == "kinds.gpkg")
        build(db)
        db.commit()
        db.execute("PRAGMA page_size = 512")
        db.execute("VACUUM")
        db.close()

    def kinds(db):
        gp.add_table(db, "areas", "POLYGON", [("name", "TEXT"), ("n", "INTEGER")],
                     rows(square, "a", 1))
        gp.add_table(db, "lines", "LINESTRING", [("v", "REAL")], rows(line, 2.5), index="plain")
        gp.add_table(db, "many", "MULTIPOLYGON", [], rows(multi), index=None, extent=None)
        gp.add_table(db, "pts", "POINT", [("q", "BLOB")],
                     [(i, gp.blob("Point", (i, i)), gp.bbox("Point", (i, i)), b"x")
                      for i in range(1, 4)], layout="geom-last")
        db.execute("CREATE VIEW seen AS SELECT fid, geom, name FROM areas WHERE n > 0")
        db.execute("INSERT INTO gpkg_contents (table_name, data_type, srs_id) VALUES "
                   "('seen', 'features', 27700)")
        db.execute("INSERT INTO gpkg_geometry_columns VALUES ('seen', 'geom', 'POLYGON', 27700, "
                   "0, 0)")

    def odd(db):
        evil = 'a"b; DROP TABLE gpkg_contents; --'
        gp.add_table(db, evil, "POLYGON", [(evil + "x", "TEXT")], rows(square, "v"), geom=evil)

    def tile(db):
        cols = [("featureCode", "INTEGER"), ("featureDescription", "TEXT")]
        gp.add_table(db, "Area", "POLYGON", cols, rows(square, 25999, "Building"))
        gp.add_table(db, "Line", "LINESTRING", cols, rows(line, 25300, "Road edge"))
        pt = ("Point", (250.0, 250.0))
        gp.add_table(db, "VectorMapPoint", "POINT", cols + [("orientation", "INTEGER")],
                     [(1, gp.blob(*pt, envcode=0), gp.bbox(*pt), 25801, "Spot", 1800)])
        gp.add_table(db, "Text", "POINT", cols + [("anchorPosition", "INTEGER"),
                                                  ("font", "INTEGER"), ("height", "INTEGER"),
                                                  ("orientation", "INTEGER"),
                                                  ("textString", "TEXT")],
                     [(1, gp.blob(*pt, envcode=0), gp.bbox(*pt), 25601, "Name", 4, 2, 5, 900,
                       "Hillside")])

    made("kinds.gpkg", kinds)
    made("odd_names.gpkg", odd)
    made("tile.gpkg", tile)


def gml():
    # The first byte picks the products the reader accepts (0 any); the rest is the file.
    folder = os.path.join(DATA, "gml")
    for name in ("mastermap.gml", "vectormap.gml", "openmap.gml"):
        with open(os.path.join(folder, name), "rb") as f:
            write("gml", name, b"\0" + f.read())
    write("gml", "generic.gml", b"\1" +
          b'<?xml version="1.0"?>\n<x:c xmlns:gml="g"><gml:Polygon srsDimension="3"><gml:posList>'
          b'0 0 1 1 0 1 1 1 1 0 0</gml:posList><gml:coordinates>0,0,5 x,y\n\t2,2 3</gml:coordinates>'
          b'</gml:Polygon><LR:LABEL>a &amp;amp; &#0; &#x110000;</LR:LABEL><gml:Point><gml:pos>1e999 2'
          b'</gml:pos></gml:Point><gml:LineString><gml:pos>1 2</gml:pos><gml:pos/></gml:LineString></x:c>\n')
    write("gml", "empty_features.gml", b"\4" +
          b'<?xml version="1.0"?>\n<osgb:FeatureCollection><osgb:CartographicText><osgb:height>nan'
          b'</osgb:height><osgb:orientation>inf</osgb:orientation><gml:coordinates>1,2</gml:coordinates>'
          b'</osgb:CartographicText><osgb:TopographicArea></osgb:TopographicArea>'
          b'<osgb:TopographicLine><gml:coordinates></gml:coordinates></osgb:TopographicLine>\n')


def dxf_text(items):
    """DXF text from (code, value) pairs, codes right-aligned in three characters, CR LF."""
    return "".join("%3d\r\n%s\r\n" % (c, v) for c, v in items)


def dxf():
    section = lambda name, body: [(0, "SECTION"), (2, name)] + body + [(0, "ENDSEC")]
    header = section("HEADER", [(9, "$INSBASE"), (10, 100), (20, 200), (9, "$DIMLFAC"), (40, 2)])
    tree = [(0, "BLOCK"), (2, "TREE"), (10, 0), (20, 0),
            (0, "ATTDEF"), (10, 0), (20, 0), (40, 1), (1, "oak"), (2, "SPECIES"),
            (0, "CIRCLE"), (8, "Trees"), (10, 0), (20, 0), (40, 2), (0, "ENDBLK")]
    loop = [(0, "BLOCK"), (2, "SELF"), (10, 0), (20, 0), (0, "POINT"), (10, 1), (20, 1),
            (0, "INSERT"), (2, "SELF"), (10, 1), (20, 0), (0, "ENDBLK")]
    entities = section("ENTITIES", [
        (0, "LINE"), (8, "Roads"), (10, 0), (20, 0), (11, 5), (21, 5),
        (0, "LWPOLYLINE"), (8, "Walls"), (90, 3), (70, 1), (10, 0), (20, 0), (10, 1), (20, 0),
        (10, 1), (20, 1),
        (0, "POLYLINE"), (8, "Fields"), (66, 1), (70, 1), (0, "VERTEX"), (10, 0), (20, 0),
        (70, 0), (0, "VERTEX"), (10, 4), (20, 0), (0, "VERTEX"), (10, 4), (20, 4), (0, "SEQEND"),
        (0, "TEXT"), (8, "Names"), (10, 1), (20, 1), (40, 2.5), (1, "Ash Lane"), (50, 30),
        (72, 2), (11, 3), (21, 1), (73, 3),
        (0, "INSERT"), (2, "TREE"), (66, 1), (10, 5), (20, 5), (41, 2), (42, 3), (50, 90),
        (0, "ATTRIB"), (10, 5), (20, 5), (1, "Ash"), (2, "SPECIES"), (0, "SEQEND"),
        (0, "INSERT"), (2, "SELF"), (10, 0), (20, 0),
        (0, "POINT"), (8, "Paper"), (67, 1), (10, 1), (20, 1)])
    write("dxf", "drawing.dxf", dxf_text(header + section("BLOCKS", tree + loop) + entities
                                          + [(0, "EOF")]))
    nested = []
    for level in range(6):
        nested += [(0, "BLOCK"), (2, "L%d" % level), (10, 0), (20, 0)]
        for k in range(4):
            nested += [(0, "INSERT"), (2, "L%d" % (level + 1)), (10, k), (20, 0)]
        nested += [(0, "ENDBLK")]
    nested += [(0, "BLOCK"), (2, "L6"), (0, "POINT"), (10, 0), (20, 0), (0, "ENDBLK")]
    write("dxf", "nested.dxf", dxf_text(section("BLOCKS", nested) + section(
        "ENTITIES", [(0, "INSERT"), (2, "L0"), (10, 0), (20, 0)]) + [(0, "EOF")]))
    write("dxf", "hostile.dxf", dxf_text(section("ENTITIES", [
        (0, "LWPOLYLINE"), (90, 2 ** 31), (10, 0), (20, 0), (0, "VERTEX"), (10, 1), (20, 1),
        (0, "LINE"), (21, 4), (11, 1e308), (0, "INSERT"), (41, 1e308), (2, "X")])
        + section("OBJECTS", [(0, "DICTIONARY")])) + "  0\r\n")


def exchange():
    """Seeds of the GPX, KML, OSM and GeoJSON readers."""
    write("gpx", "items.gpx",
          '<?xml version="1.0"?>\n<gpx version="1.0">\n'
          '<wpt lat="52.5" lon="-1.5"><name>Fish &amp; Chips</name><desc><![CDATA[a]]]]>'
          '<![CDATA[>b]]></desc><sym>Flag</sym></wpt>\n'
          '<rte><name>r</name><rtept lat="1" lon="2"><name>p</name></rtept>'
          '<rtept lat="1e-05" lon="+2"/></rte>\n<wpt lat="x" lon="1"/>\n</gpx>\n')
    write("kml", "placemarks.kml",
          '<?xml version="1.0" encoding="UTF-8"?>\n<kml><Document>'
          '<Placemark><name>A &amp; B</name><styleUrl>#s</styleUrl><MultiGeometry>'
          '<LineString><coordinates>1,2,0\t3,4,0\n5,6</coordinates></LineString>'
          '<Point><coordinates>1,2</coordinates></Point></MultiGeometry></Placemark>'
          '<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 0,1 1,1 0,0'
          '</coordinates></LinearRing></outerBoundaryIs><innerBoundaryIs><LinearRing>'
          '<coordinates>x,y 0.1,0.1 0.1,0.2 0.2,0.2</coordinates></LinearRing>'
          '</innerBoundaryIs></Polygon></Placemark></Document></kml>\n')
    write("osm", "extract.osm",
          '<?xml version="1.0" encoding="UTF-8"?>\n<osm version="0.6">\n'
          '<node id="1" lat="0" lon="0"/><node id="4294967297" lat="0" lon="1"/>'
          '<node id="-3" lat="1" lon="1"><tag k="name" v="a &amp; b"/><tag k="amenity" v="pub"/>'
          '</node>\n<way id="1"><nd ref="1"/><nd ref="4294967297"/><nd ref="-3"/><nd ref="1"/>'
          '<tag k="name:fr" v="x"/></way>\n<way id="2"><nd ref="99"/></way>\n'
          '<relation id="1"><member type="way" ref="1" role="outer"/>'
          '<member type="way" ref="1" role="inner"/><tag k="type" v="multipolygon"/>'
          '</relation>\n</osm>\n')
    write("geojson", "features.geojson",
          '{"type":"FeatureCollection","features":['
          '{"type":"Feature","properties":{"n":"q\\"}"},"geometry":{"type":"Point",'
          '"coordinates":[1e-05,2.5E+2]}},'
          '{"type":"Feature","properties":null,"geometry":{"type":"MultiPolygon","coordinates":'
          '[[[[0,0],[0,1],[1,1],[0,0]],[[0.1,0.1],[0.1,0.2],[0.1,0.1]]]]}},'
          '{"type":"Feature","geometry":{"type":"MultiLineString","coordinates":'
          '[[[1,1],[2,2]],[[3,3]]]}}]}\n')


# ---- terrain grids -------------------------------------------------------------------------

def ter(flags, rows, cols, samples, trailer=None, step=5.0):
    head = struct.pack("<4B6f2i", 3, flags, 0, 0, 100.0, 200.0, 0.0, 0.0, step, step, rows, cols)
    body = struct.pack("<%d%s" % (len(samples), "f" if flags & 2 else "H"), *samples)
    return head + body + (b"" if trailer is None else struct.pack("<if", 8, trailer))


def terrain():
    write("arcgrid", "corner.asc", "ncols 3\nnrows 2\nxllcorner 10\nyllcorner 20\ncellsize 5\n"
          "NODATA_value -9999\n1 2 -9999\n4.5 -5e1 6\n")
    write("arcgrid", "centre_crlf.asc", "NCOLS\t2\r\nNROWS\t2\r\nXLLCENTER 0\r\nYLLCENTER 0\r\n"
          "CELLSIZE 0.5\r\n-1 2\r\n3 4")
    write("arcgrid", "short.asc", "ncols 4\nnrows 4\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2 x\t3\n")
    write("arcgrid", "huge.asc", "ncols 100000\nnrows 100000\ncellsize 1\n1\n")
    write("xyzgrid", "lattice.xyz", "0,0,1\n10,0,2\n20,0,3\n0,10,4\n10,10,5\n20,10,6\n")
    write("xyzgrid", "decimetre.xyz", "0.2,5.1,1\r\n0.1,5.1,2\r\n0.1,5.0,4\r\n0.2,5.0,5\r\n")
    write("xyzgrid", "one_column.xyz", "1\n2\n3\n")
    for target in ("ter", "terread"):
        write(target, "float.ter", ter(2, 2, 3, [1, 2, 3, 4, -999, 6], -999.0))
        write(target, "codes.ter", ter(0, 1, 3, [40000, 7202, 10000]))
        write(target, "codes_trailer.ter", ter(0, 2, 2, [9000, 10000, 65535, 0], 3000.0))
        write(target, "too_many.ter", ter(2, 1000, 1000, [1, 2, 3, 4]))
        write(target, "nan_step.ter", ter(2, 2, 2, [1, 2, 3, 4], step=float("nan")))
    # The terrain database target reads numbers as a kind byte and a 16-bit value times ten
    # (kinds from 200 up take a raw double).
    def number(v):
        return struct.pack("<Bh", 1, int(v / 10))
    blob = struct.pack("<16i", *[1000 * i for i in range(16)])
    one = (bytes([0, 0, 0, 0]) + number(50) + number(0) + number(0) + number(1000) + number(1000)
           + bytes([1, 1, 16, 0]) + blob + number(0) + number(0) + number(200) + number(200)
           + struct.pack("<ii", 4, 4))
    queries = number(0) + number(0) + number(1000) + number(1000) + number(60) + number(70)
    write("terlite", "one_tile.bin", one + queries * 3)
    odd = one.replace(bytes([0, 0, 0, 0]), bytes([1, 3, 1, 0x27, 1, 0x60, 0, 0]), 1)
    write("terlite", "two_sets.bin", odd + number(10) + queries * 3)


# ---- vector tile folder index files ----------------------------------------------------------

def vector_indexes():
    write("vecindex", "drawings.idx",
          "/data/SU12_Road.dra,412000.000000,121000.000000,413000.000000,122000.000000,0\r\n"
          "/data/Ornament/SU_Ornament.dra,-5.250000,-6.125000,7.750000,8.000000,13\r\n")
    write("vecindex", "quoted.idx",
          "\"/data/Maps, 2024/say \"\"hi\"\".dra\",1.000000,2.000000,3.000000,4.000000,14\r\n"
          ",1,2,3,4,0\r\n/data/other.shp,1,2,3,4,0\r\n\"/data/open.dra,x,1e308,-inf,nan,zz\r\n")
    write("vecindex", "geopackages.idx", "/data/a.gpkg,0,0,10,10,0\n/data/b.gpkg,5,5,20,20,7")


# ---- Zoomstack GeoPackages -------------------------------------------------------------------

def zoomstack():
    """A small GeoPackage of the product's layers: areas of two parts, roads, a water line and
    names, with their contents rows, geometry columns and rtree indexes."""

    def blob(wkb, box):
        return b"GP" + bytes([0, 3]) + struct.pack("<i", 27700) + struct.pack("<4d", *box) + wkb

    def ring(pts):
        return struct.pack("<I", len(pts)) + b"".join(struct.pack("<2d", *p) for p in pts)

    def polygon(x, y, s):
        return b"\x01" + struct.pack("<II", 3, 1) + ring(
            [(x, y), (x, y + s), (x + s, y + s), (x + s, y), (x, y)])

    def multipolygon(squares):
        return b"\x01" + struct.pack("<II", 6, len(squares)) + b"".join(
            polygon(*q) for q in squares)

    def linestring(pts):
        return b"\x01" + struct.pack("<I", 2) + ring(pts)

    def point(x, y):
        return b"\x01" + struct.pack("<I", 1) + struct.pack("<2d", x, y)

    layers = [
        ("land", "MULTIPOLYGON", None, [("", multipolygon([(9000, 9000, 900), (10100, 9000, 900)]),
                                         (9000, 10000, 9000, 9900))]),
        ("foreshore", "MULTIPOLYGON", None, [("", multipolygon([(10100, 10100, 300)]),
                                              (10100, 10400, 10100, 10400))]),
        ("waterlines", "MULTILINESTRING", "type",
         [("River", b"\x01" + struct.pack("<II", 5, 1) + linestring([(9000, 9950), (11000, 9950)]),
           (9000, 11000, 9950, 9950))]),
        ("roads_local", "LINESTRING", "type",
         [("Minor", linestring([(9000, 9990), (11000, 9990)]), (9000, 11000, 9990, 9990)),
          ("Restricted", linestring([(9980, 9000), (9980, 11000)]), (9980, 9980, 9000, 11000))]),
        ("local_buildings", "MULTIPOLYGON", None, [("", multipolygon([(9500, 9300, 100)]),
                                                    (9500, 9600, 9300, 9400))]),
        ("names", "POINT", "type", [("Town", point(10000, 10000), (10000, 10000, 10000, 10000))]),
    ]
    path = os.path.join(seeds("zoomstack"), "layers.gpkg")
    if os.path.exists(path):
        os.remove(path)
    c = sqlite3.connect(path)
    c.execute("PRAGMA page_size = 512")
    c.execute("CREATE TABLE gpkg_contents (table_name TEXT, data_type TEXT, min_x DOUBLE, "
              "min_y DOUBLE, max_x DOUBLE, max_y DOUBLE)")
    c.execute("CREATE TABLE gpkg_geometry_columns (table_name TEXT, column_name TEXT, "
              "geometry_type_name TEXT, srs_id INTEGER, z INTEGER, m INTEGER)")
    for table, gtype, typed, rows in layers:
        columns = "id INTEGER PRIMARY KEY, geom BLOB" + (", type TEXT" if typed else "") + \
            ", name TEXT, number TEXT"
        c.execute("CREATE TABLE %s (%s)" % (table, columns))
        c.execute("CREATE VIRTUAL TABLE rtree_%s_geom USING rtree(id, minx, maxx, miny, maxy)"
                  % table)
        for i, (t, wkb, box) in enumerate(rows, 1):
            values = [i, blob(wkb, box)] + ([t] if typed else []) + ["Name %d" % i, "B%d" % i]
            c.execute("INSERT INTO %s VALUES (%s)" % (table, ",".join("?" * len(values))), values)
            c.execute("INSERT INTO rtree_%s_geom VALUES (?, ?, ?, ?, ?)" % table, (i,) + box)
        c.execute("INSERT INTO gpkg_contents VALUES (?, 'features', ?, ?, ?, ?)",
                  (table, min(r[2][0] for r in rows), min(r[2][2] for r in rows),
                   max(r[2][1] for r in rows), max(r[2][3] for r in rows)))
        c.execute("INSERT INTO gpkg_geometry_columns VALUES (?, 'geom', ?, 27700, 0, 0)",
                  (table, gtype))
    c.commit()
    c.execute("VACUUM")
    c.close()


# ---- the coordinate system a data file names -----------------------------------------------

def systems():
    """Projection files in the ESRI dialect, WKT 1 and WKT 2 (not ASCII), a GeoJSON file naming
    its system, and a GeoPackage whose feature table refers to a spatial reference row."""
    write("filesystem", "bng-esri.prj",
          'PROJCS["British_National_Grid",GEOGCS["GCS_OSGB_1936",DATUM["D_OSGB_1936",SPHEROID["Airy'
          '_1830",6377563.396,299.3249646]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.017453292519943'
          '3]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",400000.0],PARAMETER["Fal'
          'se_Northing",-100000.0],PARAMETER["Central_Meridian",-2.0],PARAMETER["Scale_Factor",0.99'
          '96012717],PARAMETER["Latitude_Of_Origin",49.0],UNIT["Meter",1.0]]')
    write("filesystem", "wgs84-esri.prj",
          'GEOGCS["GCS_WGS_1984",DATUM["D_WGS_1984",SPHEROID["WGS_1984",6378137.0,298.257223563]],P'
          'RIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]]')
    write("filesystem", "bng-wkt1.txt",
          'PROJCS["OSGB36 / British National Grid",    GEOGCS["OSGB36",        DATUM["Ordnance_Surv'
          'ey_of_Great_Britain_1936",            SPHEROID["Airy 1830",6377563.396,299.3249646,     '
          '           AUTHORITY["EPSG","7001"]],            AUTHORITY["EPSG","6277"]],        PRIME'
          'M["Greenwich",0,            AUTHORITY["EPSG","8901"]],        UNIT["degree",0.0174532925'
          '199433,            AUTHORITY["EPSG","9122"]],        AUTHORITY["EPSG","4277"]],    PROJE'
          'CTION["Transverse_Mercator"],    PARAMETER["latitude_of_origin",49],    PARAMETER["centr'
          'al_meridian",-2],    PARAMETER["scale_factor",0.9996012717],    PARAMETER["false_easting'
          '",400000],    PARAMETER["false_northing",-100000],    UNIT["metre",1,        AUTHORITY["'
          'EPSG","9001"]],    AXIS["Easting",EAST],    AXIS["Northing",NORTH],    AUTHORITY["EPSG",'
          '"27700"]]')
    write("filesystem", "utm-wkt2.txt",
          ('PROJCRS["WGS 84 / UTM zone 30N",    BASEGEOGCRS["WGS 84",        ENSEMBLE["World Geodeti'
           'c System 1984 ensemble",            MEMBER["World Geodetic System 1984 (Transit)"],     '
           '       MEMBER["World Geodetic System 1984 (G730)"],            MEMBER["World Geodetic Sy'
           'stem 1984 (G873)"],            MEMBER["World Geodetic System 1984 (G1150)"],            '
           'MEMBER["World Geodetic System 1984 (G1674)"],            MEMBER["World Geodetic System 1'
           '984 (G1762)"],            MEMBER["World Geodetic System 1984 (G2139)"],            ELLIP'
           'SOID["WGS 84",6378137,298.257223563,                LENGTHUNIT["metre",1]],            E'
           'NSEMBLEACCURACY[2.0]],        PRIMEM["Greenwich",0,            ANGLEUNIT["degree",0.0174'
           '532925199433]],        ID["EPSG",4326]],    CONVERSION["UTM zone 30N",        METHOD["Tr'
           'ansverse Mercator",            ID["EPSG",9807]],        PARAMETER["Latitude of natural o'
           'rigin",0,            ANGLEUNIT["degree",0.0174532925199433],            ID["EPSG",8801]]'
           ',        PARAMETER["Longitude of natural origin",-3,            ANGLEUNIT["degree",0.017'
           '4532925199433],            ID["EPSG",8802]],        PARAMETER["Scale factor at natural o'
           'rigin",0.9996,            SCALEUNIT["unity",1],            ID["EPSG",8805]],        PARA'
           'METER["False easting",500000,            LENGTHUNIT["metre",1],            ID["EPSG",880'
           '6]],        PARAMETER["False northing",0,            LENGTHUNIT["metre",1],            I'
           'D["EPSG",8807]]],    CS[Cartesian,2],        AXIS["(E)",east,            ORDER[1],      '
           '      LENGTHUNIT["metre",1]],        AXIS["(N)",north,            ORDER[2],            L'
           'ENGTHUNIT["metre",1]],    USAGE[        SCOPE["Engineering survey, topographic mapping."'
           '],        AREA["Between 6°W and 0°W, northern hemisphere between equator and 84°N, onsho'
           "re and offshore. Algeria. Burkina Faso. Côte' Ivoire (Ivory Coast). Faroe Islands - offs"
           'hore. France. Ghana. Gibraltar. Ireland - offshore Irish Sea. Mali. Mauritania. Morocco.'
           ' Spain. United Kingdom (UK)."],        BBOX[0,-6,84,0]],    ID["EPSG",32630]]').encode("utf-8"))
    write("filesystem", "crs.geojson",
          '{"type":"FeatureCollection","crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:E'
          'PSG::27700"}},"features":[]}')
    path = os.path.join(seeds("filesystem"), "wgs84.gpkg")
    if os.path.exists(path):
        os.remove(path)
    c = sqlite3.connect(path)
    c.execute("PRAGMA page_size = 512")
    c.execute("CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT, srs_id INTEGER PRIMARY KEY, "
              "organization TEXT, organization_coordsys_id INTEGER, definition TEXT)")
    c.execute("CREATE TABLE gpkg_geometry_columns (table_name TEXT, column_name TEXT, "
              "geometry_type_name TEXT, srs_id INTEGER, z INTEGER, m INTEGER)")
    c.execute("INSERT INTO gpkg_spatial_ref_sys VALUES ('WGS 84', 4326, 'EPSG', 4326, ?)",
              ('GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],AUTHORITY["EP'
               'SG","4326"]]',))
    c.execute("INSERT INTO gpkg_geometry_columns VALUES ('places', 'geom', 'POINT', 4326, 0, 0)")
    c.commit()
    c.execute("VACUUM")
    c.close()


# ---- elevation tiles and triangulated surfaces ---------------------------------------------

def surfaces():
    """SRTM tiles after a byte naming them (0 N51W002, 1 s05e003, 2 a name not of the form), DTED
    tiles after a name byte and a cut byte (bit 3 of the first repeats the rest to a whole tile),
    and surface text files."""
    def hgt(n, f):
        return struct.pack(">%dh" % (n * n), *[f(c, r) for r in range(n) for c in range(n)])
    write("hgt", "small.hgt", bytes([0]) + hgt(5, lambda c, r: 100 * r + c - 40))
    write("hgt", "voids.hgt", bytes([1]) + hgt(13, lambda c, r: -32768 if (c + r) % 5 == 0 or
                                                (3 < c < 9 and 3 < r < 9) else c * r))
    write("hgt", "two.hgt", bytes([0]) + hgt(2, lambda c, r: c - r))
    write("hgt", "odd_size.hgt", bytes([0]) + b"\x01\x02\x03")
    write("hgt", "bad_name.hgt", bytes([2]) + hgt(3, lambda c, r: 1))
    record = struct.pack(">8B", 0xaa, 0, 0, 0, 0, 0, 0, 0) + bytes([0x80, 0x02, 0x00, 0x05,
                                                                  0xff, 0xff, 0x7f, 0xff])
    write("dted", "pattern_51n.bin", bytes([8, 3]) + record)
    write("dted", "pattern_cut.bin", bytes([8, 7]) + record)
    write("dted", "pattern_south.bin", bytes([9, 0]) + record * 3)
    write("dted", "short.bin", bytes([0, 0]) + b"UHL1" + bytes(76))
    write("tin", "square.tin", "# coordinates in metres\nv 0.000000 0.000000 1.000000\n"
          "v 10.000000 0.000000 2.000000\nv 10.000000 10.000000 3.000000\n"
          "v 0.000000 10.000000 4.000000\nf 1 2 3\nf 1 3 4\n")
    write("tin", "overlap.tin", "v 0 0 0\nv 5 0 1\nv 0 5 2\nv 5 5 3\nf 1 2 3\nf 1 2 4\n"
          "f 2 3 4\nf 4 4 1\n")
    write("tin", "past.tin", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n")
    write("tin", "words.tin", "v 0 0 0\nf a b c\n")
    write("tin", "crlf.tin", "v 1e3 2e3 3\r\nv 1001 2000 4\r\nv 1000 2001 5\r\nf 3 2 1\r\n")


# ---- VectorMap Local tiles ------------------------------------------------------------------

def vml_tiles():
    """VectorMap Local tiles: the product's six tables with their R*Trees, and one without."""
    sys.path.insert(0, os.path.join(DATA, "gpkg"))
    import gpkg_build as gp
    square = ("Polygon", [[(0, 0), (0, 5), (5, 5), (5, 0), (0, 0)]])
    line = ("LineString", [(0, 0), (100, 100), (200, 0)])
    pt = ("Point", (250.0, 250.0))
    cols = [("featureCode", "INTEGER"), ("featureDescription", "TEXT")]

    def made(name, index):
        path = os.path.join(seeds("vml"), name)
        if os.path.exists(path):
            os.remove(path)
        db = gp.create(path)
        gp.add_table(db, "Area", "POLYGON", cols,
                     [(1, gp.blob(*square), gp.bbox(*square), 25999, "Building")], index=index)
        gp.add_table(db, "Line", "LINESTRING", cols,
                     [(1, gp.blob(*line), gp.bbox(*line), 25300, "Road edge")], index=index)
        gp.add_table(db, "RoadCLine", "LINESTRING", cols + [("roadName", "TEXT"),
                                                            ("roadNumber", "TEXT")],
                     [(1, gp.blob(*line), gp.bbox(*line), 25710, "A road", "High St", "A1")],
                     index=index)
        gp.add_table(db, "RailCLine", "LINESTRING", cols,
                     [(1, gp.blob(*line, be=True), gp.bbox(*line), 25720, "Rail")], index=index)
        gp.add_table(db, "VectorMapPoint", "POINT", cols + [("orientation", "INTEGER")],
                     [(1, gp.blob(*pt, envcode=0), gp.bbox(*pt), 25801, "Spot", 1800)],
                     index=index)
        gp.add_table(db, "Text", "POINT", cols + [("anchorPosition", "INTEGER"),
                                                  ("font", "INTEGER"), ("height", "INTEGER"),
                                                  ("orientation", "INTEGER"),
                                                  ("textString", "TEXT")],
                     [(1, gp.blob(*pt, envcode=0), gp.bbox(*pt), 25601, "Name", 4, 2, 5, 900,
                       "Hillside")], index=index)
        db.commit()
        db.execute("PRAGMA page_size = 512")
        db.execute("VACUUM")
        db.close()

    made("tile.gpkg", "rtree")
    made("no_index.gpkg", None)


def main():
    drawings()
    projects()
    styles()
    legacy()
    dbf()
    text()
    shapefile()
    archives()
    images()
    tilesets()
    gpkg_blobs()
    gpkg_files()
    gml()
    dxf()
    exchange()
    terrain()
    zoomstack()
    systems()
    vector_indexes()
    surfaces()
    vml_tiles()


main()
