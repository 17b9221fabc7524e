/*
 * Builds and frees the style object, and reads, writes and compares style values. A value lives in
 * an object's list of (code, value) pairs or, for negative codes, in a field of the object;
 * getvalue and setvalue hide the difference, and setValues and isVarious work on whole selections.
 * The list leaves out values equal to the defaults in fsd, so getvalue falls back on defaultValue
 * when it finds no pair. restoreDefaults makes the list a copy of a style set entry, and isEqual
 * tests whether it still matches one.
 */
#include "styles/TmicroStyle.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TrgnMake.h"
#include "foundation/Tos.h"
#include "foundation/Ttrans.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "styles/TFancyStyleData.h"
#include "styles/TlineDraw.h"
#include "styles/TmicroArray.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroSymbols.h"
#include "styles/TpolyClip.h"
#include "styles/TtextMan.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace r_microStyle {
int32_t defaultArrowStyle = 8;
double defaultArrowWidth = 0.4;
double scaleForLegend = 0;
TmicroStyle* sysMs = nullptr;
} // namespace r_microStyle

namespace {

// The name must be longer than the extension, so ".styles" alone is refused; "Parks.STYLES" passes
// because A to Z are lowered before the comparison.
bool isStylesFile(const std::string& name) {
    const std::string ext = ".styles";
    if (name.size() <= ext.size())
        return false;
    std::string tail = name.substr(name.size() - ext.size());
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return tail == ext;
}

int32_t mod10000(int32_t n) {
    return n % 10000;
}

} // namespace

TmicroStyle::TmicroStyle(const std::string& fileName) : fname(fileName) {
    fsd = std::make_unique<TFancyStyleData>();
    lineDraw = std::make_unique<TlineDraw>();
    lineDraw->ms = this;
    pc = lineDraw->pc.get();
    pc->ms = this;
    pc->smallMasks = true;
    textMan = std::make_unique<TtextMan>();
    trans = std::make_unique<Ttrans>();
    selcolour = r_colour::FadeColour(0x00FFFF, 0x0000FF, 50);
    // Receives this object while it is still being built: fsd, lineDraw, textMan and trans exist
    // by now, but fsymbols is still null.
    microLibrary = std::make_unique<TmicroLibrary>(fileName, this);
    // The built-in symbols come from the resources folder only, never from the working folder.
    fsymbols = std::make_unique<TmicroSymbols>(
        os && !os->resourcedir.empty() ? os->resourcedir + "symbols.ini" : std::string());
    // The shared colour library lives in the configuration folder, so it needs the services
    // object.
    if (!colourLibrary && os)
        colourLibrary = new TcolourLibrary();
    // Like colourLibrary, made by the first style that finds it missing and not freed by the
    // destructor, so later styles share it.
    if (!lineman)
        lineman = new TlineMan();
}

TmicroStyle::~TmicroStyle() {
    if (microLibrary && !readOnly && isStylesFile(fname)) {
        // Written back only when read whole and changed since; never over a file that failed
        // to load, which would replace it by the defaults.
        if (microLibrary->loadError.empty() && microLibrary->anyChange())
            (void)microLibrary->savetofile(fname);
    }
    // The set was given a pointer to this object; left to member destruction, it would go only
    // after trans, fsymbols and textMan.
    microLibrary.reset();
}

void TmicroStyle::clear() {
    fsd->clear();
    showBoundaries = true;
}

int32_t TmicroStyle::defaultValue(int32_t code) const {
    return code < 0 ? 0 : fsd->getDefault(code);
}

int32_t TmicroStyle::getvalue(const Tgob& gob, int32_t code) const {
    if (code >= 0) {
        for (const TPoint& p : gob.microstyle)
            if (p.x == code)
                return p.y;
        return defaultValue(code);
    }
    switch (code) {
    case -3:
        // Rounded because 0.29 times 100 comes out slightly below 29 in floating point, and a
        // plain cast would give 28.
        return static_cast<int32_t>(std::nearbyint(gob.textrotation * 100.0));
    case -4:
        return gob.hJustify();
    case -5:
        return gob.vJustify();
    case -11:
        return mod10000(gob.styleNumber);
    default:
        return 0;
    }
}

