// qv_vecdraw_png: draws the objects of a drawing file with a style set into a PNG picture and,
// optionally, the object id bitmap into a second PNG (each object painted in the colour of its
// index, white where there is none). The view fits the file's objects into the picture.
//
//   qv_vecdraw_png [--ids IDS.png] [--geometry GEOMETRY.txt] [--mp METRES_A_PIXEL]
//                  [--resources DIR] [--ghost] [--group-labels] DRAWING STYLES|- WIDTH HEIGHT
//                  OUT.png
//
// --resources names the folder of the built-in symbol set (symbols.ini); --ghost draws every
// object in the ghost colour; --group-labels adds, after the objects and their own labels, the
// computed labels of the polygons grouped by caption (split circles with arrows to the other
// members).
//
// --geometry writes, for every point, line, polygon and text in view, its index, its type and a
// WKT geometry in pixel coordinates, in which pixel (x, y) spans x to x + 1 and y to y + 1: the
// rings of a polygon, the first part of a line, and for points and texts the box they were drawn
// in together with the 9 x 9 pixels about their first vertex that the id bitmap marks.
//
// Exit status 0 on success, 1 when the drawing cannot be read or a picture cannot be written,
// 2 for a wrong command line.

#include "bitmap/Tbm24.h"
#include "bitmap/TosDraw.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "objects/r_Dra.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/ImageCodec.h"
#include "render/TvecDraw.h"
#include "styles/TgroupLabels.h"
#include "styles/TmicroStyle.h"
#include "symbols/TcustomSymbols.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: qv_vecdraw_png [--ids IDS.png] [--geometry GEOMETRY.txt] "
                 "[--mp METRES_A_PIXEL] [--resources DIR] [--ghost] [--group-labels] DRAWING "
                 "STYLES|- WIDTH HEIGHT OUT.png\n");
    return 2;
}

bool positive(const char* s, int32_t& out) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (!end || *end || v <= 0 || v > 20000)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Pixel (x, y) is sampled at its top left corner by the rasteriser and spans up to x + 1, so a
// screen vertex moves by half a pixel to put samples at pixel centres.
void ring(std::ostream& out, qv::Tview& view, const qv::Txyvalues& xy) {
    out << "(";
    for (std::size_t k = 0; k < xy.size(); ++k) {
        int32_t x = 0;
        int32_t y = 0;
        view.screenXY(xy[k].x, xy[k].y, x, y);
        out << (k ? ", " : "") << x + 0.5 << " " << y + 0.5;
    }
    out << ")";
}

void rect(std::ostream& out, double l, double t, double r, double b) {
    out << "POLYGON((" << l << " " << t << ", " << r << " " << t << ", " << r << " " << b << ", "
        << l << " " << b << ", " << l << " " << t << "))";
}

void writeGeometry(std::ostream& out, qv::Tview& view, qv::TgobArray& objects) {
    using namespace qv;
    double vx1 = 0, vy1 = 0, vx2 = 0, vy2 = 0;
    view.bounds(vx1, vy1, vx2, vy2);
    for (int32_t i = 0; i < objects.getcount(); ++i) {
        Tgob* gob = objects.getItem(i);
        if (!gob || gob->xy.empty() || gob->xy[0].empty() || gob->x2 < vx1 || gob->x1 > vx2 ||
            gob->y2 < vy1 || gob->y1 > vy2)
            continue;
        const int32_t t = gob->obType();
        std::ostringstream g;
        if (t == obPolygon) {
            g << "POLYGON(";
            for (std::size_t r = 0; r < gob->xy.size(); ++r) {
                if (gob->xy[r].size() < 4)
                    continue;
                g << (r ? ", " : "");
                ring(g, view, gob->xy[r]);
            }
            g << ")";
        } else if (t == obLine) {
            if (gob->xy[0].size() < 2)
                continue;
            g << "LINESTRING";
            ring(g, view, gob->xy[0]);
        } else if (t == obPoint || t == obText) {
            int32_t l = 0, top = 0, r = 0, b = 0, x = 0, y = 0;
            view.screenXY(gob->x1, gob->y2, l, top);
            view.screenXY(gob->x2, gob->y1, r, b);
            view.screenXY(gob->xy[0][0].x, gob->xy[0][0].y, x, y);
            g << "GEOMETRYCOLLECTION(";
            rect(g, std::min(l, r), std::min(top, b), std::max(l, r) + 1, std::max(top, b) + 1);
            g << ", ";
            rect(g, x - 4, y - 4, x + 5, y + 5);
            g << ")";
        } else {
            continue;
        }
        out << i << "\t" << t << "\t" << g.str() << "\n";
    }
}

} // namespace

