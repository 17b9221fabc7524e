// qv_page_png: renders a page to a PNG picture at a given width in pixels.
//
//   qv_page_png PAGE.txt WIDTH OUT.png
//
// PAGE.txt describes the page in sections of key=value lines:
//
//   [page]
//   width mm=297
//   height mm=210
//
//   [item 1]
//   parent=0            the item's parent: 0 the sheet, else an earlier item's number
//   type=3              the item type code (2 panel, 3 map, 8 metafile, 11 image, 15 Word, ...)
//   left mm=10          then the item's panel keys, and for a map, scale bar or north point
//   ...                 the keys of its kind
//
// Items are added in the order of their sections. A file in the page sections of projects and
// templates ([page] with "paper width", [furniture-N] sections) is read as a page file instead.
// Maps show no layers (no project is open), so
// they draw their placeholder; their collars, scale bars and north points are drawn on the
// British National Grid with the platform's fonts.

#include "coords/TlatLong.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "page/Tfurniture.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace qv;

namespace {

struct Section {
    std::string name;
    TStringList lines;
};

std::vector<Section> readSections(const std::string& file) {
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot read " + file);
    std::vector<Section> sections;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            sections.push_back({line.substr(1, line.size() - 2), {}});
            continue;
        }
        if (sections.empty())
            throw std::runtime_error("a line before the first section: " + line);
        sections.back().lines.add(line);
    }
    return sections;
}

double number(const TStringList& l, const char* key, double def) {
    const std::string v = l.values(key);
    return v.empty() ? def : std::stod(v);
}

// The program's services while the page is drawn: the platform's fonts as the font registry,
// and what the image boxes' decoders work through.
struct Services {
    Services() {
        if (!os)
            os = new Tos();
    }
    ~Services() { r_base::finalization(); }
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qv_page_png PAGE.txt WIDTH OUT.png\n");
        return 2;
    }
    try {
        const Services services;
        Tfurniture f;
        f.LL = std::make_unique<TlatLong>();
        std::map<int, Tpageitem*> items{{0, f.root.get()}};
        const TQVini pageFile(argv[1], true);
        const bool sections = pageFile.valueExists("page", "paper width");
        if (sections)
            f.LoadFromIni(pageFile);
        for (const Section& s : sections ? std::vector<Section>() : readSections(argv[1])) {
            if (s.name == "page") {
                f.root->fwidth = number(s.lines, "width mm", f.root->fwidth);
                f.root->fheight = number(s.lines, "height mm", f.root->fheight);
                continue;
            }
            int n = 0;
            if (std::sscanf(s.name.c_str(), "item %d", &n) != 1 || n <= 0 || items.count(n))
                throw std::runtime_error("not a new item section: [" + s.name + "]");
            const auto parent = items.find(static_cast<int>(number(s.lines, "parent", 0)));
            if (parent == items.end())
                throw std::runtime_error("[" + s.name + "] names no earlier parent");
            Tpageitem& p = *parent->second;
            Tpageitem& it =
                *p.getItem(p.add(static_cast<int32_t>(number(s.lines, "type", piPanel))));
            const int32_t type = it.ftype;
            it.loadFromList(s.lines);
            if (it.mapData)
                it.mapData->loadFromList(s.lines);
            if (it.scaledata)
                it.scaledata->loadFromList(s.lines);
            if (it.northData)
                it.northData->loadFromList(s.lines);
            it.ftype = type;
            items[n] = &it;
        }
        plat::gfx::Bitmap bm;
        if (!f.saveToBitmap(bm, std::stoi(argv[2]))) {
            std::fprintf(stderr, "qv_page_png: %s\n", f.lasterror.c_str());
            return 1;
        }
        if (!plat::gfx::saveImage(argv[3], bm, plat::gfx::ImageFormat::Png)) {
            std::fprintf(stderr, "qv_page_png: cannot write %s\n", argv[3]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qv_page_png: %s\n", e.what());
        return 1;
    }
    return 0;
}
