/*
 * Shows a small borderless window with a moving bar while files download, and lets Escape stop
 * them. The execute methods set the number of files and the current index, show the window and
 * call Tdownload::getfile, which holds the thread. During that call each onPercent event enters
 * doClick, which works out the overall percentage, redraws and passes the program's abort flag on
 * to the download. The picture is composed in bitmaps, rb for the bar and bm for the whole window,
 * and paint only copies bm.
 */
#include "web/Tdownloader.h"

#include "foundation/Tos.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "web/Tdownload.h"

#include <cmath>

namespace qv {

using namespace plat::ui;
using plat::TRect;
using plat::gfx::Bitmap;
using plat::gfx::Canvas;
using plat::gfx::PixelFormat;

namespace {

// doResize fills the window with this colour and redraw wipes the percentage line with it, so the
// two must match or a patch would show.
constexpr int32_t kBack = 128 | (128 << 8) | (140 << 16);
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kFrame = 53;
constexpr int32_t kFrames = 5;

// Scales design pixels through the services object; without one they are only rounded.
int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(std::lround(pixels));
}

// The running strip: five frames of 53 pixels side by side, each a run of bars whose light
// band sits one fifth further along than in the frame before, so that the frames shown one
// after the other seem to move.
std::unique_ptr<Bitmap> makeStrip(int32_t height) {
    auto strip = std::make_unique<Bitmap>(kFrame * kFrames, height, PixelFormat::Bgr24);
    for (int32_t f = 0; f < kFrames; ++f)
        for (int32_t x = 0; x < kFrame; ++x) {
            // The shift grows by a fifth of the frame width in whole pixels: 0, 10, 21, 31, 42.
            // The remainder wraps the pattern, so the band re-enters at the other edge.
            const int32_t phase = (x + f * kFrame / kFrames) % kFrame;
            const double light = 0.5 + 0.5 * std::cos(phase * 2.0 * 3.14159265358979 / kFrame);
            // Runs from 90 at the darkest bar to 230 at the lightest, so the three parts of the
            // colour stay below 256.
            const auto g = static_cast<int32_t>(std::lround(90 + 140 * light));
            const int32_t colour = (g / 2) | (g << 8) | ((g / 3) << 16);
            for (int32_t y = 0; y < height; ++y)
                strip->setPixel(f * kFrame + x, y, colour);
        }
    return strip;
}

// Sizes are em heights in design pixels: the caption's 11 keeps it clear of the strip above the
// bar, which each redraw fills.
void setFont(Canvas& c, int32_t pixels, bool bold) {
    c.font().setName(os && !os->ffontname.empty() ? os->ffontname : "Arial");
    c.font().setHeight(-gp(pixels));
    c.font().setStyle(bold ? plat::gfx::fsBold : plat::gfx::TFontStyles{0});
    c.font().setColor(kWhite);
    // Text is drawn without a filled box behind it. The brush stays clear afterwards, so any later
    // fill must set bsSolid again, as redraw does.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
}

} // namespace

Tdownloader::Tdownloader(TComponent* owner)
    : TForm(owner), dw(std::make_unique<Tdownload>()), bm(std::make_unique<Bitmap>()),
      rb(std::make_unique<Bitmap>()), progress(makeStrip(gp(14))) {
    setBorderStyle(TFormBorderStyle::bsNone);
    setFormStyle(TFormStyle::fsStayOnTop);
    // Having a handler set also makes Tdownload cut small files into fifths, which gives the bar
    // several steps even for one tile.
    dw->onPercent = {this, &Tdownloader::doClick};
    setBounds(0, 0, gp(400), gp(80));
}

Tdownloader::~Tdownloader() = default;

std::string Tdownloader::caption() const {
    return "Downloading " + fileStr + (numberOfFiles != 1 ? "s" : "");
}

// Finished files count in full and the current one by its share. With 4 files, the second (fcnt 1)
// at 60 percent gives 25 * (0.6 + 1) = 40.
int32_t Tdownloader::overallPercent(int32_t filePercent) const {
    if (numberOfFiles == 1)
        return filePercent;
    const double whole = 100.0 / numberOfFiles * (filePercent / 100.0 + fcnt);
    return static_cast<int32_t>(std::nearbyint(whole));
}

// Rebuilds both bitmaps and the parts that stay the same during a series, the caption and the
// hint. The caption depends on numberOfFiles, so that must be set beforehand.
void Tdownloader::doResize() {
    box = TRect{gp(24), gp(40), width() - gp(24), gp(54)};
    *rb = Bitmap(std::max(1, box.width()), std::max(1, box.height()), PixelFormat::Bgr24);
    *bm = Bitmap(std::max(1, width()), std::max(1, height()), PixelFormat::Bgr24);
    plat::gfx::DC dc(bm.get());
    Canvas c(&dc);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kBack);
    c.fillRect(TRect{0, 0, width(), height()});
    setFont(c, 11, true);
    const std::string title = caption();
    c.textOut((width() - c.textWidth(title)) / 2, gp(6), title);
    setFont(c, 12, false);
    const std::string hint = "Press the \"Escape\" key to abort";
    c.textOut((width() - c.textWidth(hint)) / 2, height() - gp(8) - c.textHeight(hint), hint);
    // Comes before redraw, which repaints the screen only while the window is visible.
    show();
    redraw();
}

