// The font registry: the font list and IDs, loose names, private font files, turned fonts and
// the measurement of fonts by their capitals.
#include "foundation/TfontMan.h"

#include "foundation/TfontMan_p.h"
#include "foundation/Tos.h"
#include "platform/base/CodePage.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Font.h"
#include "platform/sys/Paths.h"

#include <cmath>
#include <cstdlib>

namespace qv {

using namespace plat::gfx;

namespace r_Font_p {

// Records the text as a path instead of painting it, turns the path into a region and takes its
// bounds. The result is the box of the ink itself, not of the character cell. Text without ink,
// such as a blank, gives nullopt, so callers must handle a missing box.
std::optional<TRect> textPathBox(DC& dc, int32_t x, int32_t y, std::string_view s) {
    if (!dc.beginPath())
        return std::nullopt;
    textOut(dc, x, y, s);
    dc.endPath();
    const std::optional<Region> rgn = dc.pathToRegion();
    if (!rgn || rgn->empty())
        return std::nullopt;
    return rgn->bounds();
}

// Asks the device context first and falls back to the font's own pixelsPerInch when there is no
// context or it reports no positive density. ppmm and VisualFontHeight both use this value, so
// their conversions agree.
int32_t logPixelsY(const plat::gfx::Canvas& canvas) {
    if (const DC* dc = canvas.handle()) {
        const int v = dc->getDeviceCaps(LOGPIXELSY);
        if (v > 0)
            return v;
    }
    return canvas.font().pixelsPerInch();
}

} // namespace r_Font_p

using r_Font_p::logPixelsY;
using r_Font_p::textPathBox;

// ---- construction

TfontMan::TfontMan() {
    build(fontFamilies());
}

TfontMan::TfontMan(const std::vector<std::string>& installed) {
    build(installed);
}

TfontMan::~TfontMan() {
    // The reference canvas goes before its DC, the DC before its bitmap.
    refcv_.reset();
    refdc_.reset();
    refbm.reset();
}

// Fills the list unsorted and sorts it once at the end. rebuildIds has to follow the sort, because
// ffontId is matched to the names by index.
void TfontMan::build(std::vector<std::string> names) {
    ffonts.clear();
    ffonts.setSorted(false);
    // Vertical-writing faces ("@" names) are never offered.
    for (std::size_t i = names.size(); i-- > 0;)
        if (!names[i].empty() && names[i][0] == '@')
            names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
    for (std::string& n : names)
        ffonts.add(std::move(n));
    ffonts.setSorted(true);
    rebuildIds();
    // The last choice, "Tahoma", is taken without looking it up, so SansSerif may name a font that
    // is not in the list.
    if (ffonts.indexOf("Open Sans") >= 0)
        fsans = "Open Sans";
    else if (ffonts.indexOf("Lato") >= 0)
        fsans = "Lato";
    else
        fsans = "Tahoma";
    antiAlias = true;
}

// Must run after every change to the order or number of names, since ffontId[i] belongs to
// ffonts[i]. arialID stays 0 unless an entry is spelled exactly "Arial".
void TfontMan::rebuildIds() {
    ffontId.assign(static_cast<std::size_t>(ffonts.count()), 0);
    arialID = 0;
    for (int i = 0; i < ffonts.count(); ++i) {
        const int32_t id = fontIdOf(ffonts[i]);
        ffontId[static_cast<std::size_t>(i)] = id;
        if (ffonts[i] == "Arial")
            arialID = id;
    }
}

// ---- names and IDs

int32_t TfontMan::fontIdOf(std::string_view fontname) {
    std::string bytes = plat::fromUtf8Lossy(fontname, plat::CodePage::Cp1252);
    if (bytes.size() > 255)
        bytes.resize(255);
    if (bytes.empty())
        return 0;
    uint32_t hash = 0;
    for (std::size_t p = 1; p <= bytes.size(); ++p) {
        const auto b = static_cast<uint8_t>(bytes[p - 1]);
        // The weight depends on the position, so names with the same letters in another order
        // usually differ. It repeats every 37 bytes and is 0 at byte 37.
        hash += static_cast<uint32_t>((7 * p) % 37) * b;
    }
    // The remainder is at most 65534 and so fits the upper 16 bits. From 32768 upwards the signed
    // ID comes out negative.
    hash %= 65535;
    const auto first = static_cast<uint8_t>(bytes.front());
    const auto last = static_cast<uint8_t>(bytes.back());
    const uint32_t id = first + (uint32_t{last} << 8) + (hash << 16);
    return static_cast<int32_t>(id);
}

// An unknown name and "Arial" give the same answer, so the result cannot tell whether a font is
// installed.
int32_t TfontMan::fontID(const std::string& fontname) const {
    if (fontname == "Arial")
        return arialID;
    const int i = ffonts.indexOf(fontname);
    return i < 0 ? arialID : ffontId[static_cast<std::size_t>(i)];
}

// Two names can share an ID; the earlier one in sorted order then wins. When Arial is not listed,
// arialID is 0 and an ID of 0 still reads as "Arial".
std::string TfontMan::fontnameFromId(int32_t id) const {
    if (id == arialID)
        return "Arial";
    for (std::size_t i = 0; i < ffontId.size(); ++i)
        if (ffontId[i] == id)
            return ffonts[static_cast<int>(i)];
    return "Arial";
}

// The attempts run from strict to loose. An exact hit returns the caller's own spelling, the later
// ones the spelling in the list. An empty name matches the first entry by prefix, and only an
// empty list gives an empty string.
std::string TfontMan::getFontName(const std::string& name) const {
    if (ffonts.indexOf(name) >= 0)
        return name;
    for (const char* suffix : {" Regular", " Rg"}) {
        const int i = ffonts.indexOf(name + suffix);
        if (i >= 0)
            return ffonts[i];
    }
    for (int i = 0; i < ffonts.count(); ++i)
        if (ffonts[i].starts_with(name))
            return ffonts[i];
    const int arial = ffonts.indexOf("Arial");
    if (arial >= 0)
        return ffonts[arial];
    return ffonts.empty() ? std::string() : ffonts[0];
}

bool TfontMan::addTTF(const std::string& filename, const std::string& name) {
    // This test comes before the file is touched, so adding a listed name again loads nothing
    // twice.
    if (ffonts.indexOf(name) >= 0)
        return true;
    if (!plat::isRegularFile(filename))
        return false;
    // A file that holds no font is refused rather than listed under a name nothing can draw.
    if (addFontResourceEx(filename, FR_PRIVATE) <= 0)
        return false;
    // The sorted list puts the name in place; the IDs are rebuilt to stay at the same indexes.
    ffonts.add(name);
    rebuildIds();
    return true;
}

HFONT TfontMan::anglefont(int32_t height, int32_t angle10, bool bold, bool italic,
                          const std::string& font) {
    std::string name = font;
    const std::size_t bracket = name.find('[');
    if (bracket != std::string::npos)
        name.resize(bracket > 0 ? bracket - 1 : 0);
    LogFont lf;
    // A negative height asks for the height of the characters rather than of the whole cell.
    lf.height = -height;
    lf.width = 0;
    // Escapement counts counter-clockwise, hence the change of sign: angle10 = 900 becomes -900, a
    // quarter turn clockwise. The orientation gets the same value so that the glyphs turn with
    // their baseline.
    lf.escapement = angle10 == 0 ? 0 : -angle10;
    lf.orientation = lf.escapement;
    lf.weight = bold ? FW_BOLD : FW_NORMAL;
    lf.italic = italic;
    lf.underline = false;
    lf.strikeOut = false;
    lf.charSet = DEFAULT_CHARSET;
    lf.outPrecision = OUT_DEFAULT_PRECIS;
    lf.clipPrecision = CLIP_LH_ANGLES;
    lf.quality = PROOF_QUALITY;
    lf.pitchAndFamily = 4;
    lf.faceName = name;
    try {
        return Font::create(lf);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// ---- measurement

TfontMan::Canvas& TfontMan::refCv() {
    if (!refcv_) {
        refbm = std::make_unique<Bitmap>(1, 1, PixelFormat::Bgr24);
        refdc_ = std::make_unique<DC>(refbm.get());
        // A bitmap made for the screen measures at the screen's pixel density.
        DeviceCaps caps;
        const int32_t screenDpi = screenMetrics().dpi > 0 ? screenMetrics().dpi : 96;
        caps.logPixelsX = screenDpi;
        caps.logPixelsY = screenDpi;
        refdc_->setDeviceCaps(caps);
        refcv_ = std::make_unique<Canvas>(refdc_.get());
    }
    return *refcv_;
}

TfontRec* TfontMan::cached(const std::string& fontname) const {
    const int i = ffonts.indexOf(fontname);
    return i < 0 ? nullptr : dynamic_cast<TfontRec*>(ffonts.objects(i));
}

// Measures "A" and "m" at 100 points, first in Arial and then in the font asked for, and divides
// by 100 to get values per point. The large size keeps the effect of whole-pixel boxes small. A
// listed font is measured once and then answered from its TfontRec.
double TfontMan::fontfactor(const std::string& name, double& topgap, double& baseline,
                            double& pttomm, double& pttommLower) {
    // A copy: the name may be the reference canvas's own font name, which measuring changes.
    const std::string fontname = name;
    if (const TfontRec* rec = cached(fontname)) {
        topgap = rec->top;
        baseline = rec->baseline;
        pttomm = rec->pttomm;
        pttommLower = rec->pttommLower;
        return rec->height;
    }
    Canvas& cv = refCv();
    DC& dc = *cv.handle();
    // The reference canvas may be the one a caller measures on (refCanvas): its font comes back.
    const r_Font_p::FontKeeper keep(cv);
    cv.pen().setWidth(1);
    cv.font().setSize(100);
    cv.font().setName("Arial");
    // With top alignment at y = 0, the top of the box is the gap above the capital and its bottom
    // is the distance to the baseline.
    dc.setTextAlign(TA_LEFT | TA_TOP);
    // In opaque mode a text path would take in the character's background box, and the height of
    // the cell would be measured instead of the letter.
    dc.setBkMode(TRANSPARENT);
    TRect boxA = textPathBox(dc, 0, 0, "A").value_or(TRect{});
    TRect boxM = textPathBox(dc, 0, 0, "m").value_or(TRect{});
    const double arialA = boxA.height() / 100.0;

    cv.font().setName(fontname);
    dc.setBkMode(TRANSPARENT);
    double factor = 1;
    // If the font yields no outline for "A", both boxes keep Arial's values and the factor stays
    // 1.
    if (const std::optional<TRect> a = textPathBox(dc, 0, 0, "A")) {
        boxA = *a;
        // If Arial's "A" were 100 pixels high and this font's 80, the factor would be 1.25: the
        // font must be set a quarter larger to match Arial.
        factor = boxA.height() == 0 ? 1 : arialA / (boxA.height() / 100.0);
        boxM = textPathBox(dc, 0, 0, "m").value_or(TRect{});
    }
    topgap = boxA.top / 100.0;
    baseline = boxA.bottom / 100.0;
    dpi = dc.getDeviceCaps(LOGPIXELSY);
    // Pixels per millimetre times the 100 points measured. At 96 dpi this is about 378, so a
    // capital 100 pixels high gives about 0.265 mm per point.
    const double pixelsPerPoint100 = dpi * 100 / 25.4;
    pttomm = boxA.height() / pixelsPerPoint100;
    pttommLower = boxM.height() / pixelsPerPoint100;

    const int i = ffonts.indexOf(fontname);
    // Only listed names have an entry to hang a record on; others are measured anew on each call.
    // recs_ owns the record and the list keeps a bare pointer, which stays valid as recs_ grows.
    if (i >= 0) {
        auto rec = std::make_unique<TfontRec>();
        rec->top = topgap;
        rec->baseline = baseline;
        rec->pttomm = pttomm;
        rec->pttommLower = pttommLower;
        rec->height = factor;
        ffonts.setObject(i, rec.get());
        recs_.push_back(std::move(rec));
    }
    return factor;
}

double TfontMan::fontfactor(const std::string& fontname, double& topgap) {
    double baseline = 0;
    double pttomm = 0;
    double lower = 0;
    return fontfactor(fontname, topgap, baseline, pttomm, lower);
}

double TfontMan::fontfactor(const std::string& fontname) {
    double topgap = 0;
    return fontfactor(fontname, topgap);
}

double TfontMan::fontsize(const std::string& fontname, double mms) {
    double topgap = 0;
    double baseline = 0;
    double pttomm = 0;
    double lower = 0;
    fontfactor(fontname, topgap, baseline, pttomm, lower);
    // Only a registry without any font measures no capitals at all.
    return pttomm > 0 ? mms / pttomm : 0;
}

int32_t TfontMan::fontsizePx(const std::string& fontname, double mms) {
    return plat::round32(fontsize(fontname, mms));
}

double TfontMan::fontsizemm(const std::string& fontname, double points) {
    double topgap = 0;
    double baseline = 0;
    double pttomm = 0;
    double lower = 0;
    fontfactor(fontname, topgap, baseline, pttomm, lower);
    return points * pttomm;
}

double TfontMan::MMtoPoints(const std::string& fontname) {
    return fontsize(fontname, 1);
}

double TfontMan::ppmm(const Canvas& canvas) {
    return logPixelsY(canvas) / 25.4;
}

int32_t TfontMan::fontHeight(const Canvas& canvas, const std::string& fontname, double mms) {
    const double p = canvas.font().pixelsPerInch();
    // There are 72 points to the inch: a size of 12 points at 96 pixels per inch gives -16.
    return -plat::round32(p * fontsize(fontname, mms) / 72);
}

int32_t TfontMan::fontHeight(const Canvas& /*canvas*/, const std::string& fontname,
                             double ppmmValue, double mms) {
    // ppmmValue x 25.4 is the density in pixels per inch, so the caller's density replaces the
    // canvas's.
    return -plat::round32(fontsize(fontname, mms) * ppmmValue * 25.4 / 72);
}

int32_t TfontMan::fontHeight(const Canvas& canvas, double visualHeight) {
    const double p = canvas.font().pixelsPerInch();
    // The height arrives in pixels and is first turned into millimetres at the canvas's density,
    // because fontsize expects those.
    return -plat::round32(p * fontsize(canvas.font().name(), visualHeight / ppmm(canvas)) / 72);
}

double TfontMan::VisualFontHeight(const Canvas& canvas) {
    double topgap = 0;
    double baseline = 0;
    double pttomm = 0;
    double lower = 0;
    const int32_t points = canvas.font().size();
    fontfactor(canvas.font().name(), topgap, baseline, pttomm, lower);
    const double h = std::abs(points * pttomm * ppmm(canvas));
    // Rescales from the canvas's density to the reference one: 200 pixels at 600 dpi become 32 at
    // 96 dpi. dpi is set by a measurement, so fontfactor has to be called before this line.
    double v = h * dpi / logPixelsY(canvas);
    if (includeLowerHt)
        v *= baseline;
    return v;
}

void TfontMan::fontSpace(Canvas& canvas, int32_t percent) {
    if (DC* dc = canvas.handle())
        dc->setTextCharacterExtra(
            plat::round32(percent * std::abs(static_cast<double>(canvas.font().height())) / 100));
}

void TfontMan::spacing(Canvas& canvas, int32_t percent) {
    fontSpace(canvas, percent);
}

int32_t TfontMan::CharactersInFont(Canvas& canvas) {
    // Cleared before anything can fail, so a failed call leaves an empty list and not the codes of
    // an earlier font.
    charsInFont.clear();
    GlyphSet set;
    DC* dc = canvas.handle();
    if (!dc || !getFontUnicodeRanges(*dc, set))
        return 0;
    std::string one;
    for (const WcRange& r : set.ranges) {
        for (uint32_t k = 0; k < r.glyphs; ++k) {
            const uint32_t code = r.low + k;
            if (code <= 32 || code > 0x10FFFF)
                continue;
            one.clear();
            plat::appendUtf8(one, static_cast<char32_t>(code));
            if (canvas.textWidth(one) > 0)
                charsInFont.push_back(static_cast<int32_t>(code));
        }
    }
    return static_cast<int32_t>(charsInFont.size());
}

void TfontMan::DisableAntiAliasing(plat::gfx::TFont& font) {
    const HFONT h = font.handle();
    if (!h)
        return;
    LogFont lf = h->logFont();
    lf.quality = NONANTIALIASED_QUALITY;
    font.setHandle(Font::create(lf));
}

uint32_t TfontMan::align(Canvas& canvas, uint32_t value) {
    DC* dc = canvas.handle();
    if (!dc)
        return 0;
    const uint32_t old = dc->textAlign();
    // The mask 7 keeps the horizontal bits and the update flag while the old vertical bits are
    // dropped. Any other value replaces the whole alignment, so the returned old value can be
    // passed back to restore it.
    if (value == TA_BOTTOM)
        dc->setTextAlign((old & 7u) | TA_BOTTOM);
    else
        dc->setTextAlign(value);
    return old;
}

void TfontMan::getJustify(const Canvas& canvas, int32_t& hjustify, int32_t& vjustify) {
    const DC* dc = canvas.handle();
    const uint32_t a = dc ? dc->textAlign() : 0;
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so it has to be compared in full and tested
    // first. The same holds below for TA_BASELINE (24) and TA_BOTTOM (8).
    if ((a & TA_CENTER) == TA_CENTER)
        hjustify = TA_CENTER;
    else if (a & TA_RIGHT)
        hjustify = TA_RIGHT;
    else
        hjustify = 0;
    if ((a & TA_BASELINE) == TA_BASELINE)
        vjustify = TA_BASELINE;
    else if (a & TA_BOTTOM)
        vjustify = TA_BOTTOM;
    else
        vjustify = 0;
}

} // namespace qv
