// Loading and saving a project's layer sections: our layer list reading each "Map-layer N"
// section through Tlayer.LoadFromIni and writing it back through Tlayer.savetoIni, against
// GLib's GKeyFile reading the same keys of the same file and writing them into a new key file.
// The file holds 500 layer sections of drawing layers, each with a name, a scale range, the
// file type, the folder, three file lines (files that are not there, so no drawing is read and
// both sides do only settings work), a style option, a label and a mask setting.
//
//   layers/load       TQVini reads the file, Tlayers.add(section, ini, 5) for every section
//   layers/save       savetoIni of every layer into a new settings object, then its text
//   gkeyfile/load     g_key_file_load_from_file, then every key of every group as a string
//   gkeyfile/checked  the same, and then each file a layer names asked for as a regular file
//   gkeyfile/save     the same keys set into a new key file, then g_key_file_to_data
//
// After the runs a table gives our time and GKeyFile's for the same work, and GKeyFile's over
// ours.

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/sys/FolderListing.h"
#include "project/Tlayer.h"
#include "project/Tlayers.h"
#include "project/r_layers.h"
#include "support/BenchSupport.h"
#include "support/GKeyFilePeer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace bench = qv::bench;

constexpr int kLayers = 500;
std::string benchFile;

void makeFile(const std::string& file, const std::string& folder) {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < kLayers; ++i) {
        out << "[Map-layer " << i << "]\r\n"
            << "name=Layer " << i << "\r\n"
            << "drop in=500\r\ndrop out=250000\r\n"
            << "file type=dra\r\ndirectory=" << folder << "/\r\nfiles=3\r\n"
            << "file 1=roads " << i << ".dra\r\nfile 2=rivers " << i << ".dra\r\nfile 3=woods " << i
            << ".dra\r\n"
            << "style option=4\r\nlabels=default caption,1\r\n"
            << "hitable=yes\r\nopacity=80\r\n\r\n";
    }
}

void BM_LayersLoad(benchmark::State& state) {
    for (auto _ : state) {
        qv::TQVini ini(benchFile, true);
        qv::Tlayers layers;
        // As a project loads its layers: each folder of their files listed once.
        const qv::plat::TfolderListingScope listings;
        for (int i = 0; i < kLayers; ++i)
            (void)layers.add("Map-layer " + std::to_string(i), ini, 5);
        benchmark::DoNotOptimize(layers.getcount());
    }
}

void BM_LayersSave(benchmark::State& state) {
    qv::TQVini ini(benchFile, true);
    qv::Tlayers layers;
    for (int i = 0; i < kLayers; ++i)
        (void)layers.add("Map-layer " + std::to_string(i), ini, 5);
    for (auto _ : state) {
        auto out = qv::TQVini::createEmpty();
        for (int i = 0; i < kLayers; ++i)
            layers.getLayer(i)->savetoIni("Map-layer " + std::to_string(i), *out);
        benchmark::DoNotOptimize(out->asText());
    }
}

void BM_GKeyFileLoad(benchmark::State& state) {
    for (auto _ : state) {
        bench::TkeyedGroups k = bench::loadGKeyFile(benchFile);
        benchmark::DoNotOptimize(k.size());
    }
}

void BM_GKeyFileLoadChecked(benchmark::State& state) {
    for (auto _ : state) {
        bench::TkeyedGroups k = bench::loadGKeyFile(benchFile);
        benchmark::DoNotOptimize(bench::checkLayerFiles(k));
    }
}

void BM_GKeyFileSave(benchmark::State& state) {
    const bench::TkeyedGroups k = bench::loadGKeyFile(benchFile);
    for (auto _ : state) {
        GKeyFile* kf = bench::keyFileOf(k);
        gsize len = 0;
        gchar* data = g_key_file_to_data(kf, &len, nullptr);
        benchmark::DoNotOptimize(len);
        g_free(data);
        g_key_file_free(kf);
    }
}

BENCHMARK(BM_LayersLoad)->Name("layers/load")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayersSave)->Name("layers/save")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GKeyFileLoad)->Name("gkeyfile/load")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GKeyFileLoadChecked)->Name("gkeyfile/checked")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GKeyFileSave)->Name("gkeyfile/save")->Unit(benchmark::kMillisecond);

// Our time and GKeyFile's for the same work.
void printTable(const bench::Times& ms) {
    std::vector<bench::Tpair> pairs;
    for (const std::string what : {"load", "save"})
        pairs.push_back({what, ms["layers/" + what], ms["gkeyfile/" + what]});
    // GKeyFile only reads the keys; ours also looks for the files the layers name.
    pairs.push_back({"load, files checked", ms["layers/load"], ms["gkeyfile/checked"]});
    bench::printPairs(std::to_string(kLayers) + " layer sections, against GKeyFile", "ms", pairs);
}

} // namespace

int main(int argc, char** argv) {
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_layers",
                              .setUp =
                                  [](const std::string& folder) {
                                      qv::os = new qv::Tos();
                                      qv::logging = false;
                                      benchFile = folder + "/project.geo";
                                      makeFile(benchFile, folder);
                                      return true;
                                  },
                              .tearDown = [] { qv::r_base::finalization(); },
                              .table = printTable});
}
