/*
 * Asks for the width of an export image, makes a bitmap of that size, and draws a map view into a
 * bitmap or saves one with its position on the ground. execute runs the page: prepare sets the
 * preview and the starting size, doChange keeps wid and hei in step with the typed width, and
 * makeImage turns them into tbm for onDraw to fill. The drawing and saving functions share no
 * state with the page. saveCalibrated works out the ground corner and pixel size, then hands them
 * to saveGeoreferenced.
 */
#include "page/panels/TimagePage.h"

#include "bitmap/Tblend.h"
#include "bitmap/Tbm24.h"
#include "bitmap/Twic.h"
#include "controls/TQVdlg.h"
#include "controls/Tedit.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "page/r_pageOutput.h"
#include "platform/base/Messages.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/sys/FileIO.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "raster/r_BitBase.h"

#include <charconv>
#include <cmath>

namespace qv::r_imageSave {

namespace {

// Rounds by the current floating-point mode, by default halves to even, so 2.5 gives 2. The value
// must fit in 32 bits.
int32_t rnd(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

} // namespace

TimagePage::TimagePage(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    setBounds(0, 0, 700, 300);
    withBackground = true;
    colour = 0xFFFFFF;
    widedit = new Tedit(this);
    widedit->setParent(this);
    widedit->numeric = 1;
    widedit->setBounds(110, 8, 80, 20);
    widedit->onChange = {this, &TimagePage::doChange};
}

TimagePage::~TimagePage() = default;

// Sets wid and hei straight from the picture, so even one of 50 pixels or less starts at its own
// size, a width doChange would turn down.
void TimagePage::prepare() {
    if (!sbm || sbm->width() <= 0 || sbm->height() <= 0)
        return;
    // A 1000 x 600 picture gives a 400 x 240 preview. A very flat one, such as 2000 x 2, would
    // round to 0 and is held at 1 row.
    const int32_t mh = std::max(1, rnd(400.0 * sbm->height() / sbm->width()));
    minibm = std::make_unique<plat::gfx::Bitmap>(400, mh, plat::gfx::PixelFormat::Bgr24);
    {
        plat::gfx::DC target(minibm.get());
        plat::gfx::DC source(const_cast<plat::gfx::Bitmap*>(sbm));
        Tblend blend;
        blend.StretchBlt(target, 0, 0, 400, mh, source, 0, 0, sbm->width(), sbm->height(),
                         0x00CC0020);
    }
    wid = sbm->width();
    hei = sbm->height();
    widedit->settext(std::to_string(wid));
    setHeight(mh + 16);
}

// Takes the text only when all of it is a whole number above 50 that fits in 32 bits. "1200px" or
// a half-typed "12" leaves wid and hei as they were.
void TimagePage::doChange(plat::TObject*) {
    if (!sbm || sbm->width() <= 0)
        return;
    const std::string text = widedit->gettext();
    int64_t w = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), w);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || w <= 50 || w > INT32_MAX)
        return;
    // Worked from the picture's own size, not the last hei, so rounding does not build up: 800 x
    // 600 at width 1200 gives 900. Doubles keep the product from overflowing.
    const double h =
        std::nearbyint(static_cast<double>(sbm->height()) * static_cast<double>(w) / sbm->width());
    wid = static_cast<int32_t>(w);
    // Capped before the cast, since converting a double beyond the 32-bit range is undefined.
    hei = h > INT32_MAX ? INT32_MAX : static_cast<int32_t>(h);
    invalidate();
}

// The size is checked before memory is asked for. On either failure tbm keeps what it held before.
bool TimagePage::makeImage() {
    const std::string refusal = r_pageOutput::imageSizeRefusal(wid, hei);
    if (!refusal.empty()) {
        if (onMessage)
            onMessage(refusal);
        else
            r_base::yo(refusal);
        return false;
    }
    try {
        tbm = std::make_unique<plat::gfx::Bitmap>(wid, hei, plat::gfx::PixelFormat::Bgr24);
    } catch (const std::exception&) {
        const std::string why = "There is not enough memory for an image of " +
                                std::to_string(wid) + " x " + std::to_string(hei) + " pixels";
        if (onMessage)
            onMessage(why);
        else
            r_base::yo(why);
        return false;
    }
    if (onDraw)
        onDraw(*tbm);
    return true;
}

bool TimagePage::execute(int32_t screenx, int32_t screeny) {
    if (!sbm)
        return false;
    // Must come before the dialog is shown, as it sets the page's height from the preview.
    prepare();
    TQVdlg dlg(nullptr);
    dlg.setCaption(word("image", "Define extent of image"));
    // One coordinate other than 0 is enough to place the dialog, and the point is passed as a
    // rectangle of no size.
    const int32_t result = screenx != 0 || screeny != 0
                               ? dlg.showModal(TRect{screenx, screeny, screenx, screeny}, this)
                               : dlg.showModal(this);
    // The image is made only after OK. A refused size also returns false, with the dialog already
    // closed.
    return result == plat::ui::mrOk && makeImage();
}

