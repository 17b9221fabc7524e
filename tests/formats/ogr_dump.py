# Lists what GDAL reads from a vector file, one JSON line per feature: the layer, the geometry
# as WKT with 9 decimals, and the fields asked for. Usage: ogr_dump.py FILE [DRIVER] [FIELD...]
import json
import sys

from osgeo import gdal, ogr

gdal.UseExceptions()
path = sys.argv[1]
driver = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
fields = sys.argv[3:]
ds = gdal.OpenEx(path, gdal.OF_VECTOR, allowed_drivers=[driver] if driver else None)
for i in range(ds.GetLayerCount()):
    layer = ds.GetLayer(i)
    # GPX's point layers of routes and tracks repeat the vertices of the lines.
    if layer.GetName() in ("route_points", "track_points"):
        continue
    for f in layer:
        g = f.GetGeometryRef()
        row = {"layer": layer.GetName(),
               "wkt": g.ExportToIsoWkt() if g is not None else ""}
        for name in fields:
            k = f.GetFieldIndex(name)
            row[name] = f.GetFieldAsString(k) if k >= 0 and f.IsFieldSet(k) else None
        print(json.dumps(row))
