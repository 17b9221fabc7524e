#pragma once

// A GeoPackage of one layer written feature by feature in one transaction, for the benchmarks
// whose peer reads the same objects back through OGR.

#include "foundation/r_types.h"

#include <gdal.h>
#include <ogr_api.h>

#include <string>
#include <vector>

namespace qv::bench {

class GpkgWriter {
public:
    struct Field {
        const char* name;
        OGRFieldType type;
    };

    // Creates the file and its layer with the fields; ok() says whether that worked.
    GpkgWriter(const std::string& file, const char* layerName, OGRwkbGeometryType geometry,
               const std::vector<Field>& fields) {
        ds_ = GDALCreate(GDALGetDriverByName("GPKG"), file.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
        if (!ds_)
            return;
        layer_ = GDALDatasetCreateLayer(ds_, layerName, nullptr, geometry, nullptr);
        for (const Field& field : fields) {
            OGRFieldDefnH f = OGR_Fld_Create(field.name, field.type);
            OGR_L_CreateField(layer_, f, TRUE);
            OGR_Fld_Destroy(f);
        }
        GDALDatasetStartTransaction(ds_, TRUE);
    }
    ~GpkgWriter() { close(); }
    GpkgWriter(const GpkgWriter&) = delete;
    GpkgWriter& operator=(const GpkgWriter&) = delete;

    [[nodiscard]] bool ok() const { return layer_ != nullptr; }

    // One feature: the values as text, in field order, and the vertices as the outer ring of a
    // polygon or as a line.
    bool add(const std::vector<std::string>& values, const Txyvalues& vertices, bool polygon) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer_));
        for (std::size_t c = 0; c < values.size(); ++c)
            OGR_F_SetFieldString(f, static_cast<int>(c), values[c].c_str());
        OGRGeometryH line = OGR_G_CreateGeometry(polygon ? wkbLinearRing : wkbLineString);
        for (const xyrec& v : vertices)
            OGR_G_AddPoint_2D(line, v.x, v.y);
        OGRGeometryH geometry = line;
        if (polygon) {
            geometry = OGR_G_CreateGeometry(wkbPolygon);
            OGR_G_AddGeometryDirectly(geometry, line);
        }
        OGR_F_SetGeometryDirectly(f, geometry);
        const bool created = OGR_L_CreateFeature(layer_, f) == OGRERR_NONE;
        OGR_F_Destroy(f);
        return created;
    }

    // Commits the features and closes the file.
    void close() {
        if (!ds_)
            return;
        GDALDatasetCommitTransaction(ds_);
        GDALClose(ds_);
        ds_ = nullptr;
        layer_ = nullptr;
    }

private:
    GDALDatasetH ds_ = nullptr;
    OGRLayerH layer_ = nullptr;
};

} // namespace qv::bench
