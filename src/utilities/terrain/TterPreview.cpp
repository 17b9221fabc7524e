// The terrain page's previews: the plain view and the box view in the Utilities tab's preview
// area, the GB jobs over the GB picture, and "Terraform bitmap".

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TsideBar.h"
#include "controls/TsidePage.h"
#include "controls/TwaitCursor.h"
#include "controls/TwaitWin.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "raster/draw/TimageMan.h"
#include "raster/r_BitBase.h"
#include "terrain/TTer.h"
#include "terrain/TgridRender.h"
#include "terrain/TterSet.h"
#include "terrain/Ttri.h"
#include "terrain/panels/TslopeOptions.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/TukData.h"
#include "utilities/terrain/TextentPanel.h"
#include "utilities/terrain/TterOptions.h"
#include "utilities/terrain/TterPanel.h"
#include "view/TviewPanel.h"
#include "view/TviewScroll.h"
#include "view/r_viewEx.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace qv::r_utility {

namespace {

// The one type offered when terraformSetUp asks for a terrain file.
constexpr int32_t kTerFile = 11;
// Two channels at 255 and one at 220, a fill just off white that leaves the black triangle edges
// readable.
constexpr TColor kTriangleColour = 255 | (255 << 8) | (220 << 16);
// The GB picture shows at half strength under the box.
constexpr int32_t kBackgroundOpacity = 50;
// The width a terraformed picture starts the bitmap jobs' pixel width at.
constexpr int32_t kMostPixelWidth = 2000;

// The screen rectangle of a ground box in a view.
TRect screenRect(const Tview& view, double left, double bottom, double right, double top) {
    // Ground heights grow upwards and screen rows downwards, so the ground's left and top give the
    // rectangle's first corner, and its right and bottom the second.
    TRect r;
    view.screenXY(left, top, r.left, r.top);
    view.screenXY(right, bottom, r.right, r.bottom);
    return r;
}

} // namespace

// Forgets each component as it is destroyed, so the null tests in showPreview, repaint and doDraw
// can be relied on; after vpb has gone, boxView makes a new one. This works for components the
// page does not own only where freeNotification was called, as showPreview does for the preview
// area.
void TterPanel::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    Tsidemenu::notification(component, operation);
    if (operation != plat::ui::TOperation::opRemove)
        return;
    if (component == preview)
        preview = nullptr;
    if (component == popOut)
        popOut = nullptr;
    if (component == vp)
        vp = nullptr;
    if (component == vpb)
        vpb = nullptr;
}

// A picture set in gbPicture wins without a test that it exists. Then come the resources folder
// and the program folder, and last the bare name, which is not tested either, so gbSetUp's message
// has a file to name.
std::string TterPanel::gbPictureFile() const {
    if (!gbPicture.empty())
        return gbPicture;
    if (os)
        for (const std::string& dir : {os->resourcedir, os->fbasedir}) {
            // With an empty folder the path would be just "gb.jpg", and a file in the current
            // directory would be taken before the next folder is tried.
            if (dir.empty())
                continue;
            const std::string f = (std::filesystem::path(dir) / "gb.jpg").string();
            if (std::filesystem::exists(f))
                return f;
        }
    return "gb.jpg";
}

// Looks in the image list first, so a picture already there is not added twice. The result still
// belongs to the list, and an image that has no usable place on the ground counts as not found.
TimageOb* TterPanel::findImage(const std::string& fileName) {
    TimageMan& man = theImageMan();
    int32_t i = man.find(fileName);
    if (i < 0)
        i = man.add(fileName);
    TimageOb* ob = man.getItem(i);
    return ob && ob->placeable() ? ob : nullptr;
}

// Only the first call makes the view, hidden until showPreview shows it. The handlers and
// wantInside are set on every call, so a job does not depend on what an earlier one left in them.
TviewPanelBox& TterPanel::boxView() {
    if (!vpb) {
        vpb = new TviewPanelBox(this);
        vpb->freeNotification(this);
        vpb->setVisible(false);
        vpb->withBackground = true;
    }
    vpb->onChanged = {this, &TterPanel::doClick};
    vpb->onDraw = {this, &TterPanel::doDraw};
    vpb->wantInside = true;
    return *vpb;
}