void Tdownloader::redraw() {
    if (bm->width() <= 1 || rb->width() <= 0)
        return;
    {
        // The inner block ends this DC before rb is copied into bm below.
        plat::gfx::DC dc(rb.get());
        Canvas c(&dc);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(0);
        c.fillRect(TRect{0, 0, rb->width(), rb->height()});
        if (progress && progress->width() > 0) {
            const int32_t stripWidth = progress->width();
            // The frame starts just left of the bar and ends overlapping its right edge. With a
            // strip of 265 and a bar of 352 pixels, its offset in the bar is -53 at 0 percent and
            // 378 - 53 = 325 at 100.
            const int32_t x = box.left +
                              static_cast<int32_t>(std::nearbyint(
                                  (stripWidth / 10.0 + box.width()) * fpercent / 100.0)) -
                              stripWidth / 5;
            // cnt still holds the percentage of the previous redraw, so the frame changes as the
            // download advances, not with time. After a redraw at 12 percent the next one shows
            // frame 2.
            const int32_t frame = cnt % kFrames;
            Bitmap one(kFrame, progress->height(), PixelFormat::Bgr24);
            for (int32_t y = 0; y < progress->height(); ++y)
                for (int32_t i = 0; i < kFrame; ++i)
                    one.setPixel(i, y, progress->pixel(frame * kFrame + i, y));
            c.draw(x - box.left, 0, one);
        }
    }
    cnt = fpercent;
    plat::gfx::DC dc(bm.get());
    Canvas c(&dc);
    c.draw(box.left, box.top, *rb);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kBack);
    // Wipes the old figure first; the text is drawn with a clear brush and would otherwise pile up
    // on it.
    c.fillRect(TRect{box.left, box.top - gp(20), box.right, box.top});
    setFont(c, 12, false);
    const std::string text = std::to_string(fpercent) + "%";
    c.textOut((width() - c.textWidth(text)) / 2, box.top - gp(4) - c.textHeight(text), text);
    if (visible()) {
        // The download holds this thread, so the repaint is carried out here instead of waiting
        // for a later message.
        invalidate();
        update();
    }
}

void Tdownloader::paint() {
    if (bm->width() > 1)
        canvas().draw(0, 0, *bm);
}

void Tdownloader::wndProc(TMessage& message) {
    if (message.msg == WM_ERASEBKGND) {
        // The whole window is painted from the picture; erasing first would only flicker.
        message.result = 1;
        return;
    }
    TForm::wndProc(message);
}

// This is where Escape reaches a running download: the flag is copied into dw->abort, which
// getfile reads as soon as this handler returns.
void Tdownloader::doClick(plat::TObject* sender) {
    if (sender != dw.get())
        return;
    if (os)
        os->ClearNull();
    fpercent = overallPercent(dw->percent());
    redraw();
    dw->abort = os && os->getabort();
}

void Tdownloader::placeAndShow() {
    if (hasApplication()) {
        const TScreen& s = screen();
        // Centred across, with a third of the free height above: a window 80 high on a screen of
        // 1080 starts at 1000 / 3 = 333.
        setBounds((s.width() - width()) / 2, (s.height() - height()) / 3, width(), height());
    }
    doResize();
}

bool Tdownloader::execute(int32_t index, int32_t count, const std::string& url,
                          const std::string& target) {
    // Both are set before placeAndShow, whose caption and percentage use them. A series must start
    // at index 0, as only that call shows the window and clears an old abort.
    numberOfFiles = count;
    fcnt = index;
    if (index == 0) {
        placeAndShow();
        if (os)
            os->setabort(false);
    }
    const bool ok = dw->getfile(url, target);
    // Between files the flag is left set so that the caller can see an Escape and end the series.
    // After the last file it is cleared, but the window stays open for the caller to hide.
    if (index + 1 == count && os)
        os->setabort(false);
    return ok;
}

bool Tdownloader::execute(const std::string& url, const std::string& target) {
    numberOfFiles = 1;
    fcnt = 0;
    placeAndShow();
    if (os)
        os->setabort(false);
    const bool ok = dw->getfile(url, target);
    if (os)
        os->setabort(false);
    hide();
    return ok;
}

bool Tdownloader::execute(const std::vector<std::string>& lines) {
    numberOfFiles = static_cast<int32_t>(lines.size());
    fcnt = 0;
    placeAndShow();
    if (os)
        os->setabort(false);
    bool all = true;
    // The flag is checked before each file, so an Escape during one file keeps the next from
    // starting.
    while (!(os && os->getabort()) && fcnt < numberOfFiles) {
        const std::string& line = lines[static_cast<std::size_t>(fcnt)];
        const std::size_t eq = line.find('=');
        const std::string url = eq == std::string::npos ? line : line.substr(0, eq);
        const std::string target = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        // getfile stands first on purpose: with `all` in front, one failure would skip the
        // remaining downloads.
        all = dw->getfile(url, target) && all;
        ++fcnt;
    }
    // Lines that never ran because the user aborted are not a success.
    if (fcnt < numberOfFiles)
        all = false;
    hide();
    // Cleared only after the loop, which needs the flag to stop. An Escape during the last file
    // still gives false, because getfile itself reports the failure.
    if (os)
        os->setabort(false);
    return all;
}

} // namespace qv