int main(int argc, char** argv) {
    using namespace qv;
    std::string ids;
    std::string geometry;
    std::string resources;
    bool ghost = false;
    bool groups = false;
    double mp = 0;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--ids" && i + 1 < argc) {
            ids = argv[++i];
        } else if (a == "--geometry" && i + 1 < argc) {
            geometry = argv[++i];
        } else if (a == "--resources" && i + 1 < argc) {
            resources = argv[++i];
            if (!resources.empty() && resources.back() != '/')
                resources += '/';
        } else if (a == "--ghost") {
            ghost = true;
        } else if (a == "--group-labels") {
            groups = true;
        } else if (a == "--mp" && i + 1 < argc) {
            mp = std::strtod(argv[++i], nullptr);
            if (!(mp > 0))
                return usage();
        } else {
            args.push_back(a);
        }
    }
    int32_t w = 0;
    int32_t h = 0;
    if (args.size() != 5 || !positive(args[2].c_str(), w) || !positive(args[3].c_str(), h))
        return usage();
    // The custom symbols the drawing carries are this program's; the services go in the reverse
    // order of their making, whatever happens.
    r_Dra::setCustomSymbols(TcustomSymbols::createEmpty());
    struct Services {
        ~Services() {
            r_Dra::setCustomSymbols(nullptr);
            delete lineman;
            lineman = nullptr;
            r_colour::finalization();
            r_base::finalization();
        }
    } services;
    try {
        registerGeometryServices();
        registerBitmapServices();
        os = new Tos();
        if (!resources.empty())
            os->resourcedir = resources;
        TgobArray objects;
        {
            TreadDra2 reader;
            if (!reader.Read(objects, args[0])) {
                std::fprintf(stderr, "qv_vecdraw_png: cannot read %s\n", args[0].c_str());
                return 1;
            }
        }
        TmicroStyle ms(args[1] == "-" ? std::string() : args[1]);
        ms.readOnly = true;
        ms.ghost = ghost;

        Tbm24 picture;
        picture.setsize(w, h);
        picture.fillWhite();
        plat::gfx::Canvas canvas(picture.getBMdc());
        Tview view;
        view.box = {0, 0, w, h};
        view.canvas = &canvas;
        view.fbm24 = &picture;
        view.fbm = picture.getBitmap();
        bool any = false;
        for (int32_t i = 0; i < objects.getcount(); ++i)
            if (const Tgob* gob = objects.getItem(i)) {
                if (!any) {
                    view.extent = {gob->x1, gob->y2, gob->x2, gob->y1};
                    any = true;
                }
                view.extent.left = std::min<double>(view.extent.left, gob->x1);
                view.extent.bottom = std::min<double>(view.extent.bottom, gob->y1);
                view.extent.right = std::max<double>(view.extent.right, gob->x2);
                view.extent.top = std::max<double>(view.extent.top, gob->y2);
            }
        view.ZoomToExtent();
        if (mp > 0)
            view.setmp(mp);

        Tbm24 idPicture;
        TvecDraw vd;
        vd.ms = &ms;
        vd.wantLabels = true;
        if (!ids.empty()) {
            idPicture.setsize(w, h);
            idPicture.fillWhite();
            vd.idbm = &idPicture;
        }
        vd.Draw(view, objects);
        if (groups) {
            TgroupLabels labels;
            labels.labelOptions = {1};
            labels.labelType = 3;
            labels.arrowType = 3;
            labels.scale = view.scale();
            labels.setg(&objects);
            TvecDraw groupDraw;
            groupDraw.ms = &ms;
            groupDraw.groupLabels = &labels;
            groupDraw.wantLabels = true;
            groupDraw.onlyShowLabels = true;
            groupDraw.Draw(view, objects);
        }
        if (!plat::gfx::saveImage(args[4], *picture.getBitmap(), plat::gfx::ImageFormat::Png)) {
            std::fprintf(stderr, "qv_vecdraw_png: cannot write %s\n", args[4].c_str());
            return 1;
        }
        if (!ids.empty() &&
            !plat::gfx::saveImage(ids, *idPicture.getBitmap(), plat::gfx::ImageFormat::Png)) {
            std::fprintf(stderr, "qv_vecdraw_png: cannot write %s\n", ids.c_str());
            return 1;
        }
        if (!geometry.empty()) {
            std::ofstream out(geometry);
            writeGeometry(out, view, objects);
            if (!out.flush()) {
                std::fprintf(stderr, "qv_vecdraw_png: cannot write %s\n", geometry.c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qv_vecdraw_png: %s\n", e.what());
        return 1;
    }
    return 0;
}
