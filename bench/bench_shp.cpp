// Shapefiles: reading whole sets and writing them, ours against GDAL's shapefile driver (through
// the OGR C API) and shapelib, on 1 000 000 points and 100 000 polygons of 20 vertices with five
// attributes each; and area reading of a 1 % box, ours (box index, records meeting the box
// decoded) against OGR with a spatial filter. Every method reads every vertex and every attribute
// as text, or writes them from the same collection. "ogr_kept" reads as OGR does but keeps every
// feature until the layer is read, as our reader keeps every object in its collection (OGR alone
// frees each feature at once and reuses its memory). After the runs a table gives each method's
// time and the peer's time over ours.
//
// The "_gdal" cases read the same objects from shapefiles GDAL wrote with its defaults, whole and
// (polygons) by the same box, as a person with a file from another program would; after the
// table, the peak resident bytes each whole read of those files adds per object, ours beside OGR
// keeping every feature.
//
// --shp_points=N and --shp_polygons=N set the numbers of objects.

#include "formats/TReadShp.h"
#include "formats/TwriteSHP.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/Tcolumns.h"
#include "support/BenchSupport.h"
#include "support/OgrRead.h"
#include "support/PeakMemory.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <ogr_api.h>
#include <shapefil.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace bench = qv::bench;

int32_t pointCount = 1000000;
int32_t polygonCount = 100000;
std::string folder;
std::unique_ptr<qv::TgobArray> points, polygons;

// The five attributes: two texts, an integer, a real and a short code.
struct Tfield {
    const char* name;
    const char* letter;
    int32_t width, decimals, type;
};
constexpr Tfield kFields[5] = {{"NAME", "C", 20, 0, 1},
                               {"CODE", "N", 10, 0, 3},
                               {"VALUE", "N", 16, 3, 6},
                               {"KIND", "C", 10, 0, 1},
                               {"LEVEL", "N", 6, 0, 3}};

// Objects spread over a square 100 km across, with their attributes.
std::unique_ptr<qv::TgobArray> makeCollection(int32_t count, bool polygon) {
    auto g = std::make_unique<qv::TgobArray>();
    for (const Tfield& f : kFields)
        g->addColumn(f.name, "", f.type);
    bench::XorShift next;
    const int32_t side = static_cast<int32_t>(std::ceil(std::sqrt(count)));
    const double cell = 100000.0 / side;
    for (int32_t i = 0; i < count; ++i) {
        const double x = (i % side) * cell + 400000;
        const double y = (i / side) * cell + 200000;
        qv::Tgob* gob = nullptr;
        if (polygon) {
            qv::Txyvalues ring;
            for (int32_t k = 0; k < 19; ++k) {
                const double a = -2 * M_PI * k / 19; // clockwise
                ring.push_back(
                    {x + cell * (0.5 + 0.4 * std::cos(a)), y + cell * (0.5 + 0.4 * std::sin(a))});
            }
            ring.push_back(ring.front());
            gob = g->add(qv::obPolygon, qv::TpolyXyValues{ring});
        } else {
            gob = g->addPoint(x + cell / 2, y + cell / 2);
        }
        gob->setRawValue(0, "Road " + std::to_string(next() % 100000));
        gob->setRawValue(1, std::to_string(static_cast<int64_t>(next() % 2000000) - 1000000));
        gob->setRawValue(2, std::to_string(static_cast<double>(next() % 100000000) / 1000.0));
        gob->setRawValue(3, "K" + std::to_string(next() % 100));
        gob->setRawValue(4, std::to_string(next() % 1000));
    }
    g->updateBounds();
    return g;
}

qv::TgobArray& collectionOf(const std::string& kind) {
    return kind == "points" ? *points : *polygons;
}
// "points", "polygons", or either with "_gdal" for the file GDAL wrote.
std::string fileOf(const std::string& kind) {
    return folder + "/" + kind + ".shp";
}

// --- Reading.