// Puts the panel into the preview area, or has the area lay itself out again when the panel is
// already there. Without a preview area the panel is just made visible.
void TterPanel::showPreview(TviewPanel* panel) {
    if (!panel)
        return;
    if (preview) {
        preview->freeNotification(this);
        if (preview->viewPanel() != panel)
            preview->setPP(panel);
        else
            preview->doResize(preview);
        preview->setVisible(true);
        preview->bringToFront();
    }
    panel->setVisible(true);
}

// The pop-out is raised again at the end because showPreview brings the preview area to the front,
// which could cover the options.
void TterPanel::repaint(TviewPanel* panel) {
    if (!panel)
        return;
    panel->redraw();
    panel->invalidate();
    panel->refresh();
    if (popOut && popOut->visible())
        popOut->bringToFront();
}

void TterPanel::doPreviewEvent(plat::TObject* /*sender*/) {
    (void)doPreview();
}

// Needs item set by the caller, since it picks the options page, the caption and the contour step.
// The terrain set and the picture are checked before the options are touched, so a failed start
// leaves them as they were.
void TterPanel::gbSetUp() {
    if (!gbSet && projection)
        gbSet = projection->getUk().getTer();
    if (!gbSet) {
        message("The GB terrain data is not installed.");
        return;
    }
    const std::string picture = gbPictureFile();
    io = findImage(picture);
    if (!io) {
        message("The GB picture could not be read: " + picture);
        return;
    }
    TviewPanelBox& box = boxView();
    box.grid = 0;
    (void)box.initView(io->x1, io->y1, io->x2, io->y2);
    options->onSave = {this, &TterPanel::doClick};
    options->onChange = {this, &TterPanel::doClick};
    options->onPreview = {this, &TterPanel::doPreviewEvent};
    options->isGB = true;
    options->setOption(item);
    TextentPanel& e = *options->extentPanel;
    // The handler is detached while setExtent and loadGB change the numbers, and attached again
    // once the box agrees with them; otherwise doClick could run on a half-made set-up.
    e.onChanged = {};
    e.setExtent(io->x1, io->y1, io->x2, io->y2);
    // loadGB may have changed the extent, so the centre is taken from the editor and not from the
    // picture: x from 200000 to 300000 centres on 250000.
    if (options->loadGB()) {
        box.view->centrex = (e.x1() + e.x2()) / 2;
        box.view->centrey = (e.y1() + e.y2()) / 2;
    }
    // The order is left, top, right, bottom, with y2 as the top: a box from (100, 200) to (300,
    // 500) becomes {100, 500, 300, 200}.
    box.extent = {e.x1(), e.y2(), e.x2(), e.y1()};
    // boxBm only borrows previewBm. Clearing it keeps the picture of an earlier job out of the new
    // box until doDraw hands over a valid one.
    box.boxBm = nullptr;
    e.onChanged = {this, &TterPanel::doClick};
    openPopOut(item == itemExtract    ? "Make extract"
               : item == itemContours ? "Generate contours"
                                      : "Generate bitmap");
    if (item == itemContours) {
        // The contours of the GB set are traced when saved: a new set-up shows none.
        if (!g)
            g = std::make_unique<TgobArray>();
        g->clear();
    }
    showPreview(&box);
    box.ZoomToBoxPlus(e.x1(), e.y1(), e.x2(), e.y2());
    repaint(&box);
}

