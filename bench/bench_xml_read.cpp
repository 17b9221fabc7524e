// The XML pull reader against expat on the same generated OSM-like file.
//
// The file (100 MB unless `--xml_mb=N` asks for another size) holds nodes with four to six
// attributes, tags as empty elements, ways with node references, and some text elements, as an
// OSM extract does. It is made once in a temporary folder and removed at the end.
//
// Methods:
//   TxmlLite/items       every item read with readNext, nothing else;
//   TxmlLite/attributes  the same, and the attributes of every node and tag split and looked up,
//                        the work of an importer;
//   expat/sax            expat with start, end and character handlers that count, reading the
//                        file in loads of 1,000,000 bytes as the reader does;
//   expat/attributes     the same, with the importer's work of TxmlLite/attributes done in the
//                        start handler.
// After the runs a table gives MB/s and each method's speed relative to expat/sax and to the
// expat method that does the same work.

#include "storage/TxmlLite.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace bench = qv::bench;

std::string benchFile;
int64_t benchBytes = 0;

// A deterministic OSM-like document of about `mb` megabytes.
void makeFile(const std::string& path, int64_t mb) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    const int64_t target = mb * 1000000;
    std::string chunk;
    int64_t written = 0;
    uint64_t id = 1;
    uint32_t r = 12345;
    auto rnd = [&r]() {
        r = r * 1103515245u + 12345u;
        return (r >> 8) & 0xFFFFu;
    };
    auto put = [&](const std::string& s) { chunk += s; };
    put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"bench\">\n"
        " <bounds minlat=\"51.2\" minlon=\"-0.6\" maxlat=\"51.8\" maxlon=\"0.4\"/>\n");
    while (written + static_cast<int64_t>(chunk.size()) < target) {
        const uint64_t first = id;
        for (int k = 0; k < 50; ++k, ++id) {
            put(" <node id=\"" + std::to_string(id) + "\" lat=\"51." + std::to_string(rnd() * 97) +
                "\" lon=\"-0." + std::to_string(rnd() * 89) + "\" version=\"" +
                std::to_string(rnd() % 9 + 1) + "\" user=\"mapper" + std::to_string(rnd() % 300) +
                "\"");
            if (rnd() % 4 != 0) {
                put("/>\n");
                continue;
            }
            put(">\n  <tag k=\"name\" v=\"Caf\xC3\xA9 " + std::to_string(rnd()) + "\"/>\n");
            put("  <tag k=\"amenity\" v=\"pub\"/>\n </node>\n");
        }
        put(" <way id=\"" + std::to_string(id++) + "\">\n");
        for (uint64_t n = first; n < id - 1; n += 5)
            put("  <nd ref=\"" + std::to_string(n) + "\"/>\n");
        put("  <tag k=\"highway\" v=\"residential\"/>\n  <note>Surveyed on foot, road "
            "surface good</note>\n </way>\n");
        if (chunk.size() > 1000000) {
            written += static_cast<int64_t>(std::fwrite(chunk.data(), 1, chunk.size(), f));
            chunk.clear();
        }
    }
    chunk += "</osm>\n";
    written += static_cast<int64_t>(std::fwrite(chunk.data(), 1, chunk.size(), f));
    std::fclose(f);
    benchBytes = written;
}

void BM_TxmlLiteItems(benchmark::State& state) {
    int64_t items = 0;
    for (auto _ : state) {
        qv::TxmlLite xml;
        xml.setname(benchFile);
        std::string s;
        while (xml.readNext(s))
            ++items;
        benchmark::DoNotOptimize(items);
    }
    state.SetBytesProcessed(state.iterations() * benchBytes);
}

