/*
 * Keeps the settings of a map item and turns them into key=value lines and back. One table pairs
 * each version 5 key with a writer and a reader, and both loading and saving walk it, so a setting
 * added there is handled in both directions. Saving leaves out a setting whose text equals that of
 * a freshly made object, apart from a few keys, so loading relies on the fields holding their
 * defaults beforehand. The version field has to be set before loading, because it picks the set of
 * keys. The remaining methods derive margins and extents from the settings or read the view stored
 * in a project file.
 */
#include "page/Tmapdata.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "foundation/r_fileBase.h"
#include "page/r_pageKeys_p.h"
#include "platform/gfx/Bitmap.h"
#include "ukdata/TprojectionBase.h"

#include <cmath>
#include <functional>
#include <vector>

namespace qv {

namespace {

using r_pageKeys::readInt;
using r_pageKeys::readNumber;
using r_pageKeys::readSize;

std::string boolText(bool b) {
    return b ? "yes" : "no";
}
std::string num(double v) {
    return Tos::DoubleToStrUK(v);
}

// One key of the version 5 list: its text now and its default text, and how to read a value.
// `older` is the name the key was written under before it had one of its own, read only from a
// list without the key itself.
struct TmapKey {
    const char* key;
    // Also serves the comparison with the defaults in saveToList, so two values that print alike
    // count as equal.
    std::function<std::string(const Tmapdata&)> text;
    std::function<void(Tmapdata&, const std::string&)> read;
    const char* older = nullptr;
};

// The table is built once, on the first call. The small lambdas each take a pointer to a member
// and return a row with no key yet, and named() fills in the key. Row order is the order in which
// saveToList writes the lines.
const std::vector<TmapKey>& mapKeys() {
    // isSize picks readSize for widths and text heights, where a negative number reads as 0. The
    // centres go through readNumber, since a coordinate may be negative.
    auto d = [](double Tmapdata::*f, bool isSize) {
        return TmapKey{nullptr, [f](const Tmapdata& m) { return num(m.*f); },
                       [f, isSize](Tmapdata& m, const std::string& v) {
                           isSize ? readSize(v, m.*f) : readNumber(v, m.*f);
                       }};
    };
    // Just the exact text "yes" reads as true; "Yes" or "1" gives false.
    auto b = [](bool Tmapdata::*f) {
        return TmapKey{nullptr, [f](const Tmapdata& m) { return boolText(m.*f); },
                       [f](Tmapdata& m, const std::string& v) { m.*f = v == "yes"; }};
    };
    auto i = [](int32_t Tmapdata::*f) {
        return TmapKey{nullptr, [f](const Tmapdata& m) { return std::to_string(m.*f); },
                       [f](Tmapdata& m, const std::string& v) { readInt(v, m.*f); }};
    };
    // A colour is written as a decimal integer but read through colourFromName, so that function
    // has to accept the decimal form for a saved colour to come back.
    auto c = [](int32_t Tmapdata::*f) {
        return TmapKey{
            nullptr, [f](const Tmapdata& m) { return std::to_string(m.*f); },
            [f](Tmapdata& m, const std::string& v) { m.*f = r_colour::colourFromName(v); }};
    };
    auto s = [](std::string Tmapdata::*f) {
        return TmapKey{nullptr, [f](const Tmapdata& m) { return m.*f; },
                       [f](Tmapdata& m, const std::string& v) { m.*f = v; }};
    };
    auto named = [](const char* key, TmapKey k, const char* older = nullptr) {
        k.key = key;
        k.older = older;
        return k;
    };
    static const std::vector<TmapKey> keys = {
        named("scale", {nullptr, [](const Tmapdata& m) { return num(m.scale); },
                        [](Tmapdata& m, const std::string& v) {
                            // Read into a local so that a scale of 0 or less does not reach the
                            // item: "scale=-500" leaves m.scale as it was. getExtent would
                            // otherwise return an empty or reversed extent.
                            double sc = m.scale;
                            readNumber(v, sc);
                            if (sc > 0)
                                m.scale = sc;
                        }}),
        named("centre x", d(&Tmapdata::centrex, false)),
        named("centre y", d(&Tmapdata::centrey, false)),
        named("use current", b(&Tmapdata::useCurrent)),
        named("as location", b(&Tmapdata::asLocation)),
        named("specify centre", b(&Tmapdata::specifyCentre)),
        named("specify scale", b(&Tmapdata::specifyScale)),
        named("show preview", b(&Tmapdata::showPreview)),
        named("collar type", i(&Tmapdata::collarType)),
        // The collar's opacity and border were written as "opacity" and "border width", which
        // the panel keys of the same section also read as the item's own.
        named("collar opacity", i(&Tmapdata::opacity), "opacity"),
        named("colour", c(&Tmapdata::collarcolour)),
        named("grid colour", c(&Tmapdata::gridcolour)),
        named("lat/long grid colour", c(&Tmapdata::LLgridcolour)),
        named("grid bold", b(&Tmapdata::gridbold)),
        named("grid italic", b(&Tmapdata::griditalic)),
        named("grid font", s(&Tmapdata::gridfontname)),
        named("grid font size", d(&Tmapdata::gridfontht, true)),
        named("with grid", b(&Tmapdata::withGrid)),
        named("grid step", i(&Tmapdata::gridStep)),
        named("grid opacity", i(&Tmapdata::gridOpacity)),
        named("location colour", c(&Tmapdata::locColour)),
        named("location width", d(&Tmapdata::locWidth, true)),
        named("font colour", c(&Tmapdata::marginTextColour)),
        named("font size", d(&Tmapdata::marginTextSize, true)),
        named("margin font", s(&Tmapdata::marginFont)),
        named("bold", b(&Tmapdata::marginBold)),
        named("italic", b(&Tmapdata::marginItalic)),
        named("inner collar", d(&Tmapdata::framewidth, true)),
        named("outer collar", d(&Tmapdata::collarwidth, true)),
        named("map border width", d(&Tmapdata::linewidth, true), "border width"),
        named("top left text", s(&Tmapdata::tltext)),
        named("top middle text", s(&Tmapdata::tmtext)),
        named("top right text", s(&Tmapdata::trtext)),
        named("bottom left text", s(&Tmapdata::bltext)),
        named("bottom middle text", s(&Tmapdata::bmtext)),
        named("bottom right text", s(&Tmapdata::brtext)),
    };
    return keys;
}

// Keys whose default text has no decimals, or that has no default: written every time.
bool alwaysWritten(std::string_view key) {
    return key == "scale" || key == "centre x" || key == "centre y" || key == "collar type";
}

} // namespace

// The bitmap is made here and kept for the object's life, because assign dereferences previewBm on
// both sides without a test.
Tmapdata::Tmapdata() : previewBm(std::make_unique<plat::gfx::Bitmap>()) {
    clear();
}

// Defined here because the header just declares Bitmap, and unique_ptr needs the complete type to
// delete it.
Tmapdata::~Tmapdata() = default;

// Falls back to Arial when there is no os object or its font name is empty, so the result is not
// empty.
std::string Tmapdata::systemFontName() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}