// Settles the image's ground bounds first, then the terrain source, and only then sets up the
// options and renders. A cancelled picker ends it silently; other failures give a message. isGB
// must already be set, as it decides whether a terrain file is asked for.
void TterPanel::terraformSetUp() {
    const auto picked = pick(TterPick::open, {3, 4, 5}, "raster");
    if (picked.empty())
        return;
    const std::string file = picked[0];
    showSource(file);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    int32_t w = 0, h = 0;
    bool calibrated = false;
    TimageMan& man = theImageMan();
    // An image already in the list gives its bounds from there. For others the calibration is read
    // from the file alone, so a file that fails the test below has not been added to the list.
    if (const int32_t i = man.find(file); i >= 0 && man.getItem(i)->placeable()) {
        const TimageOb& ob = *man.getItem(i);
        x1 = ob.x1;
        y1 = ob.y1;
        x2 = ob.x2;
        y2 = ob.y2;
        calibrated = true;
    } else {
        calibrated = r_BitBase::getCalibration(file, x1, y1, x2, y2, mp, w, h);
    }
    // Written as negated comparisons so that NaN bounds are refused along with empty and reversed
    // ones.
    if (!calibrated || !(x2 > x1) || !(y2 > y1)) {
        message("the bitmap is not calibrated");
        return;
    }
    rx1 = x1;
    ry1 = y1;
    rx2 = x2;
    ry2 = y2;
    fname = file;
    if (isGB) {
        if (!gbSet && projection)
            gbSet = projection->getUk().getTer();
        if (!gbSet) {
            message("The GB terrain data is not installed.");
            return;
        }
    } else {
        const auto terFile = pick(TterPick::open, {kTerFile}, "surface");
        if (terFile.empty() || !openTer(terFile[0]))
            return;
        // Only a complete miss is refused: for an image ending at x = 2000, terrain starting at
        // 2000 passes and terrain starting at 2001 does not. The file is dropped so that it does
        // not stay behind as the page's source.
        if (ter->minx > rx2 || ter->maxx < rx1 || ter->miny > ry2 || ter->maxy < ry1) {
            ter.reset();
            message("The selected terrain file does not include the area of the image");
            return;
        }
    }
    io = findImage(file);
    if (!io) {
        message("The image could not be read: " + file);
        return;
    }
    options->onSave = {this, &TterPanel::doClick};
    options->onChange = {this, &TterPanel::doClick};
    options->onPreview = {this, &TterPanel::doPreviewEvent};
    options->isGB = isGB;
    options->setOption(itemTerraform);
    // The picture is rendered at the image's own width; the pixel width of later bitmap jobs
    // starts from it, at most 2000 pixels along the longer side.
    int32_t start = io->width;
    // An image of 6000 by 4000 starts at 2000, one of 3000 by 6000 at 3000 × 2000 / 6000 = 1000.
    // The product is taken in double because it could overflow 32 bits.
    if (io->width > kMostPixelWidth || io->height > kMostPixelWidth)
        start = io->width >= io->height
                    ? kMostPixelWidth
                    : static_cast<int32_t>(std::nearbyint(static_cast<double>(io->width) *
                                                          kMostPixelWidth / io->height));
    // A very narrow image can round to nothing, as 1 by 5000 gives 0.4 and so 0; the former pixel
    // width then stays.
    if (start > 0) {
        options->pixelwidth = start;
        options->pixelEdit->settext(std::to_string(start));
    }
    options->setVisible(false);
    (void)options->loadGB();
    // Cleared before the view is shown, so a paint that comes before the rendering does not
    // stretch the old picture over the new bounds.
    previewValid = false;
    openPopOut("Terraform bitmap");
    (void)vp->initView(rx1, ry1, rx2, ry2);
    showPreview(vp);
    (void)doPreview();
    repaint(vp);
}

