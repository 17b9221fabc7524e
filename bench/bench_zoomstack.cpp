// Zoomstack: loading the objects of one view from a Zoomstack-shaped GeoPackage, ours (the rtree
// query of each layer and a row fetch per object, over two connections) against GDAL's
// GeoPackage driver reading the same layers with a spatial filter on the same box through the
// OGR C API, every vertex and the first fields of each feature. The file holds land, water and
// names and --zoomstack_roads=N road lines (100 000 by default) spread over the three road
// tables; the box covers a quarter of the extent. After the runs a table gives each method's
// time and the peer's time over ours.

#include "foundation/r_base.h"
#include "objects/TgobArray.h"
#include "support/BenchSupport.h"
#include "support/OgrRead.h"
#include "ukdata/TzoomStack.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <ogr_api.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace bench = qv::bench;

int32_t roadCount = 100000;
std::string folder;
// A quarter of the 100 km square, in its middle.
constexpr double kBox[4] = {425000, 225000, 475000, 275000};
const char* const kLayers[] = {"land",           "foreshore",  "woodland",       "greenspace",
                               "surfacewater",   "waterlines", "roads_local",    "roads_regional",
                               "roads_national", "names",      "local_buildings"};

std::string file() {
    return folder + "zoomstack.gpkg";
}

// One layer of the file, written through OGR with the product's "id" and "geom" columns.
class Layer {
public:
    Layer(GDALDatasetH ds, const char* name, OGRwkbGeometryType type) {
        const char* options[] = {"FID=id", "GEOMETRY_NAME=geom", nullptr};
        layer_ = GDALDatasetCreateLayer(ds, name, nullptr, type, const_cast<char**>(options));
        for (const char* field : {"type", "name"}) {
            OGRFieldDefnH f = OGR_Fld_Create(field, OFTString);
            OGR_L_CreateField(layer_, f, TRUE);
            OGR_Fld_Destroy(f);
        }
    }
    bool add(const char* type, const std::string& name, OGRGeometryH geometry) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer_));
        OGR_F_SetFieldString(f, 0, type);
        OGR_F_SetFieldString(f, 1, name.c_str());
        OGR_F_SetGeometryDirectly(f, geometry);
        const bool made = OGR_L_CreateFeature(layer_, f) == OGRERR_NONE;
        OGR_F_Destroy(f);
        return made;
    }
    [[nodiscard]] bool ok() const { return layer_ != nullptr; }

private:
    OGRLayerH layer_ = nullptr;
};

OGRGeometryH square(double x, double y, double size) {
    OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
    for (const auto& [dx, dy] :
         {std::pair{0.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}, {0.0, 0.0}})
        OGR_G_AddPoint_2D(ring, x + dx * size, y + dy * size);
    OGRGeometryH polygon = OGR_G_CreateGeometry(wkbPolygon);
    OGR_G_AddGeometryDirectly(polygon, ring);
    OGRGeometryH multi = OGR_G_CreateGeometry(wkbMultiPolygon);
    OGR_G_AddGeometryDirectly(multi, polygon);
    return multi;
}

// Road lines of 6 vertices over the 100 km square from (400000, 200000), a third in each road
// table; land, water, woods and buildings on a 5 km grid, names on a 2 km grid.
bool makeFile() {
    GDALDatasetH ds =
        GDALCreate(GDALGetDriverByName("GPKG"), file().c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!ds)
        return false;
    GDALDatasetStartTransaction(ds, TRUE);
    bool ok = true;
    {
        std::vector<std::unique_ptr<Layer>> areas;
        for (const char* name :
             {"land", "foreshore", "woodland", "greenspace", "surfacewater", "local_buildings"})
            areas.push_back(std::make_unique<Layer>(ds, name, wkbMultiPolygon));
        for (int32_t i = 0; i < 400; ++i) {
            const double x = 400000 + (i % 20) * 5000.0;
            const double y = 200000 + (i / 20) * 5000.0;
            for (std::size_t a = 0; a < areas.size(); ++a)
                ok = ok &&
                     areas[a]->add("Local", "", square(x + static_cast<double>(a) * 700.0, y, 600));
        }
        Layer water(ds, "waterlines", wkbMultiLineString);
        Layer names(ds, "names", wkbPoint);
        for (int32_t i = 0; i < 2500; ++i) {
            OGRGeometryH p = OGR_G_CreateGeometry(wkbPoint);
            OGR_G_SetPoint_2D(p, 0, 400000 + (i % 50) * 2000.0, 200000 + (i / 50) * 2000.0);
            ok = ok && names.add("Village", "Place " + std::to_string(i), p);
        }
        Layer local(ds, "roads_local", wkbLineString);
        Layer regional(ds, "roads_regional", wkbLineString);
        Layer national(ds, "roads_national", wkbLineString);
        Layer* roads[] = {&local, &regional, &national};
        bench::XorShift random;
        auto unit = [&random] { return static_cast<double>(random() % 1000000) / 1e6; };
        for (int32_t i = 0; i < roadCount; ++i) {
            OGRGeometryH line = OGR_G_CreateGeometry(wkbLineString);
            double x = 400000 + unit() * 99000;
            double y = 200000 + unit() * 99000;
            for (int k = 0; k < 6; ++k) {
                OGR_G_AddPoint_2D(line, x, y);
                x += unit() * 200 - 100;
                y += unit() * 200 - 100;
            }
            ok = ok &&
                 roads[i % 3]->add(i % 2 ? "Local" : "B Road", "Road " + std::to_string(i), line);
        }
        ok = ok && water.ok() && local.ok();
    }
    GDALDatasetCommitTransaction(ds);
    GDALClose(ds);
    return ok;
}

void BM_viewOurs(benchmark::State& state) {
    qv::r_osDraw::TzoomStack z(file());
    qv::TgobArray g;
    for (auto _ : state) {
        z.MakeExtract(nullptr, g, kBox[0], kBox[1], kBox[2], kBox[3]);
        benchmark::DoNotOptimize(g.getcount());
    }
}

void BM_viewOgr(benchmark::State& state) {
    GDALDatasetH ds = bench::openOgr(file());
    if (!ds) {
        state.SkipWithError("GDAL cannot open the file");
        return;
    }
    for (auto _ : state) {
        std::size_t total = 0;
        for (const char* name : kLayers) {
            OGRLayerH layer = GDALDatasetGetLayerByName(ds, name);
            if (!layer)
                continue;
            OGR_L_SetSpatialFilterRect(layer, kBox[0], kBox[1], kBox[2], kBox[3]);
            OGR_L_ResetReading(layer);
            total += bench::readFeatures(layer);
        }
        benchmark::DoNotOptimize(total);
    }
    GDALClose(ds);
}

void printTable(const bench::Times& ms) {
    bench::printPeerTable("one view of " + std::to_string(roadCount) + " road lines", ms.byName(),
                          "ms", "view/ours");
}

} // namespace

int main(int argc, char** argv) {
    roadCount = bench::takeCount(argc, argv, "--zoomstack_roads=", roadCount);
    benchmark::RegisterBenchmark("view/ours", BM_viewOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("view/ogr", BM_viewOgr)->Unit(benchmark::kMillisecond);
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_zoomstack",
                              .setUp =
                                  [](const std::string& f) {
                                      bench::startServicesAndGdal();
                                      folder = f;
                                      return bench::wrote(makeFile(), file());
                                  },
                              .tearDown = [] { qv::r_base::finalization(); },
                              .table = printTable});
}