// The constructor runs this after the header's member initialisers, so for the fields set here
// these values win over the header's. They are also what saveToList compares with: changing one
// changes what an existing list without that key means when it is loaded.
void Tmapdata::clear() {
    useCurrent = true;
    specifyCentre = false;
    specifyScale = false;
    showPreview = false;
    asLocation = false;
    originalScale = 10000;
    originalX = 100000;
    originalY = 100000;
    scale = 10000;
    centrex = 100000;
    centrey = 100000;
    locColour = 128;
    locWidth = 0.5;
    collarType = 2;
    opacity = 50;
    collarcolour = 15386796;
    withGrid = false;
    gridcolour = 8388608;
    LLgridcolour = 128;
    gridStep = 0;
    gridfontht = 2;
    gridfontname = systemFontName();
    gridbold = false;
    griditalic = false;
    gridlinewidth = 0.1;
    gridOpacity = 50;
    linewidth = 0.4;
    collarwidth = 10;
    framewidth = 3;
    marginTextSize = 2.5;
    marginBold = false;
    marginItalic = false;
    marginTextColour = 0;
    marginFont = systemFontName();
    tltext.clear();
    tmtext.clear();
    trtext.clear();
    bltext.clear();
    bmtext.clear();
    brtext.clear();
}

// Copies field by field, so a new setting must be added here by hand. The preview's content is
// copied into this object's own bitmap, and the two objects share nothing afterwards. The owner p,
// previewFull, the drawing boxes and forceRedraw keep this item's values.
void Tmapdata::assign(const Tmapdata& s) {
    useCurrent = s.useCurrent;
    specifyCentre = s.specifyCentre;
    specifyScale = s.specifyScale;
    showPreview = s.showPreview;
    asLocation = s.asLocation;
    scale = s.scale;
    centrex = s.centrex;
    centrey = s.centrey;
    originalScale = s.originalScale;
    originalX = s.originalX;
    originalY = s.originalY;
    collarType = s.collarType;
    opacity = s.opacity;
    linewidth = s.linewidth;
    collarwidth = s.collarwidth;
    collarcolour = s.collarcolour;
    framewidth = s.framewidth;
    gridcolour = s.gridcolour;
    gridfontht = s.gridfontht;
    gridfontname = s.gridfontname;
    gridbold = s.gridbold;
    griditalic = s.griditalic;
    gridlinewidth = s.gridlinewidth;
    gridOpacity = s.gridOpacity;
    LLgridcolour = s.LLgridcolour;
    withGrid = s.withGrid;
    gridStep = s.gridStep;
    locColour = s.locColour;
    locWidth = s.locWidth;
    marginTextSize = s.marginTextSize;
    marginBold = s.marginBold;
    marginItalic = s.marginItalic;
    marginTextColour = s.marginTextColour;
    marginFont = s.marginFont;
    tltext = s.tltext;
    tmtext = s.tmtext;
    trtext = s.trtext;
    bltext = s.bltext;
    bmtext = s.bmtext;
    brtext = s.brtext;
    filename = s.filename;
    *previewBm = *s.previewBm;
    ppmm = s.ppmm;
}