void BM_TxmlLiteAttributes(benchmark::State& state) {
    double sum = 0;
    for (auto _ : state) {
        qv::TxmlLite xml;
        xml.setname(benchFile);
        std::string s;
        while (xml.readNext(s)) {
            const int32_t k = xml.xmlType();
            if (k != 1 && k != 4)
                continue;
            if (xml.tag() == "node")
                sum += xml.getAttValueD("lat") + xml.getAttValueD("lon");
            else if (xml.tag() == "tag")
                sum += static_cast<double>(xml.getAttValue("v").size());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * benchBytes);
}

struct TexpatCounts {
    int64_t starts = 0;
    int64_t ends = 0;
    int64_t chars = 0;
    double sum = 0;
};

// The value of an attribute in expat's name, value, name, value ... list; null when missing.
const XML_Char* expatAtt(const XML_Char** atts, const char* name) {
    for (; atts[0]; atts += 2)
        if (std::strcmp(atts[0], name) == 0)
            return atts[1];
    return nullptr;
}

void startCount(void* u, const XML_Char*, const XML_Char**) {
    ++static_cast<TexpatCounts*>(u)->starts;
}

// The importer's work done in expat's handler: the numbers of nodes, the values of tags.
void startAttributes(void* u, const XML_Char* name, const XML_Char** atts) {
    auto* c = static_cast<TexpatCounts*>(u);
    ++c->starts;
    if (std::strcmp(name, "node") == 0) {
        const XML_Char* lat = expatAtt(atts, "lat");
        const XML_Char* lon = expatAtt(atts, "lon");
        c->sum += (lat ? std::strtod(lat, nullptr) : 0) + (lon ? std::strtod(lon, nullptr) : 0);
    } else if (std::strcmp(name, "tag") == 0) {
        const XML_Char* v = expatAtt(atts, "v");
        c->sum += v ? static_cast<double>(std::strlen(v)) : 0;
    }
}

void runExpat(benchmark::State& state, XML_StartElementHandler start) {
    std::vector<char> buf(1000000);
    TexpatCounts counts;
    for (auto _ : state) {
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_SetUserData(p, &counts);
        XML_SetElementHandler(
            p, start, [](void* u, const XML_Char*) { ++static_cast<TexpatCounts*>(u)->ends; });
        XML_SetCharacterDataHandler(p, [](void* u, const XML_Char*, int len) {
            static_cast<TexpatCounts*>(u)->chars += len;
        });
        const int fd = ::open(benchFile.c_str(), O_RDONLY | O_CLOEXEC);
        for (;;) {
            const ssize_t n = ::read(fd, buf.data(), buf.size());
            const bool final = n <= 0;
            if (XML_Parse(p, buf.data(), final ? 0 : static_cast<int>(n), final) ==
                XML_STATUS_ERROR) {
                state.SkipWithError(XML_ErrorString(XML_GetErrorCode(p)));
                break;
            }
            if (final)
                break;
        }
        ::close(fd);
        XML_ParserFree(p);
    }
    benchmark::DoNotOptimize(counts.starts);
    benchmark::DoNotOptimize(counts.sum);
    state.SetBytesProcessed(state.iterations() * benchBytes);
}

void BM_Expat(benchmark::State& state) {
    runExpat(state, startCount);
}

void BM_ExpatAttributes(benchmark::State& state) {
    runExpat(state, startAttributes);
}

BENCHMARK(BM_TxmlLiteItems)->Name("TxmlLite/items")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TxmlLiteAttributes)->Name("TxmlLite/attributes")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expat)->Name("expat/sax")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatAttributes)->Name("expat/attributes")->Unit(benchmark::kMillisecond);

// MB/s per method, and expat's time over the method's: against plain expat/sax, and against
// expat doing the same work.
void printTable(const bench::Times& ms) {
    const double sax = ms["expat/sax"];
    std::printf("\nfile: %.1f MB\n%-22s %10s %18s %18s\n", static_cast<double>(benchBytes) / 1e6,
                "method", "MB/s", "expat/sax / this", "same work / this");
    for (const auto& [name, t] : ms.byName()) {
        if (t <= 0)
            continue;
        const double same = name == "TxmlLite/attributes" ? ms["expat/attributes"]
                            : name == "TxmlLite/items"    ? sax
                                                          : t;
        std::printf("%-22s %10.1f %18.2f %18.2f\n", name.c_str(),
                    static_cast<double>(benchBytes) / 1e6 / (t / 1000.0),
                    bench::peerOverOurs(sax, t), bench::peerOverOurs(same, t));
    }
}

} // namespace

int main(int argc, char** argv) {
    const int64_t mb = bench::takeCount(argc, argv, "--xml_mb=", 100);
    return bench::runProgram(argc, argv,
                             {.folder = "qv_bench_xml",
                              .folderUse = bench::ScratchFolder::Use::files,
                              .setUp =
                                  [mb](const std::string& folder) {
                                      benchFile = folder + "/osm.xml";
                                      makeFile(benchFile, mb);
                                      return true;
                                  },
                              .table = printTable});
}