void TmicroStyle::setvalue(Tgob& gob, int32_t code, int32_t value) {
    if (code >= 0) {
        auto& list = gob.microstyle;
        const auto it =
            std::find_if(list.begin(), list.end(), [code](const TPoint& p) { return p.x == code; });
        // A default is stored as the absence of a pair: if code 20 defaults to 0, setting it to 0
        // turns (1, 57), (20, 3) into (2, 57) once the loop below has run.
        if (value != defaultValue(code)) {
            if (it != list.end())
                it->y = value;
            else
                list.push_back({code, value});
        } else if (it != list.end()) {
            list.erase(it);
        }
        // Runs even when the value set is the one already held, so such a call also ends the
        // object's standing as an unchanged copy.
        for (TPoint& p : list)
            if (p.x == 1) {
                p.x = 2;
                break;
            }
        return;
    }
    switch (code) {
    // The ten-thousands carry the object type: 12 is stored as 10012 for a line and 20012 for a
    // point, and getvalue strips them again, which gives back the same number only for values from
    // 0 to 9999.
    case -11:
        switch (gob.fobtype) {
        case obPoint:
            gob.styleNumber = value + 20000;
            break;
        case obLine:
            gob.styleNumber = value + 10000;
            break;
        case obPolygon:
            gob.styleNumber = value;
            break;
        case obText:
            gob.styleNumber = value + 30000;
            break;
        default:
            break;
        }
        break;
    case -5:
        gob.setVjustify(value);
        break;
    case -4:
        gob.setHjustify(value);
        break;
    case -3:
        gob.textrotation = value / 100.0;
        break;
    default:
        break;
    }
}

void TmicroStyle::setValues(TgobArray& objects, int32_t code, int32_t value) {
    for (int32_t i = 0; i < objects.getcount(); ++i)
        if (Tgob* g = objects.getItem(i))
            setvalue(*g, code, value);
}

// Each object is compared with the first one present, so an empty selection or a single object is
// not various. Captions, notes and categories have their own cases because getvalue answers 0 for
// their codes.
bool TmicroStyle::isVarious(TgobArray& objects, int32_t code) const {
    Tgob* first = nullptr;
    for (int32_t i = 0; i < objects.getcount(); ++i) {
        Tgob* g = objects.getItem(i);
        if (!g)
            continue;
        if (!first) {
            first = g;
            continue;
        }
        switch (code) {
        case -11:
            // The remainder keeps its sign, so a negative number counts as various even when both
            // objects hold the same one.
            if (mod10000(g->styleNumber) < 0 ||
                mod10000(g->styleNumber) != mod10000(first->styleNumber))
                return true;
            break;
        case -8:
            if (g->category != first->category)
                return true;
            break;
        case -7:
            if (g->notes != first->notes)
                return true;
            break;
        case -6:
            if (g->getcaption() != first->getcaption())
                return true;
            break;
        default:
            if (getvalue(*g, code) != getvalue(*first, code))
                return true;
            break;
        }
    }
    return false;
}

bool TmicroStyle::isVarious(const TmicroArray& styles, int32_t code) const {
    const TmicroLibraryItem* first = nullptr;
    for (const TmicroLibraryItem* e : styles.a) {
        if (!e)
            continue;
        if (!first) {
            first = e;
            continue;
        }
        bool differs = false;
        switch (code) {
        case -12:
            differs = e->legName != first->legName;
            break;
        case -11:
            // Whole numbers are compared here, not remainders as for objects, so 5 and 10005
            // differ.
            differs = e->UserStyleNum < 0 || e->UserStyleNum != first->UserStyleNum;
            break;
        case -10:
            differs = e->legLabel != first->legLabel;
            break;
        case -9:
            differs = e->name != first->name;
            break;
        case -8:
            differs = e->category != first->category;
            break;
        case -7:
            differs = e->notes != first->notes;
            break;
        default:
            differs = e->getvalue(code) != first->getvalue(code);
            break;
        }
        if (differs)
            return true;
    }
    return false;
}

bool TmicroStyle::isEqual(const TmicroLibraryItem& entry, const Tgob& gob) const {
    // The object's list has one pair more than the entry, its (1, id) or (2, id) mark, so an entry
    // with 3 codes needs a list of 4.
    if (gob.microstyle.size() != entry.codes.size() + 1)
        return false;
    for (const TPoint& p : gob.microstyle) {
        // Passes over the mark, so the id is not compared; the other pairs may stand in any order.
        if (p.x >= 0 && p.x <= 2)
            continue;
        const auto it = std::find_if(entry.codes.begin(), entry.codes.end(),
                                     [&p](const TPoint& q) { return q.x == p.x; });
        if (it == entry.codes.end() || it->y != p.y)
            return false;
    }
    return true;
}

// Replaces the list alone: rotation, justification and styleNumber stay as they were. The mark has
// code 1, so the object counts as an unchanged copy until setvalue next gets a code from 0 up.
void TmicroStyle::restoreDefaults(const TmicroLibraryItem& entry, Tgob& gob) const {
    gob.microstyle.clear();
    gob.microstyle.push_back({1, static_cast<int32_t>(entry.uid)});
    gob.microstyle.insert(gob.microstyle.end(), entry.codes.begin(), entry.codes.end());
}

std::string TmicroStyle::getCaption(const Tgob& gob) const {
    return gob.getcaption();
}

} // namespace qv
