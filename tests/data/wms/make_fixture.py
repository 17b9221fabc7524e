# Makes the WMS test fixture in a folder: a GeoTIFF in the British grid (left half red, right
# half blue, a green square), a shapefile of one parcel, a mapfile serving both over WMS 1.1.1
# and 1.3.0, and MapServer's configuration file that lets the mapfile be named in requests.
import sys
from osgeo import gdal, ogr, osr

folder = sys.argv[1]
srs = osr.SpatialReference()
srs.ImportFromEPSG(27700)

width, height = 200, 100
ds = gdal.GetDriverByName("GTiff").Create(folder + "/relief.tif", width, height, 3, gdal.GDT_Byte)
ds.SetGeoTransform((500000, 10, 0, 201000, 0, -10))
ds.SetProjection(srs.ExportToWkt())
colours = {"red": (220, 40, 30), "blue": (30, 40, 220), "green": (20, 200, 20)}
for band in range(3):
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            c = colours["red"] if x < width // 2 else colours["blue"]
            if 50 <= x < 70 and 30 <= y < 50:
                c = colours["green"]
            rows.append(c[band])
    ds.GetRasterBand(band + 1).WriteRaster(0, 0, width, height, bytes(rows))
ds = None

shp = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(folder + "/parcels.shp")
layer = shp.CreateLayer("parcels", srs, ogr.wkbPolygon)
layer.CreateField(ogr.FieldDefn("label", ogr.OFTString))
feature = ogr.Feature(layer.GetLayerDefn())
feature.SetField("label", "Home Farm")
feature.SetGeometry(ogr.CreateGeometryFromWkt(
    "POLYGON((501200 200200,501600 200200,501600 200600,501200 200600,501200 200200))"))
layer.CreateFeature(feature)
shp = None

with open(folder + "/fixture.map", "w") as f:
    f.write("""MAP
  NAME "fixture"
  EXTENT 500000 200000 502000 201000
  SIZE 400 200
  UNITS METERS
  PROJECTION "init=epsg:27700" END
  IMAGECOLOR 255 255 255
  OUTPUTFORMAT
    NAME "jpeg"
    DRIVER AGG/JPEG
    MIMETYPE "image/jpeg"
    IMAGEMODE RGB
    EXTENSION "jpg"
    FORMATOPTION "QUALITY=95"
  END
  WEB
    METADATA
      "wms_title" "Fixture server"
      "wms_abstract" "Relief and parcels"
      "wms_srs" "EPSG:27700 EPSG:4326"
      "wms_enable_request" "*"
      "wms_feature_info_mime_type" "text/xml"
    END
  END
  LAYER
    NAME "relief"
    TYPE RASTER
    STATUS ON
    DATA "relief.tif"
    PROJECTION "init=epsg:27700" END
    METADATA
      "wms_title" "Relief & hills"
    END
  END
  LAYER
    NAME "parcels"
    TYPE POLYGON
    STATUS ON
    DATA "parcels"
    MINSCALEDENOM 1000
    MAXSCALEDENOM 50000
    TEMPLATE "parcels_info.xml"
    PROJECTION "init=epsg:27700" END
    METADATA
      "wms_title" "Parcels"
      "wms_abstract" "Farm parcels"
      "wms_include_items" "all"
      "gml_include_items" "all"
    END
    CLASS
      STYLE
        COLOR 250 250 0
      END
    END
  END
END
""")

# The feature information of a parcel, as XML.
with open(folder + "/parcels_info.xml", "w") as f:
    f.write('<!-- MapServer Template -->\n<feature><label>[label]</label></feature>\n')

with open(folder + "/mapserver.conf", "w") as f:
    f.write("""CONFIG
  ENV
    MS_MAP_PATTERN "."
  END
END
""")
