/*
 * Lets a person choose a layer, a projection and an extent of a WMS server, then downloads that
 * extent tile by tile and joins the tiles into one image or a tile set. Loading a server file
 * fills the lists and picks a layer, which picks a projection, which sets default values and works
 * out the pixel and tile counts. Later edits arrive in one shared click handler, change the
 * centre, resolution or size, and rerun that last calculation. The export relies on its results
 * (the clipped corner, px, py, cols and rows), so they must be current before saving. A flag keeps
 * the handler quiet while code fills the controls.
 */
#include "web/panels/TwmsTileCtrl.h"

#include "bitmap/Twic.h"
#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/r_edit.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "objects/r_DraFile.h"
#include "objects/r_wait2.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "raster/draw/r_ReVurav.h"
#include "raster/r_BitBase.h"
#include "web/Twms2.h"
#include "web/TwmsLayer2.h"
#include "web/panels/webPanels_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <vector>

namespace qv {

namespace {

namespace fs = std::filesystem;
using webPanels::gp;

constexpr int32_t kDrawing = 1, kBmp = 3, kTiff = 4, kJpeg = 5, kTileSet = 215;
// Colour values hold blue in the high byte and red in the low byte, the reverse of the web's
// RRGGBB order.
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kRed = 0x0000FF;

} // namespace

// Every list, edit and button reports to doClick, which tells them apart by the sender pointer. A
// new control therefore needs its own branch there as well as an entry in the two visibility
// lists, here and in chooseLayer.
TwmsTileCtrl::TwmsTileCtrl(plat::ui::TComponent* aowner) : TwebToolPanel(aowner) {
    auto list = [this] {
        auto* l = new TlistBox(this);
        l->setParent(this);
        l->onClick = {this, &TwmsTileCtrl::doClick};
        return l;
    };
    layerList = list();
    projList = list();
    auto edit = [this] {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->onChange = {this, &TwmsTileCtrl::doClick};
        return e;
    };
    xedit = edit();
    yedit = edit();
    mpEdit = edit();
    wedit = edit();
    hedit = edit();
    auto button = [this](const char* caption) {
        auto* b = new TQVbutton(this);
        b->setParent(this);
        b->setCaption(word("utility", caption));
        b->onClick = {this, &TwmsTileCtrl::doClick};
        return b;
    };
    saveBut = button("Save as");
    extentBut = button("Define extent from DRA file");
    // calculateTiles enables the button once the counts are positive and within the limit.
    saveBut->setEnabled(false);
    // Hidden until a layer is chosen: before that only the background shows.
    for (plat::ui::TControl* c : std::initializer_list<plat::ui::TControl*>{
             layerList, projList, xedit, yedit, mpEdit, wedit, hedit, saveBut, extentBut})
        c->setVisible(false);
    setBounds(left(), top(), gp(600), gp(100));
}

TwmsTileCtrl::~TwmsTileCtrl() {
    markDestroying();
    lay = nullptr;
}

// The hook, when set, replaces the dialog entirely and near is then unused. An empty result means
// that nothing was chosen, so callers test for it before going on.
std::string TwmsTileCtrl::pickFile(bool save, const TpickTypes& types, const std::string& group,
                                   const plat::ui::TControl* near) {
    if (onPickFile)
        return onPickFile(save, types, group);
    Tpick picker;
    const bool ok = save ? picker.Save(near, group, types) : picker.Open(near, group, types);
    return ok ? picker.getFname() : std::string();
}

// Replaces the server and everything derived from it. lay is a plain pointer obtained from wms, so
// it is cleared before wms is reset and never points to a destroyed layer. The singular or
// tile-set mode is read while the defaults are worked out, so asSingle has to be set before this
// call.
void TwmsTileCtrl::setName(const std::string& file) {
    fname = file;
    lay = nullptr;
    wms.reset();
    decplaces = 0;
    // Changes made to the lists by code must not reach doClick, which would act on half-filled
    // lists.
    filling_ = true;
    layerList->clear();
    projList->clear();
    filling_ = false;
    wms = std::make_unique<Twms2>();
    (void)wms->loadfromfile(file);
    filling_ = true;
    // The first layer is the fallback. A layer whose title equals the file's layerTitle replaces
    // it, and with duplicate titles the last one wins.
    int32_t chosen = 0;
    for (int32_t i = 0; i < wms->layerCount(); ++i) {
        const TwmsLayer2* l = wms->getItem(i);
        layerList->add(wms->layerName(i) + " - " + l->title, i);
        if (l->title == wms->layerTitle && !wms->layerTitle.empty())
            chosen = i;
    }
    if (wms->root) {
        int32_t bng = -1;
        for (const auto& [crs, proj] : wms->root->projections) {
            // Other coordinate system names are left out because EPSGcode, which goes into each
            // tile request, is taken from the number after the colon.
            if (!webPanels::startsWithNoCase(crs, "EPSG:"))
                continue;
            const std::string code = Tos::Trim(crs.substr(crs.find(':') + 1));
            int32_t value = 0;
            (void)Tos::StrToInt(code, value);
            const int32_t at = projList->add("EPSG:" + code, value);
            if (value == 27700)
                bng = at;
        }
        // EPSG:27700 is selected wherever it stands in the list; failing that the first entry is,
        // and an empty list gets -1, which makes chooseProjection return early.
        projList->setItemIndex(bng >= 0 ? bng : (projList->count() > 0 ? 0 : -1));
    }
    if (layerList->count() > 0)
        layerList->setItemIndex(chosen);
    // The events of the selections above were ignored, so chooseLayer is called directly to do
    // their work.
    filling_ = false;
    if (layerList->count() > 0)
        chooseLayer();
    invalidate();
}

// The list position doubles as the index into wms, because setName adds one entry per layer in
// index order. Sorting or filtering the list would break this here and in saveAs.
void TwmsTileCtrl::chooseLayer() {
    const int32_t i = layerList->itemIndex();
    if (!wms || i < 0 || i >= wms->layerCount())
        return;
    lay = wms->getItem(i);
    for (plat::ui::TControl* c : std::initializer_list<plat::ui::TControl*>{
             layerList, projList, xedit, yedit, mpEdit, wedit, hedit, saveBut, extentBut})
        c->setVisible(true);
    // The layout comes before the values; it does its work once, and later layer changes pass
    // straight through it.
    doResize();
    chooseProjection();
}

// Takes the layer's bounds in the chosen projection and resets centre, resolution and size to
// defaults, so values typed earlier are lost whenever the layer or projection changes.
void TwmsTileCtrl::chooseProjection() {
    const int32_t i = projList->itemIndex();
    if (!lay || i < 0)
        return;
    EPSGcode = projList->getID(i);
    x1 = y1 = x2 = y2 = 0;
    // Without bounds all four corners are 0. calculateTiles then clips the area to nothing.
    if (!lay->bounds(projList->items()[i], x1, y1, x2, y2))
        x1 = y1 = x2 = y2 = 0;
    // Narrow bounds suggest coordinates in degrees, where whole numbers would be too coarse.
    // Bounds from -8 to 2 are 10 wide and get 4 decimals.
    if (x2 - x1 < 400)
        decplaces = 4;
    xc = std::nearbyint((x1 + x2) / 2);
    yc = std::nearbyint((y1 + y2) / 2);
    // With dropIn 0 the scale is 1000 and mp becomes 0.25. A single image then starts at 625
    // units, or 2500 pixels, a side (6.25 million pixels, under the default 9 million); a tile set
    // starts at 1000 units, or 4000 pixels, which is 8 by 8 tiles of 500, under the default 200.
    const double scale = lay->dropIn == 0 ? 1000 : lay->dropIn;
    mp = scale / 4000;
    wid = hei = mp * (asSingle ? 2500 : 4000);
    showValues();
    calculateTiles();
}

void TwmsTileCtrl::showValues() {
    auto text = [](int32_t decimals, double v) {
        return os ? os->DoubleToStr(decimals, v) : Tos::DoubleToStrUK(decimals, v);
    };
    // Without the flag, a change event from the first edit could feed its rounded text back into
    // the values while the other edits still show old ones.
    filling_ = true;
    xedit->settext(text(decplaces, xc));
    yedit->settext(text(decplaces, yc));
    wedit->settext(text(decplaces, wid));
    hedit->settext(text(decplaces, hei));
    // The resolution gets four more decimals than the rest, so 0.25 does not show as 0.
    mpEdit->settext(text(decplaces + 4, mp));
    filling_ = false;
}

// Clips the wanted rectangle to the layer's bounds and derives all counts from what is left. With
// xc 100000, wid 1000 and mp 0.25, well inside the bounds, x runs from 99500 to 100500, px is 4000
// and cols is 8. A centre far outside the bounds makes x2d smaller than x1d, so the difference
// turns negative. mp must be above 0, as it divides.
void TwmsTileCtrl::calculateTiles() {
    x1d = std::max(xc - wid / 2, x1);
    y1d = std::max(yc - hei / 2, y1);
    x2d = std::min(xc + wid / 2, x2);
    y2d = std::min(yc + hei / 2, y2);
    px = webPanels::pixelCount((x2d - x1d) / mp);
    py = webPanels::pixelCount((y2d - y1d) / mp);
    // Whole tiles, rounded up; counts stay far below the 64-bit range (pixelCount bounds them).
    cols = px > 0 ? (px + edge - 1) / edge : 0;
    // With an edge of 500, a py of 1250 gives (1250 + 499) / 500 = 3 rows, the top one only half
    // needed.
    rows = py > 0 ? (py + edge - 1) / edge : 0;
    saveBut->setEnabled(validSettings() && withinLimit());
    invalidate();
}

bool TwmsTileCtrl::validSettings() const {
    return asSingle ? px > 0 && py > 0 : cols > 0 && rows > 0;
}

// Dividing the limit instead of multiplying the counts avoids a product that could overflow, with
// the same answer: at py 3000 and a limit of 9000000, px may reach 3000. Counts of 0 or less pass
// here, which also keeps 0 out of the division, so validSettings has to be asked as well.
bool TwmsTileCtrl::withinLimit() const {
    if (asSingle)
        return px <= 0 || py <= 0 || px <= pixLimit / py;
    return cols <= 0 || rows <= 0 || cols <= tileLimit / rows;
}

std::string TwmsTileCtrl::limitText() const {
    // Validity is tested first, since withinLimit accepts counts of 0 or less.
    if (!validSettings())
        return "INVALID SETTINGS";
    if (!withinLimit())
        return "TOO LARGE";
    return {};
}

// Handles the events of all controls. Text that cannot be read as a number is ignored and the last
// good value stays in force, so a half-typed number does no harm. Exceptions end here as a log
// line and a message.
void TwmsTileCtrl::doClick(plat::TObject* sender) {
    if (filling_)
        return;
    try {
        if (sender == layerList) {
            chooseLayer();
        } else if (sender == projList) {
            chooseProjection();
        } else if (sender == xedit || sender == yedit) {
            double v = 0;
            if (webPanels::readNumber(static_cast<Tedit*>(sender)->gettext(), v)) {
                (sender == xedit ? xc : yc) = v;
                calculateTiles();
            }
        } else if (sender == mpEdit || sender == wedit || sender == hedit) {
            double v = 0;
            // Zero and negative values are refused; mp in particular divides in calculateTiles.
            if (webPanels::readNumber(static_cast<Tedit*>(sender)->gettext(), v) && v > 0) {
                (sender == mpEdit ? mp : sender == wedit ? wid : hei) = v;
                calculateTiles();
            }
        } else if (sender == extentBut) {
            TpickTypes types;
            types.set(kDrawing);
            const std::string file = pickFile(false, types, "dra", extentBut);
            double a = 0, b = 0, c = 0, d = 0;
            if (!file.empty() && r_Dra::DraBounds(file, a, b, c, d)) {
                xc = std::nearbyint((a + c) / 2);
                yc = std::nearbyint((b + d) / 2);
                // The size is snapped to whole pixels at the current resolution: at mp 0.25 an
                // extent of 1000.1 gives 4000.4, rounded to 4000 pixels, hence 1000.
                wid = std::nearbyint((c - a) / mp) * mp;
                hei = std::nearbyint((d - b) / mp) * mp;
                showValues();
                calculateTiles();
            }
        } else if (sender == saveBut) {
            TpickTypes types;
            // The offered file types follow the mode, which also decides which branch of saveAs
            // writes the target.
            if (asSingle) {
                types.set(kBmp);
                types.set(kTiff);
                types.set(kJpeg);
            } else {
                types.set(kTileSet);
            }
            const std::string file = pickFile(true, types, "wms", saveBut);
            if (!file.empty())
                (void)saveAs(file);
        }
    } catch (const std::exception& e) {
        log(std::string("WMS export: ") + e.what());
        r_base::yo(e.what());
    }
}

// Downloads all tiles into a working folder, then joins them. A tile that fails is recorded and
// skipped, so true can still come with failedTiles above 0. The settings are checked again because
// the method can be called without the button.
bool TwmsTileCtrl::saveAs(const std::string& target) {
    failedTiles = 0;
    tileCount = 0;
    if (!wms || !lay || !validSettings() || !withinLimit())
        return false;
    const int32_t entry = layerList->itemIndex();
    if (entry < 0 || entry >= wms->layerCount())
        return false;
    const std::string layerName = wms->layerName(entry);
    r_wait2::waitFree();
    r_wait2::wait("Downloading", 0);
    const std::string work =
        (os ? os->getTempDir() : fs::temp_directory_path().string() + "/") + "temptiles/";
    std::error_code ec;
    // Leftovers of an earlier run must go first: the tile maker is handed the whole folder and
    // would meet old tiles too.
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    // The narrowing relies on withinLimit having passed: it bounds the product of the counts,
    // directly for tiles and through the pixels for a single image.
    const int32_t nc = static_cast<int32_t>(cols);
    const int32_t nr = static_cast<int32_t>(rows);
    tileCount = nc * nr;
    // One flag per tile at index r * nc + c, shared by the download and the joining, so a tile is
    // counted once whichever step loses it.
    std::vector<bool> failed(static_cast<std::size_t>(tileCount), false);
    auto tileFile = [&](int32_t r, int32_t c) {
        return work + std::to_string(r) + "-" + std::to_string(c) + ".tif";
    };
    // Requests are made by tile centre while world files are written from the bottom-left corner;
    // half converts one to the other. At edge 500 and mp 0.25 it is 62.5.
    const double half = edge / 2.0 * mp;
    // Bottom row first, each row left to right: r = 0, c = 0 is the bottom-left tile.
    for (int32_t r = 0; r < nr; ++r)
        for (int32_t c = 0; c < nc; ++c) {
            r_wait2::wait("Downloading", (c + r * nc + 1) * 100 / tileCount);
            // With x1d 99500, edge 500 and mp 0.25, column 1 is centred at 99500 + 1.5 * 125 =
            // 99687.5. Tiles are always full size, so the last column and row may reach past x2d
            // and y2d.
            const double cx = x1d + (c + 0.5) * edge * mp;
            const double cy = y1d + (r + 0.5) * edge * mp;
            const std::string file = tileFile(r, c);
            const bool got =
                wms->image().saveImage(layerName, EPSGcode, cx, cy, mp, edge, edge, file);
            (void)r_BitBase::MakeWorldFile(file, edge, edge, cx - half, cy - half, mp);
            if (!got)
                failed[static_cast<std::size_t>(r * nc + c)] = true;
        }
    r_wait2::waitHide();
    bool written = false;
    if (asSingle) {
        try {
            // The bitmap has the exact clipped size, not a whole number of tiles, so the surplus
            // of the last column and top row falls outside it.
            plat::gfx::Bitmap bm(static_cast<int32_t>(px), static_cast<int32_t>(py),
                                 plat::gfx::PixelFormat::Bgr24);
            plat::gfx::Bitmap tile;
            for (int32_t r = 0; r < nr; ++r)
                for (int32_t c = 0; c < nc; ++c) {
                    r_wait2::wait("Saving", (c + r * nc + 1) * 100 / tileCount);
                    const std::size_t at = static_cast<std::size_t>(r * nc + c);
                    if (failed[at])
                        continue;
                    // A tile that arrived but cannot be decoded counts as failed, just like one
                    // that was never fetched.
                    if (!r_wic::BMload(tile, tileFile(r, c))) {
                        failed[at] = true;
                        continue;
                    }
                    // Bitmap rows run downwards while tile rows run upwards, so the top edge is
                    // measured from the bottom. With py 1250, row 0 lands at 750, row 1 at 250 and
                    // row 2 at -250, where its upper half is cut off.
                    webPanels::paste(bm, tile, c * edge, static_cast<int32_t>(py) - edge * (r + 1));
                }
            // The world file is written only after the image was saved, and both must succeed.
            written = r_wic::BMsave(bm, target) &&
                      r_BitBase::MakeWorldFile(target, static_cast<int32_t>(px),
                                               static_cast<int32_t>(py), x1d, y1d, mp);
        } catch (const std::exception& e) {
            // Caught here rather than in doClick so that the working folder is still removed and
            // the failures still counted.
            log(std::string("WMS export: ") + e.what());
            written = false;
        }
        r_wait2::waitHide();
        if (!written)
            r_base::yo("failed");
    } else {
        TtileMaker maker;
        written = maker.makeFile(work, target, kTiff);
        if (!written)
            r_base::yo("failed" + (maker.ferror.empty() ? std::string() : ": " + maker.ferror));
    }
    // Runs after success and failure alike; the error code form keeps a failed removal from
    // throwing.
    fs::remove_all(work, ec);
    failedTiles = static_cast<int32_t>(std::count(failed.begin(), failed.end(), true));
    if (written) {
        // An image with holes is not announced as done.
        if (failedTiles > 0)
            r_base::yo(std::to_string(failedTiles) + " of " + std::to_string(tileCount) +
                       " tiles could not be fetched");
        else
            r_edit::done();
    }
    return written;
}

// Lays out the panel once. The constructor sets the height to gp(100), and the last step raises it
// beyond that, so later calls return at once. In gp units the edits start at 32, 56, 80, 104 and
// 128, extentBut at 152 and saveBut at 302 or lower, for a height of at least 330.
void TwmsTileCtrl::doResize() {
    if (!wms || height() > gp(100))
        return;
    layerList->setBounds(gp(8), gp(20), gp(284), layerList->itemHeight() * 8 + 4);
    projList->setBounds(gp(8), layerList->top() + layerList->height() + gp(20), gp(284),
                        projList->itemHeight() * 6 + 4);
    int32_t y = gp(32);
    for (Tedit* e : {xedit, yedit, mpEdit, wedit, hedit}) {
        e->setBounds(gp(400), y, gp(70), gp(20));
        y += gp(24);
    }
    extentBut->setBounds(gp(400), wedit->top() + gp(48), extentBut->width(), gp(20));
    const int32_t listsBottom = projList->top() + projList->height();
    // The button stays clear of both columns: the image text under extentBut and the layer text
    // under the projection list.
    const int32_t saveTop = std::max(extentBut->top() + gp(150), listsBottom + gp(100));
    saveBut->setBounds(width() - gp(4) - saveBut->width(), saveTop, saveBut->width(), gp(20));
    setHeight(saveBut->top() + gp(28));
    closeBox = {width() - gp(16), gp(2), width() - gp(2), gp(16)};
}

std::string TwmsTileCtrl::layerText() const {
    if (!lay)
        return {};
    auto n = [this](double v) { return Tos::DoubleToStrUK(decplaces, v); };
    return "WMS Data set parameters:\nmin x = " + n(x1) + "\nmin y = " + n(y1) +
           "\nmax x = " + n(x2) + "\nmax y = " + n(y2) +
           "\nmin scale = " + Tos::DoubleToStrUK(0, lay->dropIn) +
           "\nmax scale = " + Tos::DoubleToStrUK(0, lay->dropOut);
}

// For a tile set the pixel size is rounded up to whole tiles while the corners stay as clipped, so
// a px of 1250 is shown as 1500.
std::string TwmsTileCtrl::imageText() const {
    auto n = [this](double v) { return Tos::DoubleToStrUK(decplaces, v); };
    std::string s = "New image parameters:\nmin x = " + n(x1d) + "\nmin y = " + n(y1d) +
                    "\nmax x = " + n(x2d) + "\nmax y = " + n(y2d) + "\npixels = ";
    if (asSingle)
        s += std::to_string(px) + " x " + std::to_string(py);
    else
        s += std::to_string(cols * edge) + " x " + std::to_string(rows * edge);
    const std::string limit = limitText();
    if (!limit.empty())
        s += "\n\n" + limit;
    return s;
}

// Captions and texts are drawn, not controls, and take their places from the controls, so doResize
// must have run; it has once lay is set.
void TwmsTileCtrl::paint() {
    TwebToolPanel::paint();
    if (!lay)
        return;
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    c.textOut(layerList->left(), layerList->top() - gp(16), word("utility", "Available layers"));
    c.textOut(projList->left(), projList->top() - gp(16), word("utility", "Available projections"));
    // The three arrays run in parallel: entry i of each belongs to the same edit.
    const char* left[] = {"Centre X", "Centre Y", "Resolution", "Width", "Height"};
    const char* right[] = {"metres", "metres", "metres per pixel", "metres", "metres"};
    const Tedit* edits[] = {xedit, yedit, mpEdit, wedit, hedit};
    for (int i = 0; i < 5; ++i) {
        if (fontman) {
            fontman->CaptionL(c, edits[i], word("utility", left[i]));
            fontman->CaptionR(c, edits[i], word("utility", right[i]));
        }
    }
    webPanels::wrapText(c, layerText(), projList->left() + gp(40),
                        projList->top() + projList->height() + gp(8), projList->width(), kBlue);
    c.textOut(layerList->left() + gp(300), layerList->top() - gp(4) - gp(16),
              word("utility", "New image extent"));
    webPanels::wrapText(c, imageText(), xedit->left() - gp(100), extentBut->top() + gp(40), gp(300),
                        limitText().empty() ? kBlue : kRed);
    webPanels::closeCross(c, closeBox);
    // The brush was cleared so that text leaves the background alone; the solid style is put back
    // for later drawing.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