void Tmapdata::loadFromList(const TStringList& list) {
    // The version 3 keys handled below say nothing about these choices, apart from frame-type for
    // the collar, so they are set here instead of keeping what the item held before.
    if (version == 3) {
        useCurrent = true;
        specifyCentre = false;
        specifyScale = false;
        asLocation = false;
        collarType = 2;
    }
    for (int n = 0; n < list.count(); ++n) {
        const std::string& line = list[n];
        // Splits at the first equals sign, so a value may contain more of them: "top left
        // text=a=b" gives the text "a=b". Nothing is trimmed, and a key with a leading space
        // matches no row.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string k = line.substr(0, eq);
        const std::string v = line.substr(eq + 1);
        if (version == 3) {
            if (k == "frame-border thickness")
                readSize(v, linewidth);
            else if (k == "frame-border width")
                readSize(v, collarwidth);
            else if (k == "frame-border colour")
                readInt(v, collarcolour);
            else if (k == "frame-tint")
                readInt(v, opacity);
            else if (k == "frame-grid colour")
                readInt(v, gridcolour);
            else if (k == "frame-grid font")
                gridfontname = v;
            else if (k == "frame-grid text height")
                readSize(v, gridfontht);
            else if (k == "frame-grid font colour")
                readInt(v, marginTextColour);
            else if (k == "frame-ll colour")
                readInt(v, LLgridcolour);
            else if (k == "frame-top left")
                tltext = v;
            else if (k == "frame-top right")
                trtext = v;
            else if (k == "frame-bottom left")
                bltext = v;
            else if (k == "frame-bottom right")
                brtext = v;
            else if (k == "frame-type") {
                int32_t t = 0;
                readInt(v, t);
                // Frame type 10 becomes collar type 2 and 15 becomes 4, the types for which
                // marginmm gives the frame alone and the frame plus the collar. Any other number
                // leaves collarType as it stands.
                if (t == 10)
                    collarType = 2;
                else if (t == 15)
                    collarType = 4;
            }
            continue;
        }
        // A line feeds at most one row. An older name counts just when the list lacks the new key:
        // "border width=0.6" alone sets linewidth, but beside "map border width=0.4" it matches no
        // row here. The outcome therefore does not depend on which of the two lines comes first.
        for (const TmapKey& mk : mapKeys())
            if (k == mk.key || (mk.older && k == mk.older && !r_pageKeys::hasKey(list, mk.key))) {
                mk.read(*this, v);
                break;
            }
    }
    // The project file the item names is loaded into its map core by the project, which owns the
    // cores; originalScale, originalX and originalY come from it there.
}

