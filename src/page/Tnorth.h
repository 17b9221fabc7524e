#pragma once

#include "foundation/TqvObject.h"
#include "platform/base/Geometry.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::plat::gfx {
class Bitmap;
class Canvas;
class Metafile;
} // namespace qv::plat::gfx

namespace qv {

using plat::TRect;
using plat::TStringList;

// The settings of a north point item: its kind (a symbol-font arrow, a letter and arrow, a
// compass rose, any font's symbol, a picture or an earlier page's style), colour, fonts and
// words, and the angle from grid north to true north at the page's main map.
class Tnorthdata : public TqvObject {
public:
    QV_CLASS_NAMES(Tnorthdata, "r_furniture")

    Tnorthdata();
    ~Tnorthdata() override;
    Tnorthdata(const Tnorthdata&) = delete;
    Tnorthdata& operator=(const Tnorthdata&) = delete;

    // The picture of kinds 15 and 16; at most one is set.
    std::unique_ptr<plat::gfx::Bitmap> fbm;
    std::unique_ptr<plat::gfx::Metafile> meta;
    int32_t colour = 0;
    int32_t option = 0;
    int32_t version = 0;
    // Degrees clockwise from grid north to true north.
    double trueNorth = 0;
    // The centre of the page's main map, set with trueNorth by the page model.
    double centrex = 0;
    double centrey = 0;
    std::string symbolfont;
    std::string fontname;
    std::string northstring;
    std::string NESWstring;
    std::string filename;
    uint16_t ch = 65;
    bool bold = false;
    bool italic = false;
    bool showTrueNorth = false;

    // The defaults of the symbol, fonts, words and true north; frees the picture. The kind and
    // colour stay.
    void clear();
    // The settings of another north point, with a copy of its picture.
    void assign(const Tnorthdata& source);
    // Frees the picture and remembers the name; a BMP, TIFF or JPEG file becomes a bitmap (kind
    // 15), an enhanced metafile a metafile (kind 16); any other file leaves no picture.
    void loadImage(const std::string& name);
    // Reads the item's keys after clear (the version 3 keys when version is 3); a font that is
    // not installed is ignored.
    void loadFromList(const TStringList& list);
    // Appends "north type" and the keys whose text differs from the default's; true north only
    // when it is not 0.
    void saveToList(TStringList& list) const;
};

// The drawer of north points. Everything is sized from the largest square in the box and
// centred in it.
class Tnorth : public Tnorthdata {
public:
    QV_CLASS_NAMES(Tnorth, "r_furniture")

    double ppmm = 0;
    int32_t colour1 = 0;
    int32_t colour2 = 0;

    void Draw(plat::gfx::Canvas& canvas, int32_t kind, double P, const TRect& box);

private:
    void drawSymbolWithWord(plat::gfx::Canvas& canvas, const TRect& box, int32_t c, double f);
    void drawLetterAndArrow(plat::gfx::Canvas& canvas, const TRect& box);
    void drawPicture(plat::gfx::Canvas& canvas, const TRect& box);
    void drawRose(plat::gfx::Canvas& canvas, int32_t kind, const TRect& box);
    void drawVersion3(plat::gfx::Canvas& canvas, int32_t kind, const TRect& box);
};

} // namespace qv
