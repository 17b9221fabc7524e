// Opening and saving a whole project file: our project reading a ".geo" of 500 layer sections and
// a gazetteer of 10,000 lines (Tproject.LoadFromFile) and writing it again (Tproject.saveAs),
// against GLib's GKeyFile loading the same file with every key of every group, and writing the
// same keys into a new key file and then to disk.
//
//   project/load      Tproject.LoadFromFile of the file
//   project/save      Tproject.saveAs of the project read, into a file of its own
//   gkeyfile/load     g_key_file_load_from_file, then every key of every group as a string
//   gkeyfile/checked  the same, and then each file a layer names asked for as a regular file
//   gkeyfile/save     the same keys set into a new key file, written with g_key_file_save_to_file
//
// The layers name drawing files that are not there, so both sides do only settings work. After
// the runs a table gives our time and GKeyFile's for the same work, and GKeyFile's over ours.

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "project/Tproject.h"
#include "project/r_project.h"
#include "ukdata/TprojectionBase.h"

#include "support/BenchSupport.h"
#include "support/GKeyFilePeer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace bench = qv::bench;

constexpr int kLayers = 500;
constexpr int kGazetteer = 10000;
std::string benchFile;
std::string savedFile;
std::string peerFile;

void makeFile(const std::string& file, const std::string& folder) {
    std::ofstream out(file, std::ios::binary);
    out << "[Project]\r\npin=1234\r\ntitle=Bench\r\nnotes=\r\n\r\n"
        << "[Map]\r\ncentre x=400000\r\ncentre y=500000\r\nscale=25000\r\ntool=pan\r\n"
        << "projection=British National Grid\r\nlayers=" << kLayers << "\r\n\r\n"
        << "[live]\r\nshow grid=no\r\n\r\n";
    for (int i = 1; i <= kLayers; ++i)
        out << "[Map-layer " << i << "]\r\nname=Layer " << i
            << "\r\ndrop in=0\r\ndrop out=1000000000\r\nfile type=dra\r\ndirectory=" << folder
            << "/\r\nfiles=3\r\nfile 1=roads " << i << ".dra\r\nfile 2=rivers " << i
            << ".dra\r\nfile 3=woods " << i << ".dra\r\nlabels=default caption,1\r\n\r\n";
    out << "[gazetteer]\r\n";
    for (int i = 0; i < kGazetteer; ++i)
        out << "Place " << i << "=" << 100000 + i << ".00," << 200000 + i << ".00,5000.00\r\n";
    out << "\r\n[page]\r\npaper width=210\r\npaper height=297\r\n\r\n";
}

void BM_ProjectLoad(benchmark::State& state) {
    qv::Tproject project(nullptr, nullptr);
    for (auto _ : state) {
        project.LoadFromFile(benchFile);
        benchmark::DoNotOptimize(project.gaz.count());
    }
}

void BM_ProjectSave(benchmark::State& state) {
    qv::Tproject project(nullptr, nullptr);
    project.LoadFromFile(benchFile);
    for (auto _ : state)
        benchmark::DoNotOptimize(project.saveAs(savedFile));
}

void BM_GKeyFileLoad(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::loadGKeyFile(benchFile).size());
}

void BM_GKeyFileLoadChecked(benchmark::State& state) {
    for (auto _ : state) {
        const bench::TkeyedGroups k = bench::loadGKeyFile(benchFile);
        benchmark::DoNotOptimize(bench::checkLayerFiles(k));
    }
}

void BM_GKeyFileSave(benchmark::State& state) {
    const bench::TkeyedGroups k = bench::loadGKeyFile(benchFile);
    for (auto _ : state) {
        GKeyFile* kf = bench::keyFileOf(k);
        benchmark::DoNotOptimize(g_key_file_save_to_file(kf, peerFile.c_str(), nullptr));
        g_key_file_free(kf);
    }
}

BENCHMARK(BM_ProjectLoad)->Name("project/load")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectSave)->Name("project/save")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GKeyFileLoad)->Name("gkeyfile/load")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GKeyFileLoadChecked)->Name("gkeyfile/checked")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GKeyFileSave)->Name("gkeyfile/save")->Unit(benchmark::kMillisecond);

// Our time and GKeyFile's for the same work.
void printTable(const bench::Times& ms) {
    std::vector<bench::Tpair> pairs;
    for (const std::string what : {"load", "save"})
        pairs.push_back({what, ms["project/" + what], ms["gkeyfile/" + what]});
    // GKeyFile only reads the keys; ours also looks for the files the layers name.
    pairs.push_back({"load, files checked", ms["project/load"], ms["gkeyfile/checked"]});
    bench::printPairs(std::to_string(kLayers) + " layer sections, " + std::to_string(kGazetteer) +
                          " gazetteer lines, against GKeyFile",
                      "ms", pairs);
}

} // namespace

int main(int argc, char** argv) {
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_project",
                              .setUp =
                                  [](const std::string& folder) {
                                      qv::os = new qv::Tos();
                                      qv::logging = false;
                                      benchFile = folder + "/project.geo";
                                      savedFile = folder + "/saved.geo";
                                      peerFile = folder + "/peer.geo";
                                      makeFile(benchFile, folder);
                                      return true;
                                  },
                              .tearDown =
                                  [] {
                                      delete qv::projection;
                                      qv::projection = nullptr;
                                      qv::r_base::finalization();
                                  },
                              .table = printTable});
}