void Tmapdata::saveToList(TStringList& list) const {
    // Made at each save: the default fonts follow the program's font, which may change.
    const Tmapdata defaults;
    // Rows are written under their present key, so a list loaded through an older name is saved
    // with the new one.
    for (const TmapKey& mk : mapKeys()) {
        const std::string text = mk.text(*this);
        if (alwaysWritten(mk.key) || text != mk.text(defaults))
            list.add(std::string(mk.key) + "=" + text);
    }
}

// With the defaults, a frame of 3 mm and a collar of 10 mm, types 2 and 3 give 3 mm, types 4 and 5
// give 13 mm and other types give 0.
double Tmapdata::marginmm() const {
    switch (collarType) {
    case 2:
    case 3:
        return framewidth;
    case 4:
    case 5:
        return collarwidth + framewidth;
    default:
        return 0;
    }
}

void Tmapdata::getExtent(double widthmm, double heightmm, double& x1, double& y1, double& x2,
                         double& y2) const {
    // Scale / 1000 is the metres on the ground for one millimetre on paper. At scale 10000 a box
    // 100 mm wide covers 1000 m, so hw is 500 and a centre of 100000 gives x from 99500 to 100500.
    // y1 is the lower coordinate.
    const double hw = scale / 1000 * widthmm / 2;
    const double hh = scale / 1000 * heightmm / 2;
    x1 = centrex - hw;
    x2 = centrex + hw;
    y1 = centrey - hh;
    y2 = centrey + hh;
}

bool Tmapdata::getProjectCentre(const std::string& fileName, double& x, double& y, double& scale) {
    // With no projection object, the same numbers as in clear() stand in.
    const double dx = projection ? projection->defaultX : 100000;
    const double dy = projection ? projection->defaultY : 100000;
    const double ds = projection ? projection->defaultScale : 10000;
    // The results are filled in before the file test, so the caller has a usable view even when
    // the answer is false.
    x = dx;
    y = dy;
    scale = ds;
    if (!r_fileBase::FileExists(fileName))
        return false;
    TQVini ini(fileName, true);
    const std::string sec = ini.sectionExists("version 4 project") ? "map 1" : "Map";
    // A stored value that reads as infinity or NaN is replaced by the default for that key.
    auto finite = [](double v, double fallback) { return std::isfinite(v) ? v : fallback; };
    x = finite(ini.readFloatUK(sec, "centre x", dx), dx);
    y = finite(ini.readFloatUK(sec, "centre y", dy), dy);
    scale = finite(ini.readFloatUK(sec, "scale", ds), ds);
    return true;
}

} // namespace qv
