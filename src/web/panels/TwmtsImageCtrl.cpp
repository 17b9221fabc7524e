/*
 * Draws a web tile service into an off-screen image of a chosen centre, resolution and pixel size,
 * then saves it with a world file. The edits are the source of the values: each accepted change
 * rereads all five into the view, which then supplies the extent for painting, drawing and the
 * world file. The projection chooser works directly on the coordinate system object that drawing
 * uses. Values are loaded from the settings at construction and written back after an image was
 * saved, under the same keys.
 */
#include "web/panels/TwmtsImageCtrl.h"

#include "bitmap/Twic.h"
#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/r_edit.h"
#include "coords/TlatLong.h"
#include "coords/TlatLong2.h"
#include "coords/panels/TprojPanelLite.h"
#include "foundation/TQVini.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "raster/r_BitBase.h"
#include "web/TWebTiles.h"
#include "web/panels/TpreviewImage.h"
#include "web/panels/webPanels_p.h"
#include "web/r_wmts.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>

namespace qv {

namespace {

using webPanels::gp;

constexpr int32_t kDrawing = 1, kBmp = 3, kTiff = 4, kJpeg = 5;
// This projection code means that the system is given by a separate EPSG number, kept under its
// own settings key.
constexpr int32_t kEpsgSystem = 10000;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kRed = 0x0000FF;
const char* const kSection = "wmts";

// A whole number above 0 (64 bits); false for anything else.
bool positiveWhole(const std::string& text, int64_t& value) {
    // strtoll stops at the first character it cannot use, so "3000px" leaves end at "p" and is
    // refused, as is "10.5". errno is cleared first because strtoll sets it on overflow but does
    // not reset it on success.
    const std::string t = Tos::Trim(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (errno != 0 || end == t.c_str() || *end != '\0' || v <= 0)
        return false;
    value = v;
    return true;
}

// The lenient reading of updatestats: text that is not a number reads as 0.
double lenient(const std::string& text) {
    // A result of 0 for a width or height makes withinLimit fail, so unreadable text disables
    // saving rather than raising an error.
    double v = 0;
    return webPanels::readNumber(text, v) ? v : 0;
}

std::string numberText(int32_t decimals, double v) {
    return os ? os->DoubleToStr(decimals, v) : Tos::DoubleToStrUK(decimals, v);
}

} // namespace

// Builds the panel from the saved settings. latLong has its projection before projBox is created
// on it, and updatestats comes last because it reads all five edits and switches okBut.
TwmtsImageCtrl::TwmtsImageCtrl(plat::ui::TComponent* aowner)
    : TwebToolPanel(aowner), latLong(std::make_unique<TlatLong2>()), vw(std::make_unique<Tview>()) {
    TQVini& ini = r_base::settings();
    const int32_t code = Tos::StrToInt(ini.readString(kSection, "projection", "0"));
    latLong->setProj(code);
    if (code == kEpsgSystem)
        latLong->setEpsg(Tos::StrToInt(ini.readString(kSection, "epsg", "27700")));
    projBox = new TprojPanelLite(this, *latLong);
    projBox->onChange = {this, &TwmtsImageCtrl::doClick};
    auto edit = [this, &ini](const char* setting, const char* def) {
        auto* e = new Tedit(this);
        e->setParent(this);
        // The text is set before onChange is connected. Otherwise loading xedit could run
        // updatestats while the later edits are still null.
        e->settext(ini.readString(kSection, setting, def));
        e->onChange = {this, &TwmtsImageCtrl::doClick};
        return e;
    };
    xedit = edit("last x", "100000");
    yedit = edit("last y", "100000");
    mpedit = edit("mp", "10.0000");
    widedit = edit("width", "3000");
    heiEdit = edit("height", "3000");
    auto button = [this](const char* caption) {
        auto* b = new TQVbutton(this);
        b->setParent(this);
        b->setCaption(word("utility", caption));
        b->onClick = {this, &TwmtsImageCtrl::doClick};
        return b;
    };
    extentBut = button("Define extent from DRA file");
    okBut = button("Save image");
    setBounds(left(), top(), gp(300), gp(375));
    doResize();
    updatestats();
}

// Members are destroyed before the base class, so a chooser left for the base to clean up would
// outlive the latLong it refers to.
TwmtsImageCtrl::~TwmtsImageCtrl() {
    markDestroying();
    // The chooser edits the coordinate system: it goes first.
    delete projBox;
    // doResize tests this pointer and returns when it is null.
    projBox = nullptr;
}

void TwmtsImageCtrl::setName(const std::string& service) {
    fname = service;
    (void)r_wmts::getUrl(service, zoomLimit, url);
    invalidate();
}

// Copies all five edits into the view, whichever one changed. When the size is out of range the
// box keeps its last permitted size, so the painted extent still belongs to that one, around the
// new centre and resolution.
void TwmtsImageCtrl::updatestats() {
    vw->centrex = lenient(xedit->gettext());
    vw->centrey = lenient(yedit->gettext());
    vw->setmp(lenient(mpedit->gettext()));
    imageWidth = webPanels::pixelCount(lenient(widedit->gettext()));
    imageHeight = webPanels::pixelCount(lenient(heiEdit->gettext()));
    // The view's box only ever holds a size that may be drawn.
    if (withinLimit())
        vw->box = {0, 0, static_cast<int32_t>(imageWidth), static_cast<int32_t>(imageHeight)};
    okBut->setEnabled(withinLimit());
    invalidate();
}

// The limit itself is excluded: 3000 by 5000 is exactly 15000000 and refused, while 3000 by 4999
// passes.
bool TwmtsImageCtrl::withinLimit() const {
    // Both counts are bounded by pixelCount, so the product stays inside 64 bits.
    return imageWidth > 0 && imageHeight > 0 && imageWidth * imageHeight < kPixelLimit;
}

std::string TwmtsImageCtrl::pickFile(bool save, const TpickTypes& types,
                                     const plat::ui::TControl* near) {
    if (onPickFile)
        return onPickFile(save, types, save ? "wmts image" : "dra");
    Tpick picker;
    const bool ok = save ? picker.Save(near, "wmts image", types) : picker.Open(near, "dra", types);
    return ok ? picker.getFname() : std::string();
}

// Draws into a bitmap owned by this call and lends it to the view for that time. Missing tiles do
// not make it fail: true means that the image and its world file were written, and failedTiles
// tells how many tiles are lacking.
bool TwmtsImageCtrl::saveImage(const std::string& file) {
    failedTiles = 0;
    // withinLimit also vouches for vw->box, which updatestats sets only for a permitted size.
    if (!withinLimit() || vw->mp() <= 0)
        return false;
    plat::gfx::Bitmap bm(vw->box.width(), vw->box.height(), plat::gfx::PixelFormat::Bgr24);
    // White is the background wherever no tile gets drawn. The fill goes row by row, three bytes
    // per pixel, so it does not assume that rows lie next to each other in memory.
    for (int32_t y = 0; y < bm.height(); ++y)
        std::fill_n(bm.scanLine(y), static_cast<std::size_t>(bm.width()) * 3, uint8_t{255});
    vw->fbm = &bm;
    {
        // The inner block ends the tile object while the bitmap is still attached to the view; its
        // failure count is copied out before that.
        TWebTiles tiles(fname, zoomLimit, url);
        tiles.Draw(*vw, *latLong);
        failedTiles = tiles.failedCnt;
    }
    // The bitmap is local, so the view must not keep its address after this call.
    vw->fbm = nullptr;
    // The corner comes from the view that was just drawn, so image and world file describe the
    // same area. The world file is skipped when the image could not be saved.
    const bool written =
        r_wic::BMsave(bm, file) && r_BitBase::MakeWorldFile(file, bm.width(), bm.height(),
                                                            vw->leftx(), vw->bottomy(), vw->mp());
    if (!written)
        r_base::yo(word("utility", "The image could not be written") + ": " + file);
    else if (failedTiles > 0)
        r_base::yo(std::to_string(failedTiles) + " tiles could not be fetched");
    else
        r_edit::done();
    return written;
}

void TwmtsImageCtrl::writeSettings() {
    TQVini& ini = r_base::settings();
    ini.writestring(kSection, "last x", std::to_string(std::llround(vw->centrex)));
    ini.writestring(kSection, "last y", std::to_string(std::llround(vw->centrey)));
    ini.writestring(kSection, "mp", Tos::DoubleToStrUK(4, vw->mp()));
    ini.writestring(kSection, "width", std::to_string(imageWidth));
    ini.writestring(kSection, "height", std::to_string(imageHeight));
    const int32_t code = latLong->projType();
    ini.writestring(kSection, "projection", std::to_string(code));
    // For other projections the stored EPSG number is left as it was.
    if (code == kEpsgSystem)
        ini.writestring(kSection, "epsg", std::to_string(latLong->latLong().epsgCode));
    (void)ini.save();
}

// An edit must hold a usable value itself before anything is updated, so clearing a field while
// typing changes nothing at first. updatestats then reads the other edits leniently: a width left
// as "abc" counts as 0 at the next change of another field and disables saving.
void TwmtsImageCtrl::doClick(plat::TObject* sender) {
    try {
        double v = 0;
        int64_t n = 0;
        if (sender == xedit || sender == yedit) {
            if (webPanels::readNumber(static_cast<Tedit*>(sender)->gettext(), v))
                updatestats();
        } else if (sender == mpedit) {
            if (webPanels::readNumber(mpedit->gettext(), v) && v > 0)
                updatestats();
        } else if (sender == widedit || sender == heiEdit) {
            if (positiveWhole(static_cast<Tedit*>(sender)->gettext(), n))
                updatestats();
        } else if (sender == projBox) {
            // The chooser has already changed latLong, and the view's numbers do not depend on it,
            // so a repaint is enough.
            invalidate();
        } else if (sender == extentBut) {
            TpickTypes types;
            types.set(kDrawing);
            const std::string file = pickFile(false, types, extentBut);
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            // The resolution is kept and the pixel size follows from it: a drawing 5000 units wide
            // at mp 10 gives 500 pixels. mp must be above 0 for the divisions.
            if (!file.empty() && r_Dra::DraBounds(file, x1, y1, x2, y2) && vw->mp() > 0) {
                xedit->settext(numberText(0, std::nearbyint((x1 + x2) / 2)));
                yedit->settext(numberText(0, std::nearbyint((y1 + y2) / 2)));
                widedit->settext(numberText(0, std::nearbyint((x2 - x1) / vw->mp())));
                heiEdit->settext(numberText(0, std::nearbyint((y2 - y1) / vw->mp())));
                // Each settext may already have caused an update from a mix of old and new values;
                // this call settles the final state.
                updatestats();
            }
        } else if (sender == okBut) {
            TpickTypes types;
            types.set(kBmp);
            types.set(kTiff);
            types.set(kJpeg);
            const std::string file = pickFile(true, types, okBut);
            // Settings and preview follow only a written image, so a cancelled or failed export
            // leaves the stored values alone.
            if (!file.empty() && saveImage(file)) {
                writeSettings();
                r_wicPreview::previewImage(file);
            }
        }
    } catch (const std::exception& e) {
        log(std::string("web tile image: ") + e.what());
        r_base::yo(e.what());
    }
}

void TwmtsImageCtrl::resize() {
    TwebToolPanel::resize();
    doResize();
}

void TwmtsImageCtrl::doResize() {
    // A resize can arrive before the constructor has made the controls; projBox being set stands
    // for that.
    if (!projBox)
        return;
    // The controls keep to a column of at most gp(300), however wide the panel is, while the close
    // box follows the real right edge.
    const int32_t w = std::min(width(), gp(300));
    projBox->setBounds(gp(8), gp(28), std::max(w - gp(16), 0), projBox->height());
    // Everything below hangs from t, under the chooser. In gp units the edits start at t to t + 96
    // and extentBut at t + 120; paint puts four extent lines from t + 150 in steps of 16 and the
    // warning at t + 214, just above okBut at t + 224.
    const int32_t t = gp(36) + projBox->height();
    int32_t y = t;
    for (Tedit* e : {xedit, yedit, mpedit, widedit, heiEdit}) {
        e->setBounds(gp(120), y, gp(70), gp(20));
        y += gp(24);
    }
    extentBut->setBounds(gp(120), t + gp(120), extentBut->width(), gp(20));
    okBut->setBounds(w - gp(8) - okBut->width(), t + gp(224), okBut->width(), gp(20));
    closeBox = {width() - gp(18), gp(2), width() - gp(2), gp(18)};
}

void TwmtsImageCtrl::paint() {
    TwebToolPanel::paint();
    paintTitle("Web Map Tile Services image - " + fname);
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    const char* left[] = {"centre x", "centre y", "resolution", "image width", "image height"};
    const char* right[] = {"metres", "metres", "metres per pixel", "pixels", "pixels"};
    // Kept in the same order as the two caption arrays, since one index serves all three.
    const Tedit* edits[] = {xedit, yedit, mpedit, widedit, heiEdit};
    for (int i = 0; i < 5; ++i)
        if (fontman) {
            fontman->CaptionL(c, edits[i], word("utility", left[i]));
            fontman->CaptionR(c, edits[i], word("utility", right[i]));
        }
    int32_t y = extentBut->top() + gp(30);
    c.font().setColor(kBlue);
    // The extent comes from the view, so it shows what saveImage would put in the world file, here
    // rounded to whole units.
    const std::pair<const char*, double> lines[] = {{"min x = ", vw->leftx()},
                                                    {"min y = ", vw->bottomy()},
                                                    {"max x = ", vw->rightx()},
                                                    {"max y = ", vw->topy()}};
    for (const auto& [caption, value] : lines) {
        c.textOut(heiEdit->left(), y, caption + Tos::DoubleToStrUK(0, value));
        y += gp(16);
    }
    // The button's state, set by updatestats, decides about the warning, so the two cannot
    // disagree.
    if (!okBut->enabled()) {
        c.font().setColor(kRed);
        c.textOut(heiEdit->left(), y, "IMAGE TOO LARGE");
    }
    c.font().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
