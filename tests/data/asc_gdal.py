"""ASCII grids as GDAL writes and reads them, for the terrain readers' tests.

make FOLDER: writes integer and real grids, with and without NODATA, through GDAL's AAIGrid
driver (plus a CRLF copy of one).
read FILE...: for each FILE writes FILE.gdal: columns and rows, the geotransform, the NODATA
value or "none", then every value as GDAL reads it, north row first.
"""
import struct
import sys

from osgeo import gdal

gdal.UseExceptions()


def make(folder):
    mem = gdal.GetDriverByName("MEM")
    cases = [
        ("int", gdal.GDT_Int16, "h", 7, 5, None, lambda c, r: c * 7 - r * 13),
        ("int_nodata", gdal.GDT_Int32, "i", 6, 4, -9999, lambda c, r: -9999 if (c + r) % 5 == 0 else c * 1000 - r),
        ("real", gdal.GDT_Float32, "f", 5, 6, None, lambda c, r: c * 0.37 - r * 1.25 + 0.001),
        ("real_nodata", gdal.GDT_Float64, "d", 8, 3, -3.5e38, lambda c, r: -3.5e38 if c == r else (c - 4) * 12.625 + r / 3.0),
    ]
    for name, kind, code, cols, rows, nodata, value in cases:
        ds = mem.Create(name, cols, rows, 1, kind)
        ds.SetGeoTransform([500000.0, 2.5, 0, 180000.0 + rows * 2.5, 0, -2.5])
        band = ds.GetRasterBand(1)
        if nodata is not None:
            band.SetNoDataValue(nodata)
        values = [value(c, r) for r in range(rows) for c in range(cols)]
        band.WriteRaster(0, 0, cols, rows, struct.pack("<%d%s" % (len(values), code), *values))
        gdal.Translate("%s/%s.asc" % (folder, name), ds, format="AAIGrid")
    with open("%s/real_nodata.asc" % folder, "rb") as f:
        text = f.read()
    with open("%s/real_nodata_crlf.asc" % folder, "wb") as f:
        f.write(text.replace(b"\n", b"\r\n"))


def read(paths):
    for path in paths:
        ds = gdal.Open(path)
        band = ds.GetRasterBand(1)
        data = band.ReadRaster(0, 0, ds.RasterXSize, ds.RasterYSize, buf_type=gdal.GDT_Float64)
        values = struct.unpack("<%dd" % (ds.RasterXSize * ds.RasterYSize), data)
        nodata = band.GetNoDataValue()
        with open(path + ".gdal", "w") as out:
            out.write("%d %d\n" % (ds.RasterXSize, ds.RasterYSize))
            out.write(" ".join(repr(v) for v in ds.GetGeoTransform()) + "\n")
            out.write(("none" if nodata is None else repr(nodata)) + "\n")
            out.write("\n".join(repr(v) for v in values) + "\n")


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        read(sys.argv[2:])