void TterPanel::drawBackground(Tview& view) {
    if (!io)
        return;
    theImageMan().Draw(view, *io, kBackgroundOpacity);
    // Ordinary pictures are drawn whole by the imaging component, which has no opacity: the
    // view was white before, so halving the distance to white shows the picture at half strength.
    plat::gfx::Bitmap* bm = view.fbm;
    // The loop below counts three bytes to a pixel, so a view in another format keeps the picture
    // as it was drawn.
    if (!bm || bm->format() != plat::gfx::PixelFormat::Bgr24)
        return;
    const TRect r = screenRect(view, io->x1, io->y1, io->x2, io->y2);
    // Clipped to the bitmap, as the picture may reach far outside the view: -40 to 900 in a view
    // 800 wide becomes 0 to 800. A picture wholly outside leaves an empty range and nothing is
    // written.
    const int32_t left = std::max(r.left, 0), right = std::min(r.right, bm->width());
    const int32_t top = std::max(r.top, 0), bottom = std::min(r.bottom, bm->height());
    for (int32_t y = top; y < bottom; ++y) {
        uint8_t* row = bm->scanLine(y);
        // Each channel is treated alike: 100 becomes 255 - 155 × 50 / 100 = 178, black becomes 128
        // and white stays 255.
        for (int32_t x = left * 3; x < right * 3; ++x)
            row[x] = static_cast<uint8_t>(255 - (255 - row[x]) * kBackgroundOpacity / 100);
    }
}

// Paints in layers: the background or the job's own drawing first, the rendered picture last. A GB
// terraform job takes neither of the first two branches and shows only its picture.
void TterPanel::doDraw(plat::TObject* sender) {
    auto* view = dynamic_cast<Tview*>(sender);
    // The sender may be the view itself or the panel that holds it.
    if (!view)
        if (auto* panel = dynamic_cast<TviewPanel*>(sender))
            view = panel->view.get();
    if (!view || !view->canvas)
        return;
    TwaitCursor busy;
    plat::gfx::Canvas& c = *view->canvas;
    auto contours = [&] {
        if (!g)
            return;
        if (!gr)
            gr = std::make_unique<TgridRender>();
        // One pixel wide, in RGB(128, 0, 0).
        gr->PreviewContours(*view, *g);
    };
    if (isGB && item != itemTerraform) {
        drawBackground(*view);
        if (item == itemContours)
            contours();
    } else if (!isGB) {
        switch (item) {
        case itemAsc:
        case itemExtract:
            if (ter && ter->ok()) {
                wait(word("general", "redrawing") + "...", 0);
                if (!gr)
                    gr = std::make_unique<TgridRender>();
                // The renderer is kept between paints and shared with the contour preview, so its
                // modes are set each time.
                gr->showSlope = true;
                gr->showAltitude = false;
                gr->Preview(*view, *ter);
                waitHide();
            }
            break;
        case itemSpot:
            if (tri && tri->tri) {
                c.pen().setColor(0);
                c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
                c.brush().setColor(kTriangleColour);
                const Txyzvalues& p = tri->xyz();
                for (int32_t i = 0; i < tri->tri->count(); ++i) {
                    const TTriRec& t = tri->tri->getitem(i);
                    // A triangle touching any of the points 0 to 2 is left out: corners 2, 7, 9
                    // are skipped, 3, 7, 9 are drawn.
                    if (t.a <= 2 || t.b <= 2 || t.c <= 2)
                        continue;
                    TPoint pts[3];
                    for (int k = 0; k < 3; ++k) {
                        const xyzrec& v = p[k == 0 ? t.a : k == 1 ? t.b : t.c];
                        view->screenXY(v.x, v.y, pts[k].x, pts[k].y);
                    }
                    c.polygon(pts);
                }
            }
            break;
        case itemContours:
            contours();
            break;
        default:
            break;
        }
    }
    // In a GB job the picture is handed to the box view, or taken from it when no longer valid.
    // Otherwise it is stretched over the terrain file's bounds, so it follows zooming without a
    // new rendering.
    if (item == itemBitmap) {
        if (isGB) {
            if (vpb)
                vpb->boxBm = previewValid ? previewBm.get() : nullptr;
        } else if (previewValid && previewBm && ter) {
            c.stretchDraw(screenRect(*view, ter->minx, ter->miny, ter->maxx, ter->maxy),
                          *previewBm);
        }
    }
    // Serves both terrain sources, since rx1 to ry2 are the image's bounds in either case.
    if (item == itemTerraform && previewValid && previewBm)
        c.stretchDraw(screenRect(*view, rx1, ry1, rx2, ry2), *previewBm);
}

} // namespace qv::r_utility
