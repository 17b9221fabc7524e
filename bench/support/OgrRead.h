#pragma once

// The peer side of the vector readers' benchmarks: GDAL reading a file's first layer through the
// OGR C API, every vertex and the first five attributes as text, whole or through a spatial
// filter on a box.

#include "foundation/Tos.h"
#include "geometry/Ttrig.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <ogr_api.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace qv::bench {

// The program's services and geometry engine that the file readers and writers need, and GDAL's
// drivers, made once before a benchmark makes its data.
inline void startServicesAndGdal() {
    qv::os = new qv::Tos();
    if (!qv::trig)
        qv::trig = new qv::Ttrig();
    GDALAllRegister();
}

// Every feature's vertices (points, or the rings of polygons) and its first five fields as text.
// With `kept`, each feature is kept there instead of freed at once.
inline std::size_t readFeatures(OGRLayerH layer, std::vector<OGRFeatureH>* kept = nullptr) {
    std::size_t total = 0;
    OGRFeatureH feature = nullptr;
    while ((feature = OGR_L_GetNextFeature(layer)) != nullptr) {
        OGRGeometryH geom = OGR_F_GetGeometryRef(feature);
        if (geom) {
            const int rings = OGR_G_GetGeometryCount(geom);
            if (rings == 0) {
                total += static_cast<std::size_t>(OGR_G_GetX(geom, 0) != 0);
            } else {
                for (int r = 0; r < rings; ++r) {
                    OGRGeometryH ring = OGR_G_GetGeometryRef(geom, r);
                    for (int k = 0; k < OGR_G_GetPointCount(ring); ++k)
                        total += static_cast<std::size_t>(OGR_G_GetX(ring, k) != 0);
                }
            }
        }
        for (int f = 0; f < 5; ++f)
            total += std::strlen(OGR_F_GetFieldAsString(feature, f));
        if (kept)
            kept->push_back(feature);
        else
            OGR_F_Destroy(feature);
    }
    return total;
}

inline GDALDatasetH openOgr(const std::string& file) {
    return GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
}

// Opens the file and reads its first layer whole, each run. With keepAll every feature is kept
// until the layer is read and then freed, within the run: the like-for-like measure against a
// reader that makes each feature an object of a collection held in memory (OGR alone frees each
// feature as soon as it is read, so its memory is used again at once).
inline void ogrReadWhole(benchmark::State& state, const std::string& file, bool keepAll = false) {
    std::vector<OGRFeatureH> kept;
    for (auto _ : state) {
        GDALDatasetH ds = openOgr(file);
        if (!ds) {
            state.SkipWithError("GDAL cannot open the file");
            return;
        }
        benchmark::DoNotOptimize(
            readFeatures(GDALDatasetGetLayer(ds, 0), keepAll ? &kept : nullptr));
        for (OGRFeatureH feature : kept)
            OGR_F_Destroy(feature);
        kept.clear();
        kept.shrink_to_fit();
        GDALClose(ds);
    }
}

// Reads the first layer whole and keeps every feature (and the file open): the number of
// features, 0 when GDAL cannot open the file. For a process that ends after it.
inline std::size_t ogrKeepAll(const std::string& file) {
    GDALDatasetH ds = openOgr(file);
    if (!ds)
        return 0;
    std::vector<OGRFeatureH> kept;
    (void)readFeatures(GDALDatasetGetLayer(ds, 0), &kept);
    return kept.size();
}

// Reads the features of the first layer that meet the box (x1, y1, x2, y2), each run, the file
// opened once.
inline void ogrReadBox(benchmark::State& state, const std::string& file, const double* box) {
    GDALDatasetH ds = openOgr(file);
    if (!ds) {
        state.SkipWithError("GDAL cannot open the file");
        return;
    }
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    for (auto _ : state) {
        OGR_L_SetSpatialFilterRect(layer, box[0], box[1], box[2], box[3]);
        OGR_L_ResetReading(layer);
        benchmark::DoNotOptimize(readFeatures(layer));
    }
    GDALClose(ds);
}

} // namespace qv::bench