void BM_readOurs(benchmark::State& state, const std::string& kind) {
    for (auto _ : state) {
        qv::TgobArray g;
        qv::TReadShp reader;
        if (!reader.Read(g, fileOf(kind))) {
            state.SkipWithError(reader.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(g.getcount());
    }
}

void BM_readOgr(benchmark::State& state, const std::string& kind) {
    bench::ogrReadWhole(state, fileOf(kind));
}

void BM_readOgrKept(benchmark::State& state, const std::string& kind) {
    bench::ogrReadWhole(state, fileOf(kind), true);
}

// Shapelib frees each record as soon as it is read unless `keepAll`; a layer keeps every object,
// so the kept form holds each shape and its five texts until the set is read, and frees them in
// the run as ours does.
void readShapelib(benchmark::State& state, const std::string& kind, bool keepAll) {
    std::vector<SHPObject*> shapes;
    std::vector<std::string> texts;
    for (auto _ : state) {
        SHPHandle shp = SHPOpen(fileOf(kind).c_str(), "rb");
        DBFHandle dbf = DBFOpen((folder + "/" + kind + ".dbf").c_str(), "rb");
        if (!shp || !dbf) {
            state.SkipWithError("shapelib cannot open the set");
            return;
        }
        int records = 0;
        SHPGetInfo(shp, &records, nullptr, nullptr, nullptr);
        std::size_t total = 0;
        for (int r = 0; r < records; ++r) {
            SHPObject* o = SHPReadObject(shp, r);
            if (o) {
                for (int k = 0; k < o->nVertices; ++k)
                    total += static_cast<std::size_t>(o->padfX[k] != 0);
                if (keepAll)
                    shapes.push_back(o);
                else
                    SHPDestroyObject(o);
            }
            for (int f = 0; f < 5; ++f) {
                const char* text = DBFReadStringAttribute(dbf, r, f);
                total += std::strlen(text);
                if (keepAll)
                    texts.emplace_back(text);
            }
        }
        SHPClose(shp);
        DBFClose(dbf);
        for (SHPObject* o : shapes)
            SHPDestroyObject(o);
        shapes.clear();
        shapes.shrink_to_fit();
        texts.clear();
        texts.shrink_to_fit();
        benchmark::DoNotOptimize(total);
    }
}

void BM_readShapelib(benchmark::State& state, const std::string& kind) {
    readShapelib(state, kind, false);
}

void BM_readShapelibKept(benchmark::State& state, const std::string& kind) {
    readShapelib(state, kind, true);
}

// --- Writing.

void BM_writeOurs(benchmark::State& state, const std::string& kind) {
    for (auto _ : state) {
        qv::TwriteSHP w;
        w.withDefaultColumns = false;
        if (!w.Write(collectionOf(kind), folder + "/ours_" + kind + ".shp")) {
            state.SkipWithError(w.ferr.c_str());
            return;
        }
    }
}

// The collection of the kind written through GDAL's shapefile driver; false when it cannot be.
bool writeWithOgr(const std::string& kind, const std::string& name) {
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    const bool polygon = kind == "polygons";
    GDALDeleteDataset(driver, name.c_str());
    GDALDatasetH ds = GDALCreate(driver, name.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!ds)
        return false;
    OGRLayerH layer =
        GDALDatasetCreateLayer(ds, kind.c_str(), nullptr, polygon ? wkbPolygon : wkbPoint, nullptr);
    for (const Tfield& f : kFields) {
        OGRFieldDefnH def = OGR_Fld_Create(f.name, f.letter[0] == 'C' ? OFTString
                                                   : f.decimals > 0   ? OFTReal
                                                                      : OFTInteger);
        OGR_Fld_SetWidth(def, f.width);
        OGR_Fld_SetPrecision(def, f.decimals);
        OGR_L_CreateField(layer, def, 1);
        OGR_Fld_Destroy(def);
    }
    qv::TgobArray& g = collectionOf(kind);
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    for (int32_t i = 0; i < g.getcount(); ++i) {
        qv::Tgob* gob = g.slot(i);
        OGRFeatureH feature = OGR_F_Create(defn);
        for (int f = 0; f < 5; ++f)
            OGR_F_SetFieldString(feature, f, gob->rawValue(f).c_str());
        OGRGeometryH geom = nullptr;
        if (polygon) {
            geom = OGR_G_CreateGeometry(wkbPolygon);
            OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
            for (const qv::xyrec& p : gob->xy[0])
                OGR_G_AddPoint_2D(ring, p.x, p.y);
            OGR_G_AddGeometryDirectly(geom, ring);
        } else {
            geom = OGR_G_CreateGeometry(wkbPoint);
            OGR_G_SetPoint_2D(geom, 0, gob->xy[0][0].x, gob->xy[0][0].y);
        }
        OGR_F_SetGeometryDirectly(feature, geom);
        const OGRErr created = OGR_L_CreateFeature(layer, feature);
        OGR_F_Destroy(feature);
        if (created != OGRERR_NONE) {
            GDALClose(ds);
            return false;
        }
    }
    GDALClose(ds);
    return true;
}

void BM_writeOgr(benchmark::State& state, const std::string& kind) {
    for (auto _ : state)
        if (!writeWithOgr(kind, folder + "/ogr_" + kind + ".shp")) {
            state.SkipWithError("GDAL cannot write a feature");
            return;
        }
}

void BM_writeShapelib(benchmark::State& state, const std::string& kind) {
    const bool polygon = kind == "polygons";
    for (auto _ : state) {
        const std::string stem = folder + "/lib_" + kind;
        SHPHandle shp = SHPCreate(stem.c_str(), polygon ? SHPT_POLYGON : SHPT_POINT);
        DBFHandle dbf = DBFCreate((stem + ".dbf").c_str());
        for (const Tfield& f : kFields)
            DBFAddField(dbf, f.name,
                        f.letter[0] == 'C' ? FTString
                        : f.decimals > 0   ? FTDouble
                                           : FTInteger,
                        f.width, f.decimals);
        qv::TgobArray& g = collectionOf(kind);
        std::vector<double> xs, ys;
        for (int32_t i = 0; i < g.getcount(); ++i) {
            qv::Tgob* gob = g.slot(i);
            xs.clear();
            ys.clear();
            for (const qv::xyrec& p : gob->xy[0]) {
                xs.push_back(p.x);
                ys.push_back(p.y);
                if (!polygon)
                    break;
            }
            SHPObject* o =
                SHPCreateSimpleObject(polygon ? SHPT_POLYGON : SHPT_POINT,
                                      static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr);
            SHPWriteObject(shp, -1, o);
            SHPDestroyObject(o);
            for (int f = 0; f < 5; ++f)
                DBFWriteStringAttribute(dbf, i, f, gob->rawValue(f).c_str());
        }
        SHPClose(shp);
        DBFClose(dbf);
    }
}

// --- Area reading: the same 1 % box (a tenth of the extent each way) near the middle.

constexpr double kBox[4] = {445000, 245000, 455000, 255000};

// `kind` is "polygons" or "polygons_gdal"; the box index is made when the set is opened.
void BM_refreshOurs(benchmark::State& state, const std::string& kind) {
    qv::TgobArray g;
    qv::TReadShp reader;
    reader.indexFile = folder + "/" + kind + ".index";
    if (!reader.Open(g, fileOf(kind))) {
        state.SkipWithError("cannot open the set");
        return;
    }
    for (auto _ : state) {
        (void)reader.Refresh(kBox[0], kBox[1], kBox[2], kBox[3]);
        benchmark::DoNotOptimize(g.getcount());
    }
}

void BM_refreshOgr(benchmark::State& state, const std::string& kind) {
    bench::ogrReadBox(state, fileOf(kind), kBox);
}

void registerAll() {
    for (const std::string kind : {"points", "polygons"}) {
        benchmark::RegisterBenchmark(("read_" + kind + "/ours").c_str(), BM_readOurs, kind)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("read_" + kind + "/ogr").c_str(), BM_readOgr, kind)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("read_" + kind + "/shapelib").c_str(), BM_readShapelib, kind)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("read_" + kind + "/ogr_kept").c_str(), BM_readOgrKept, kind)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("read_" + kind + "/shapelib_kept").c_str(),
                                     BM_readShapelibKept, kind)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("write_" + kind + "/ours").c_str(), BM_writeOurs, kind)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("write_" + kind + "/ogr").c_str(), BM_writeOgr, kind)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("write_" + kind + "/shapelib").c_str(), BM_writeShapelib,
                                     kind)
            ->Unit(benchmark::kMillisecond);
        const std::string gdal = kind + "_gdal";
        benchmark::RegisterBenchmark(("read_" + gdal + "/ours").c_str(), BM_readOurs, gdal)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("read_" + gdal + "/ogr").c_str(), BM_readOgr, gdal)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("read_" + gdal + "/ogr_kept").c_str(), BM_readOgrKept, gdal)
            ->Unit(benchmark::kMillisecond);
    }
    for (const std::string which : {"", "_gdal"}) {
        const std::string kind = "polygons" + which;
        benchmark::RegisterBenchmark(("refresh_1pc" + which + "/ours").c_str(), BM_refreshOurs,
                                     kind)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("refresh_1pc" + which + "/ogr").c_str(), BM_refreshOgr, kind)
            ->Unit(benchmark::kMillisecond);
    }
}

