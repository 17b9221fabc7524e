// libFuzzer target: the first byte picks the page part file the rest is, each read as the page
// designer reads it. 0: a page template opened through the file picker (its page sections),
// saved and opened again; 1: a version 4 page file (".qvpage"), converted into a page; 2: a
// legend file, read into a set of its own for the legend page and written again; 3: the project
// file a map box names, for its centre and scale. Nothing may crash or hang; a page saved and
// read back saves to as many lines again, a legend written reads back with as many entries, and
// a map box's centre and scale are finite.

#include "FuzzFiles.h"

#include "page/Tfurniture.h"
#include "page/Tmapdata.h"
#include "platform/sys/Report.h"
#include "platform/sys/TStringList.h"
#include "styles/TmicroLibrary.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

void writeLines(const std::string& file, const qv::plat::TStringList& lines) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << lines.text("\r\n");
}

void pageTemplate(const std::string& file) {
    using namespace qv;
    Tfurniture page;
    if (!page.LoadFromFile(file))
        return;
    TStringList first;
    page.SaveToList(*page.root, first);
    const std::string saved = fuzz::folder() + "saved.template";
    writeLines(saved, first);
    Tfurniture back;
    fuzz::check(back.LoadFromFile(saved));
    TStringList second;
    back.SaveToList(*back.root, second);
    writeLines(saved, second);
    Tfurniture again;
    fuzz::check(again.LoadFromFile(saved));
    TStringList third;
    again.SaveToList(*again.root, third);
    fuzz::check(third.count() == second.count());
}

void legend(const std::string& file) {
    using namespace qv;
    TmicroLibrary read;
    read.clearAll();
    if (!read.loadfromfile(file) || !read.loadError.empty())
        return;
    read.updateLegend();
    const std::string saved = fuzz::folder() + "saved.legend";
    if (!read.savetofile(saved))
        return;
    TmicroLibrary back;
    back.clearAll();
    fuzz::check(back.loadfromfile(saved) && back.loadError.empty());
    fuzz::check(back.getcount() == read.getcount());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    if (size == 0)
        return 0;
    fuzz::services();
    plat::setReportSink([](plat::ReportKind, const std::string&) {});
    switch (data[0] % 4) {
    case 0:
        pageTemplate(fuzz::writeInput("input.template", data + 1, size - 1));
        break;
    case 1: {
        Tfurniture page;
        if (page.LoadFromV4(fuzz::writeInput("input.qvpage", data + 1, size - 1))) {
            TStringList lines;
            page.SaveToList(*page.root, lines);
        }
        break;
    }
    case 2:
        legend(fuzz::writeInput("input.legend", data + 1, size - 1));
        break;
    default: {
        double x = 0, y = 0, scale = 0;
        (void)Tmapdata::getProjectCentre(fuzz::writeInput("input.geo", data + 1, size - 1), x, y,
                                         scale);
        fuzz::check(std::isfinite(x) && std::isfinite(y) && std::isfinite(scale));
        break;
    }
    }
    plat::setReportSink(nullptr);
    return 0;
}