void TimagePage::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.font().setName(os ? os->fontname() : std::string("Open Sans"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const std::string caption = word("image", "Width of image");
    // Right-aligns the caption against the edit. The height and size lines below start at the same
    // left.
    const int32_t captionLeft = widedit->left() - 4 - c.textWidth(caption);
    c.textOut(captionLeft, widedit->top() + 2, caption);
    c.textOut(widedit->left() + widedit->width() + 4, widedit->top() + 2,
              word("general", "pixels"));
    if (minibm && minibm->width() > 100) {
        plat::gfx::DC source(minibm.get());
        c.draw(width() - 8 - minibm->width(), 8, *minibm);
        c.textOut(captionLeft, widedit->top() + 30,
                  word("general", "height") + " = " + std::to_string(hei) + " " +
                      word("general", "pixels"));
        c.textOut(captionLeft, widedit->top() + 50,
                  word("print", "uncompressed size") + " = " +
                      r_pageOutput::uncompressedMb(wid, hei) + " Mb");
    }
}

void drawView(const Tview& view, int32_t panelWidth, int32_t panelHeight, Tlayers& layers,
              Tlivelayer* live, plat::gfx::Bitmap& bm) {
    if (panelWidth <= 0 || panelHeight <= 0)
        return;
    if (bm.width() <= 0)
        bm.resize(panelWidth, rnd(panelWidth / (static_cast<double>(panelWidth) / panelHeight)),
                  plat::gfx::PixelFormat::Bgr24);
    // Pixels of the image for each pixel of the panel: a bitmap 1600 wide for a panel of 800 gives
    // 2.
    const double f = static_cast<double>(bm.width()) / panelWidth;
    // The style drawers fill polygons and place symbols on the view's 24-bit bitmap object, not
    // only through its canvas: the view is drawn on one, whose pixels then become the image.
    Tbm24 target;
    target.setsize(bm.width(), bm.height());
    target.fillWhite();
    plat::gfx::Canvas canvas(target.getBMdc());
    Tview v;
    v.box = {0, 0, bm.width(), bm.height()};
    // Only the pixels per millimetre grow with the bitmap. The scale stays, so twice the pixels
    // cover the same ground in finer detail.
    v.setppmm(view.ppmm() * f);
    v.setscale(view.scale());
    v.centrex = view.centrex;
    v.centrey = view.centrey;
    v.canvas = &canvas;
    v.fbm24 = &target;
    v.fbm = target.getBitmap();
    layers.Draw(v);
    if (live) {
        // The live file's bounds are those its objects had when it was loaded: objects drawn or
        // moved since would be taken as outside the view.
        live->UpdateBounds();
        live->Draw(v);
    }
    bm = *target.getBitmap();
}

// Writes the image first, then its georeference. If that second step fails, the function does not
// remove the image already written.
bool saveGeoreferenced(const plat::gfx::Bitmap& bm, const std::string& file, double leftX,
                       double bottomY, double mp, std::string& why) {
    why.clear();
    if (!r_wic::BMsave(const_cast<plat::gfx::Bitmap&>(bm), file)) {
        why = "The image " + file + " could not be written";
        return false;
    }
    // The calibration takes the top edge and the world file the bottom one. With a bottom of
    // 200000 and 600 rows of 5 m, the top is 203000.
    const double topY = bottomY + bm.height() * mp;
    if (!r_BitBase::QVcalibrate(file, bm.width(), bm.height(), leftX, topY, mp) ||
        !r_BitBase::MakeWorldFile(file, bm.width(), bm.height(), leftX, bottomY, mp)) {
        why = "The georeference of " + file + " could not be written";
        return false;
    }
    return true;
}

bool saveCalibrated(const plat::gfx::Bitmap& bm, const std::string& file, double cx, double cy,
                    int32_t pictureHeight, double viewMp, bool ukPrj, std::string& why) {
    // Spreads the picture's ground height over the bitmap's rows: 600 pixels at 5 m saved as 1200
    // rows gives 2.5 m. The bitmap must have a height above 0.
    const double mp = static_cast<double>(pictureHeight) / bm.height() * viewMp;
    // Half the image's ground width west of the centre: 1600 columns at 2.5 m put the left edge
    // 2000 m from cx.
    const double leftX = cx - bm.width() / 2.0 * mp;
    const double bottomY = cy - bm.height() / 2.0 * mp;
    if (!saveGeoreferenced(bm, file, leftX, bottomY, mp, why))
        return false;
    if (ukPrj && file.size() >= 3) {
        // Replaces the last three characters, so "map.jpg" gives "map.prj".
        const std::string prj = file.substr(0, file.size() - 3) + "prj";
        const std::string text = r_pageOutput::resourceText("uk.prj");
        if (text.empty() || !plat::writeFileAtomic(prj, text)) {
            why = "The projection file " + prj + " could not be written";
            return false;
        }
    }
    return true;
}

} // namespace qv::r_imageSave