// Milliseconds per run for each method, and the peer's time over ours in the same case.
void printTable(const bench::Times& ms) {
    bench::printPeerTable(std::to_string(pointCount) + " points, " + std::to_string(polygonCount) +
                              " polygons of 20 vertices",
                          ms.byName(), "ms", [](const std::string& name) {
                              return name.substr(0, name.find('/')) + "/ours";
                          });
    for (const std::string kind : {"points", "polygons"})
        bench::printBytesPerObject("GDAL's shapefile of " + kind + " read whole",
                                   fileOf(kind + "_gdal"), {"ours", "ogr_kept"});
}

// The whole readings whose memory is measured, each in a program of its own.
const bench::PeakReaders peakReaders = {{"ours",
                                         [](const std::string& file) {
                                             qv::TgobArray g;
                                             qv::TReadShp reader;
                                             return reader.Read(g, file)
                                                        ? static_cast<std::size_t>(g.getcount())
                                                        : std::size_t{0};
                                         }},
                                        {"ogr_kept", bench::ogrKeepAll}};

} // namespace

int main(int argc, char** argv) {
    if (const auto status = bench::peakChild(argc, argv, peakReaders, bench::startServicesAndGdal))
        return *status;
    pointCount = bench::takeCount(argc, argv, "--shp_points=", pointCount);
    polygonCount = bench::takeCount(argc, argv, "--shp_polygons=", polygonCount);
    registerAll();
    return bench::runProgram(
        argc, argv,
        {.folder = "qv_bench_shp",
         .setUp =
             [](const std::string& f) {
                 bench::startServicesAndGdal();
                 folder = f;
                 points = makeCollection(pointCount, false);
                 polygons = makeCollection(polygonCount, true);
                 for (const std::string kind : {"points", "polygons"}) {
                     qv::TwriteSHP w;
                     w.withDefaultColumns = false;
                     if (!bench::wrote(w.Write(collectionOf(kind), fileOf(kind)), fileOf(kind)))
                         return false;
                     const std::string gdal = fileOf(kind + "_gdal");
                     if (!bench::wrote(writeWithOgr(kind, gdal), gdal))
                         return false;
                 }
                 return true;
             },
         .tearDown =
             [] {
                 points.reset();
                 polygons.reset();
                 qv::r_base::finalization();
             },
         .table = printTable});
}
