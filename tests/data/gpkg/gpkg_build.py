"""Builds small GeoPackage files for the GeoPackage reader tests with nothing but sqlite3 and
struct, so that every byte of the geometry blobs is under the test's control (byte order, Z and
M variants, envelope sizes, damage)."""

import sqlite3
import struct

GPKG = 0x47504B47
BASE = {'Point': 1, 'LineString': 2, 'Polygon': 3, 'MultiPoint': 4, 'MultiLineString': 5,
        'MultiPolygon': 6}


def _points(kind, coords):
    if kind == 'Point':
        return [coords]
    if kind in ('LineString', 'MultiPoint'):
        return list(coords)
    if kind in ('Polygon', 'MultiLineString'):
        return [p for ring in coords for p in ring]
    return [p for poly in coords for ring in poly for p in ring]


def bbox(kind, coords):
    pts = _points(kind, coords)
    return (min(p[0] for p in pts), max(p[0] for p in pts), min(p[1] for p in pts),
            max(p[1] for p in pts))


def wkb(kind, coords, be=False, variant=''):
    """WKB of a geometry; variant '', 'Z', 'M', 'ZM' (ISO codes) or 'xZ', 'xM', 'xZM'
    (extended high-bit codes); extra values are 7.0 and 9.0."""
    o = '>' if be else '<'
    code = BASE[kind]
    extra = 0
    if variant:
        dims = variant.lstrip('x')
        extra = len(dims)
        if variant.startswith('x'):
            code |= (0x80000000 if 'Z' in dims else 0) | (0x40000000 if 'M' in dims else 0)
        else:
            code += {'Z': 1000, 'M': 2000, 'ZM': 3000}[dims]
    head = struct.pack(o + 'BI', 0 if be else 1, code)

    def pt(p):
        return struct.pack(o + 'dd', p[0], p[1]) + struct.pack(o + 'd', 7.0) * min(extra, 1) + \
            struct.pack(o + 'd', 9.0) * max(extra - 1, 0)

    def seq(ps):
        return struct.pack(o + 'I', len(ps)) + b''.join(pt(p) for p in ps)

    def rings(rs):
        return struct.pack(o + 'I', len(rs)) + b''.join(seq(r) for r in rs)

    if kind == 'Point':
        return head + pt(coords)
    if kind == 'LineString':
        return head + seq(coords)
    if kind == 'Polygon':
        return head + rings(coords)
    part = {'MultiPoint': 'Point', 'MultiLineString': 'LineString', 'MultiPolygon': 'Polygon'}
    return head + struct.pack(o + 'I', len(coords)) + b''.join(
        wkb(part[kind], c, be, variant) for c in coords)


def blob(kind, coords, be=False, variant='', envcode=1, srs=27700, empty=False):
    """A GeoPackage geometry blob; envcode 0 none, 1 xy, 2 xyz, 3 xym, 4 xyzm."""
    o = '>' if be else '<'
    flags = (0 if be else 1) | (envcode << 1) | (0x10 if empty else 0)
    out = b'GP' + bytes([0, flags]) + struct.pack(o + 'i', srs)
    if envcode:
        x1, x2, y1, y2 = bbox(kind, coords)
        env = [x1, x2, y1, y2] + [0.0, 0.0] * {1: 0, 2: 1, 3: 1, 4: 2}[envcode]
        out += struct.pack(o + '%dd' % len(env), *env)
    return out + wkb(kind, coords, be, variant)


def q(name):
    return '"' + name.replace('"', '""') + '"'


def create(path, appid=GPKG, metadata=False):
    db = sqlite3.connect(path)
    db.execute('PRAGMA application_id = %d' % appid)
    db.execute('CREATE TABLE gpkg_spatial_ref_sys (srs_name TEXT NOT NULL, srs_id INTEGER '
               'PRIMARY KEY, organization TEXT NOT NULL, organization_coordsys_id INTEGER NOT '
               'NULL, definition TEXT NOT NULL, description TEXT)')
    db.execute("INSERT INTO gpkg_spatial_ref_sys VALUES ('British National Grid', 27700, "
               "'EPSG', 27700, 'undefined', '')")
    db.execute('CREATE TABLE gpkg_contents (table_name TEXT NOT NULL PRIMARY KEY, data_type TEXT '
               'NOT NULL, identifier TEXT, description TEXT, last_change DATETIME, min_x DOUBLE, '
               'min_y DOUBLE, max_x DOUBLE, max_y DOUBLE, srs_id INTEGER)')
    db.execute('CREATE TABLE gpkg_geometry_columns (table_name TEXT NOT NULL, column_name TEXT '
               'NOT NULL, geometry_type_name TEXT NOT NULL, srs_id INTEGER NOT NULL, z TINYINT '
               'NOT NULL, m TINYINT NOT NULL)')
    if metadata:
        db.execute('CREATE TABLE Quorvane_metadata (key TEXT, value TEXT)')
        db.execute("INSERT INTO Quorvane_metadata VALUES ('version', '1.000')")
    return db


def add_table(db, name, gtype, cols, rows, geom='geom', index='rtree', extent='rows',
              layout='fid-first'):
    """rows: (fid, blob or None, bbox or None, values...). index 'rtree' (virtual), 'plain' or
    None; extent 'rows' (the rows' boxes), None (NULL) or a tuple; layout 'fid-first' or
    'geom-last' (attributes, then the id, then the geometry)."""
    defs = ['%s %s' % (q(c), t) for c, t in cols]
    if layout == 'fid-first':
        order = ['fid', geom] + [c for c, _ in cols]
        defs = ['fid INTEGER PRIMARY KEY', '%s %s' % (q(geom), gtype)] + defs
    else:
        order = [c for c, _ in cols] + ['fid', geom]
        defs = defs + ['fid INTEGER PRIMARY KEY', '%s %s' % (q(geom), gtype)]
    db.execute('CREATE TABLE %s (%s)' % (q(name), ', '.join(defs)))
    for r in rows:
        values = {'fid': r[0], geom: r[1]}
        values.update({c: v for (c, _), v in zip(cols, r[3:])})
        db.execute('INSERT INTO %s (%s) VALUES (%s)' % (q(name), ', '.join(q(c) for c in order),
                   ', '.join('?' * len(order))), [values[c] for c in order])
    boxes = [r[2] for r in rows if r[2] is not None]
    if extent == 'rows' and boxes:
        extent = (min(b[0] for b in boxes), min(b[2] for b in boxes), max(b[1] for b in boxes),
                  max(b[3] for b in boxes))
    elif extent == 'rows':
        extent = None
    ext = extent if extent else (None, None, None, None)
    db.execute("INSERT INTO gpkg_contents VALUES (?, 'features', ?, '', '', ?, ?, ?, ?, 27700)",
               [name, name] + list(ext))
    db.execute('INSERT INTO gpkg_geometry_columns VALUES (?, ?, ?, 27700, 0, 0)',
               [name, geom, gtype])
    rt = q('rtree_%s_%s' % (name, geom))
    if index == 'rtree':
        db.execute('CREATE VIRTUAL TABLE %s USING rtree(id, minx, maxx, miny, maxy)' % rt)
    elif index == 'plain':
        db.execute('CREATE TABLE %s (id INTEGER, minx DOUBLE, maxx DOUBLE, miny DOUBLE, '
                   'maxy DOUBLE)' % rt)
    if index:
        for r in rows:
            if r[2] is not None:
                db.execute('INSERT INTO %s VALUES (?, ?, ?, ?, ?)' % rt, [r[0]] + list(r[2]))
