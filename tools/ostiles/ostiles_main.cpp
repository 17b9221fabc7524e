// qv_ostiles: synthetic tile folders of the national vector products, and views of them as PNGs.
//
//   qv_ostiles tile FILE.dra OBJECT...
//       writes a drawing-file tile ("SU12_Road.dra" and so on) of the objects, each given as
//       TYPE:CODE:x,y x,y ...[:CAPTION] (type 1 point, 2 line, 6 polygon, 20 text; the code is
//       the product's feature code)
//   qv_ostiles scene FOLDER
//       writes the synthetic Open Map Local scene with its extras, Land Registry, forestry,
//       forest roads and terrain under FOLDER, and prints the view that shows it
//   qv_ostiles render FOLDER OUT.png CX CY MP WIDTH HEIGHT [--ppmm N] [--extras DIR]
//              [--landreg DIR] [--ids] [--forestry SHP] [--forest-roads SHP] [--terrain DIR]
//              [--shading] [--contours] [--resources DIR] [--product oml|vml|mastermap]
//       draws Open Map Local (or VectorMap Local, MasterMap) from the tiles under FOLDER,
//       centred on (CX, CY) at MP metres a pixel, with the datasets named, into OUT.png
//
// Exit status 0 on success, 1 when a file cannot be read or written, 2 for a wrong command line.

#include "OsTiles.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TosDraw.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr, "usage: qv_ostiles tile FILE.dra TYPE:CODE:x,y x,y...[:CAPTION]...\n"
                         "       qv_ostiles scene FOLDER\n"
                         "       qv_ostiles render FOLDER OUT.png CX CY MP WIDTH HEIGHT "
                         "[--ppmm N] [--extras DIR] [--landreg DIR] [--ids] [--forestry SHP] "
                         "[--forest-roads SHP] [--terrain DIR] [--shading] [--contours] "
                         "[--resources DIR] [--product oml|vml|mastermap]\n");
    return 2;
}

bool number(const std::string& text, double& value) {
    return qv::Tos::StrToDoubleUK(text, value) && std::isfinite(value);
}

} // namespace

int main(int argc, char** argv) {
    using namespace qv;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage();
    struct Services {
        ~Services() {
            delete lineman;
            lineman = nullptr;
            r_colour::finalization();
            r_base::finalization();
        }
    } services;
    registerGeometryServices();
    registerBitmapServices();
    os = new Tos();
    std::string error;

    if (args[0] == "tile") {
        if (args.size() < 3)
            return usage();
        std::vector<ostiles::Tobject> objects;
        for (std::size_t i = 2; i < args.size(); ++i) {
            ostiles::Tobject o;
            if (!ostiles::parseObject(args[i], o)) {
                std::fprintf(stderr, "qv_ostiles: not an object: %s\n", args[i].c_str());
                return 2;
            }
            objects.push_back(o);
        }
        if (!ostiles::writeDra(args[1], objects, error)) {
            std::fprintf(stderr, "qv_ostiles: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (args[0] == "scene") {
        if (args.size() != 2)
            return usage();
        ostiles::Tscene scene;
        if (!ostiles::writeScene(args[1], scene, error)) {
            std::fprintf(stderr, "qv_ostiles: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s %.0f %.0f 2 600 600 --extras %s --landreg %s --ids --forestry %s "
                    "--forest-roads %s --terrain %s --shading --contours\n",
                    scene.oml.c_str(), scene.x0 + scene.size / 2, scene.y0 + scene.size / 2,
                    scene.extras.c_str(), scene.landreg.c_str(), scene.forestry.c_str(),
                    scene.forestRoads.c_str(), scene.terrain.c_str());
        return 0;
    }
    if (args[0] != "render" || args.size() < 8)
        return usage();
    ostiles::Trender options;
    double w = 0;
    double h = 0;
    if (!number(args[3], options.cx) || !number(args[4], options.cy) ||
        !number(args[5], options.mp) || !(options.mp > 0) || !number(args[6], w) ||
        !number(args[7], h) || w < 1 || h < 1 || w > 20000 || h > 20000)
        return usage();
    options.width = static_cast<int32_t>(w);
    options.height = static_cast<int32_t>(h);
    for (std::size_t i = 8; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool more = i + 1 < args.size();
        if (a == "--ppmm" && more) {
            if (!number(args[++i], options.ppmm) || !(options.ppmm > 0))
                return usage();
        } else if (a == "--extras" && more) {
            options.extras = args[++i];
        } else if (a == "--landreg" && more) {
            options.landreg = args[++i];
        } else if (a == "--ids") {
            options.landregIds = true;
        } else if (a == "--forestry" && more) {
            options.forestry = args[++i];
        } else if (a == "--forest-roads" && more) {
            options.forestRoads = args[++i];
        } else if (a == "--terrain" && more) {
            options.terrain = args[++i];
        } else if (a == "--shading") {
            options.shading = true;
        } else if (a == "--contours") {
            options.contours = true;
        } else if (a == "--product" && more) {
            const std::string product = args[++i];
            if (product == "oml")
                options.product = 11;
            else if (product == "vml")
                options.product = 111;
            else if (product == "mastermap")
                options.product = 112;
            else
                return usage();
        } else if (a == "--resources" && more) {
            os->resourcedir = args[++i];
            if (!os->resourcedir.empty() && os->resourcedir.back() != '/')
                os->resourcedir += '/';
        } else {
            return usage();
        }
    }
    Tbm24 picture;
    if (!ostiles::render(args[1], options, picture, error)) {
        std::fprintf(stderr, "qv_ostiles: %s\n", error.c_str());
        return 1;
    }
    if (!plat::gfx::saveImage(args[2], *picture.getBitmap(), plat::gfx::ImageFormat::Png)) {
        std::fprintf(stderr, "qv_ostiles: cannot write %s\n", args[2].c_str());
        return 1;
    }
    return 0;
}
