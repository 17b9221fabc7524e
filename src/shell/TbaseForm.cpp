/*
 * Runs a borderless window that draws its own caption, buttons, menu box and status line and does
 * its own moving, sizing and maximising. Mouse moves go through updateHit, which stores the zone
 * under the pointer in hit; presses, drags and releases then act on that stored zone. Size changes
 * end in doResize, which works out fclient, the room for the status line and the remembered box.
 * The title and status line are drawn into bitmaps beforehand, and paint copies them. start must
 * run before the form is used, as it hooks up the handlers and reads the placement that closedown
 * wrote.
 */
#include "shell/TbaseForm.h"

#include "foundation/TQVini.h"
#include "foundation/TfontMan.h"
#include "foundation/TmyMonitors.h"
#include "foundation/Tos.h"
#include "foundation/TqvObject.h"
#include "foundation/r_Font.h"
#include "foundation/r_Monitors.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "foundation/r_log.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/IcoFile.h"
#include "platform/sys/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "shell/TbaseForm_p.h"
#include "shell/r_messages.h"

#include <algorithm>
#include <vector>

namespace qv {

// Set by start and cleared by the destructor, there only if it still points to the form being
// destroyed.
TbaseForm* baseform = nullptr;

namespace gfx = plat::gfx;
namespace ui = plat::ui;
using gfx::RGB;
using r_baseForm_p::TcaptionBitmap;

namespace {

// The caption is redrawn in active or inactive colours (wParam 1 or 0).
constexpr uint32_t WM_NCACTIVATE = 0x0086;

// Background of the whole caption while the form is inactive; the title and status pictures have
// it painted in.
constexpr TColor kInactiveCaption = RGB(220, 220, 220);
// Stands for "no pixel" in iconbm: drawIcon leaves out pixels of this colour once start has made
// it iconTransparentColour.
constexpr TColor kPureRed = 255;

// The smallest box a remembered placement is given (less on a smaller work area).
constexpr int32_t kMinRestoredWidth = 400;
constexpr int32_t kMinRestoredHeight = 300;

// Turns a design size into real pixels through os. Without os it is rounded only, so gp(22) is 22.
int32_t gp(double pixels) {
    return os ? os->gp(pixels) : plat::round32(pixels);
}

// Without os the fraction is cut off, not rounded: 7.9 gives 7.
int32_t fontsize(double points) {
    return os ? os->fontsize(points) : static_cast<int32_t>(points);
}

std::string sansFont() {
    return fontman ? fontman->SansSerif() : std::string("Tahoma");
}

// The capitals of the text centred between y1 and y2, from x.
void centredText(gfx::Canvas& c, int32_t x, int32_t y1, int32_t y2, const std::string& text) {
    // Without fontman the full text height is centred instead of the capitals, so the text may sit
    // slightly differently.
    if (fontman)
        fontman->VCentredText(c, x, y1, y2, text);
    else
        c.textOut(x, (y1 + y2 - c.textHeight(text)) / 2, text);
}

// The text without its last character (code point).
std::string withoutLast(const std::string& text) {
    // Counted in code points, so a character of several UTF-8 bytes is removed whole. An empty
    // text comes back as it is.
    const std::size_t n = plat::cpLength(text);
    return n == 0 ? text : plat::cpSubstr(text, 0, n - 1);
}

} // namespace

// The bitmaps exist from here on, so loadIcon, setCapH and setTitle use them without a null check.
TbaseForm::TbaseForm(ui::TComponent* owner)
    : TForm(owner), iconbm(std::make_unique<TcaptionBitmap>(32, 32)),
      statusBm(std::make_unique<TcaptionBitmap>(10, capH - 2)),
      titlebm(std::make_unique<TcaptionBitmap>(1, 1)),
      titlebm2(std::make_unique<TcaptionBitmap>(1, 1)),
      colour(r_baseForm_p::fadeColour(RGB(172, 200, 234), 0, 5)) {
    iconbm->fill(kPureRed);
}

// The application's exception handler is cleared only if it is still this form's own; a handler
// set by someone else stays.
TbaseForm::~TbaseForm() {
    if (ui::hasApplication()) {
        ui::Application& app = ui::application();
        if (app.onException == ui::TExceptionEvent(this, &TbaseForm::MyExceptionHandler))
            app.onException.clear();
    }
    if (baseform == this)
        baseform = nullptr;
}

// ---- start and placement

void TbaseForm::start() {
    baseform = this;
    // Without a system border there are no system buttons, edges or caption either, which is why
    // the handlers below do that work.
    setBorderStyle(ui::TFormBorderStyle::bsNone);
    if (!os)
        os = new Tos();
    onMouseMove = {this, &TbaseForm::doMouseMove};
    onMouseDown = {this, &TbaseForm::doMouseDown};
    onMouseUp = {this, &TbaseForm::doMouseUp};
    onMouseLeave = {this, &TbaseForm::doMouseLeave};
    onResize = {this, &TbaseForm::doResize};
    onDblClick = {this, &TbaseForm::doDblClick};

    TQVini& ini = r_base::settings();
    if (os->monitors)
        os->monitors->setIndex(
            os->monitors->findFromFullName(ini.readString("settings", "monitor", "")));

    // The default is a centred box of 1280 x 720. A work area of 1920 x 1040 gives left 320 and
    // top 160, so lastBox is 320, 160, 1600, 880.
    const TRect wa = os->workarea();
    const int32_t defLeft = (wa.width() - 1280) / 2;
    const int32_t defTop = (wa.height() - 720) / 2;
    lastBox = {defLeft, defTop, defLeft + 1280, defTop + 720};

    // A remembered placement whose numbers do not read or that has no area counts as none. Any
    // other box is fitted to the screen of today (fitToScreen): the settings file may hold a box
    // of a monitor that is gone, or numbers no window can have, and neither may keep the window
    // out of reach or stop the program.
    std::string value = ini.readString("settings", "last box", "");
    const bool remembered = ini.valueExists("settings", "last box");
    const std::string first = Tos::getnext(value);
    int32_t n[4] = {};
    bool numbers = true;
    // The call stands before "&& numbers" so that each of the four fields is taken from the text
    // even after one has failed to read.
    for (int32_t& v : n)
        numbers = Tos::StrToInt(Tos::getnext(value), v) && numbers;
    const bool restoredBefore = first == "no";
    // closedown writes two layouts: after "no" come left, top, width and height, after "yes" left,
    // top, right and bottom. So "yes,100,50,1300,850" is 1200 x 800, while "no,100,50,1300,850" is
    // 1300 x 850. The subtraction is done in 64 bits, as two extreme 32-bit numbers could
    // overflow.
    const int64_t boxW = restoredBefore ? n[2] : int64_t{n[2]} - n[0];
    const int64_t boxH = restoredBefore ? n[3] : int64_t{n[3]} - n[1];
    hasLastBox = remembered && numbers && boxW > 0 && boxH > 0;
    // Only recorded here: start places the form at its restore box and does not maximise it
    // itself.
    lastMaximized = hasLastBox && !restoredBefore;
    if (hasLastBox) {
        setPosition(ui::TPosition::poDesigned);
        // Used by fitToScreen only when the centre of the box lies on no monitor.
        const int32_t saved =
            os->monitors ? os->monitors->findFromFullName(ini.readString("settings", "monitor", ""))
                         : 0;
        if (!restoredBefore) {
            // The restore box is kept relative to the work area; the form takes it now, so that
            // maximising records it again and maximises on the monitor it lies on.
            firstResize = true;
            TRect all;
            workArea(all);
            const TRect box =
                fitToScreen(int64_t{n[0]} + all.left, int64_t{n[1]} + all.top, boxW, boxH, saved);
            lastBox = box;
            lastBox.offset(-all.left, -all.top);
            setBoundsRect(box);
        } else {
            // A box saved while not maximised is in screen coordinates, so no work area offset is
            // added.
            setBoundsRect(fitToScreen(n[0], n[1], boxW, boxH, saved));
        }
    } else {
        setBounds(defLeft, defTop, width(), height());
    }

    // Comes before setTitle and the status set-up below, as both take their heights from capH. The
    // title is normally still empty at this point, so setCapH has no title to draw again.
    setCapH(gp(22));
    leftx = gp(120);
    xBox = {};
    fstatusRect = {};
    colour = r_baseForm_p::fadeColour(RGB(172, 200, 234), 0, 5);
    menuStr.clear();
    statusx = leftx;

    loadIcon();
    iconTransparentColour = kPureRed;

    statusBm->setSize(10, capH - 2);
    // setStatus changes only style and colour, so it relies on the face and size chosen here.
    statusBm->cv.font().setName(sansFont());
    statusBm->cv.font().setSize(fontsize(8));
    statusBm->cv.font().setStyle(gfx::fsBold);
    setTitle("QUORVANE");

    ui::application().onException = {this, &TbaseForm::MyExceptionHandler};
    // Called directly so that fclient, the status line and the layout are worked out once even if
    // no size change follows.
    doResize(this);
}

// The bitmap is filled with the transparent colour first, so each early return leaves an icon of
// which nothing is drawn.
void TbaseForm::loadIcon() {
    iconbm->fill(kPureRed);
    // The program's icon lies among its resources; without it the caption shows no icon.
    if (!os)
        return;
    const std::string file = os->resourcedir + "quorvane.ico";
    if (!plat::isRegularFile(file))
        return;
    gfx::Bitmap icon;
    std::string error;
    if (!gfx::loadIco(file, icon, &error)) {
        log("program icon not read: " + error);
        return;
    }
    // The window manager and the task bar show it too.
    if (ui::hasApplication() && icon.format() == gfx::PixelFormat::Bgra32)
        ui::application().setIcon(icon);
    // Scaled to 32 x 32 as the system's default icon size; pixels less than half opaque stay red.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            // Picks one source pixel for each target pixel, without blending: for x = 5 a 64-pixel
            // icon gives column 10, a 16-pixel icon column 2.
            const int32_t sx = x * icon.width() / 32;
            const int32_t sy = y * icon.height() / 32;
            const uint32_t argb = icon.rawPixel(sx, sy);
            // The top byte is the alpha value. drawIcon knows a single transparent colour and no
            // partial opacity, so each pixel must be either fully shown or left out.
            if ((argb >> 24) >= 128)
                iconbm->bm.setPixel(x, y,
                                    RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF));
        }
}

// The title and status pictures are 2 pixels lower than the caption and are drawn from row 1,
// which leaves the outline free above and below. With capH 22 they are 20 high. The title is
// rendered again because its pictures depend on capH.
void TbaseForm::setCapH(int32_t value) {
    capH = value;
    statusBm->setSize(statusBm->width(), value - 2);
    if (!fTitle.empty())
        setTitle(fTitle);
}

// Renders the title twice, for the active and the inactive caption, and paint picks one. The
// background colour is part of the picture, so a new value of colour reaches the title only when
// this runs again.
void TbaseForm::setTitle(const std::string& value) {
    fTitle = value;
    // Drawn at double resolution and halved with half-tone stretching, for smooth small capitals.
    const int32_t bigH = 2 * capH - 2;
    std::string face = sansFont();
    if (fontman && fontman->fonts().indexOf("Railway") >= 0)
        face = "Railway";
    auto render = [&](TcaptionBitmap& target, TColor background) {
        // One pixel wide at first, as the canvas is needed to measure the text before the real
        // width is known.
        TcaptionBitmap big(1, bigH);
        gfx::TFont& f = big.cv.font();
        f.setName(face);
        f.setSize(fontsize(16));
        f.setStyle(0);
        f.setColor(0xFFFFFF);
        // Called before the measurement, so that what it changes on the canvas counts in the
        // width.
        TfontMan::fontSpace(big.cv, 16);
        const int32_t w = big.cv.textWidth(value) + 2;
        big.setSize(w, bigH);
        big.fill(background);
        big.cv.brush().setStyle(gfx::TBrushStyle::bsClear);
        centredText(big.cv, 1, 0, bigH, value);
        // With capH 22 the large drawing is 42 rows high and is reduced to 20; a text 98 wide
        // gives w = 100 and a picture 50 wide. The lower limit of 1 avoids an empty bitmap when
        // the caption is tiny.
        target.setSize(std::max(w / 2, 1), std::max(capH - 2, 1));
        target.dc.setStretchBltMode(gfx::HALFTONE);
        target.dc.stretchBlt(0, 0, target.width(), target.height(), &big.dc, 0, 0, big.width(),
                             big.height(), gfx::SRCCOPY);
    };
    render(*titlebm, colour);
    render(*titlebm2, kInactiveCaption);
}

// Raises a size below minwidth or minheight to that minimum; the position is passed on unchanged,
// so a box that is too small grows to the right and downwards.
void TbaseForm::setBounds(int32_t aleft, int32_t atop, int32_t awidth, int32_t aheight) {
    TForm::setBounds(aleft, atop, std::max(awidth, minwidth), std::max(aheight, minheight));
}

// The box around the work areas of all monitors. Areas of 0, 0, 1920, 1040 and 1920, 0, 3840, 1080
// give 0, 0, 3840, 1080. Its left and top can be negative when a monitor lies left of or above the
// first; lastBox is stored relative to this corner when maximising.
void TbaseForm::workArea(TRect& box) const {
    box = {};
    const ui::TScreen& scr = ui::screen();
    for (int i = 0; i < scr.monitorCount(); ++i)
        box = TRect::unite(box, scr.monitors(i).workareaRect());
}

// Takes 64-bit values so that sums with saved numbers cannot overflow. Example: 1200 x 800 at
// 3000, 200 with a single 1920 x 1080 screen whose work area is 1920 x 1040. The centre 3600, 600
// is on no monitor, so that screen is used; the size fits, left is drawn back to 720 and top stays
// 200.
TRect TbaseForm::fitToScreen(int64_t aleft, int64_t atop, int64_t awidth, int64_t aheight,
                             int32_t preferred) const {
    const ui::TScreen& scr = ui::screen();
    // The monitor: the one holding the box's centre, else the preferred one, else the first.
    const int64_t cx = aleft + awidth / 2;
    const int64_t cy = atop + aheight / 2;
    // The full bounds are compared, not the work area, so a centre that lies under the task bar
    // still counts. The loop stops at the first match.
    int index = -1;
    for (int i = 0; i < scr.monitorCount() && index < 0; ++i) {
        const TRect b = scr.monitors(i).boundsRect();
        if (cx >= b.left && cx < b.right && cy >= b.top && cy < b.bottom)
            index = i;
    }
    if (index < 0)
        index = preferred >= 0 && preferred < scr.monitorCount() ? preferred : 0;
    // Without monitors a box of 1280 x 720 at the origin stands in for the work area, and index is
    // not used.
    const TRect wa =
        scr.monitorCount() > 0 ? scr.monitors(index).workareaRect() : TRect{0, 0, 1280, 720};
    // At most the work area, at least room for the caption's buttons and some of the page.
    const int64_t w = std::clamp<int64_t>(awidth, std::min(kMinRestoredWidth, wa.width()),
                                          std::max(wa.width(), 1));
    const int64_t h = std::clamp<int64_t>(aheight, std::min(kMinRestoredHeight, wa.height()),
                                          std::max(wa.height(), 1));
    // The size has to be limited before the position: with w no larger than the work area,
    // wa.right - w is not below wa.left, and std::clamp requires its lower bound not to exceed the
    // upper.
    const int64_t l = std::clamp<int64_t>(aleft, wa.left, wa.right - w);
    const int64_t t = std::clamp<int64_t>(atop, wa.top, wa.bottom - h);
    return plat::Bounds(static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(w),
                        static_cast<int32_t>(h));
}

void TbaseForm::setMonitor(int32_t index) {
    if (!os || !os->monitors)
        return;
    TmyMonitors& list = *os->monitors;
    list.refresh();
    // Checked after the refresh, so the index is compared with the present number of monitors.
    if (index < 0 || index >= list.count())
        index = 0;
    list.setIndex(index);
    const TRect box = list.box(index);
    // Width and height are decided separately. A box of 2560 x 1440 gives 1707 x 960, centred at
    // 426, 240; a box of 2560 x 1080 gives 1707 x 720, since 1080 is not above the limit.
    const int32_t w = box.width() > 1920 ? plat::round32(box.width() * 2.0 / 3.0) : 1280;
    const int32_t h = box.height() > 1080 ? plat::round32(box.height() * 2.0 / 3.0) : 720;
    setBounds((box.left + box.right - w) / 2, (box.top + box.bottom - h) / 2, w, h);
}

void TbaseForm::ResetMonitor() {
    // The flag is cleared directly instead of through setMaximized, so lastBox is not put back and
    // the fixed box below applies.
    fmaximized = false;
    setBounds(100, 100, 1000, 720);
}

// Maximises or restores by setting the bounds. Before maximising it stores the present box in
// lastBox relative to the joined work area, and restoring adds the offset again: with wa.left =
// -1920 a left of 100 is stored as 2020 and comes back as 100.
void TbaseForm::setMaximized(bool value) {
    // Reset even when the state does not change, so a call without effect still leaves 0 here.
    sizeStatus = 0;
    // The form is borderless and maximises itself; the window manager's maximised state is
    // never asked for, so there is no system maximise to refuse here.
    if (value == fmaximized)
        return;
    // The handler is taken off while the bounds change, so that doResize does not run halfway
    // through and record a box in between.
    const TNotifyEvent resize = onResize;
    onResize.clear();
    TRect wa;
    workArea(wa);
    if (!fmaximized) {
        lastBox = boundsRect();
        lastBox.offset(-wa.left, -wa.top);
    }
    fmaximized = value;
    const ui::TScreen& scr = ui::screen();
    if (value) {
        sizeStatus = 1;
        // Set ahead of the events raised below, whose handlers may read it. doResize works it out
        // again from the real width and height.
        fclient = {0, capH, wa.width(), wa.height()};
        if (scr.monitorCount() <= 1) {
            TRect r = wa;
            // With the task bar hidden until touched, the bottom row stays free to reach it.
            if (scr.height() == wa.height())
                r.bottom -= 3;
            setBoundsRect(r);
            onInternalSizeChanged.raise(this);
            onMaximized.raise(nullptr);
        } else {
            // The bounds are still the old ones here, so the form maximises on the monitor that
            // holds its centre. If none holds it, index stays 0.
            const TRect b = boundsRect();
            const TPoint centre{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
            int index = 0;
            for (int i = 0; i < scr.monitorCount(); ++i)
                if (scr.monitors(i).boundsRect().contains(centre))
                    index = i;
            // The name is remembered because start looks the monitor up by its full name.
            if (os && os->monitors)
                r_base::settings().writestring("settings", "monitor",
                                               os->monitors->fullname(index));
            TRect r = scr.monitors(index).workareaRect();
            // A work area equal to the whole first monitor means that no task bar takes room
            // there, so three rows are left free as in the case of a single monitor.
            if (r == scr.monitors(0).boundsRect())
                r.bottom -= 3;
            setBoundsRect(r);
        }
    } else {
        sizeStatus = 2;
        setBounds(lastBox.left + wa.left, lastBox.top + wa.top, lastBox.width(), lastBox.height());
    }
    // The handler is put back first and then raised once, so that the layout follows the final
    // size.
    onResize = resize;
    onResize.raise(this);
}

void TbaseForm::closedown() {
    // The texts written here are what start reads, so a change of layout must be made in both.
    // Maximised, the edges of lastBox are saved; otherwise the present position and size, such as
    // "no,100,50,1200,800".
    std::string value;
    if (fmaximized)
        value = "yes," + std::to_string(lastBox.left) + "," + std::to_string(lastBox.top) + "," +
                std::to_string(lastBox.right) + "," + std::to_string(lastBox.bottom);
    else
        value = "no," + std::to_string(left()) + "," + std::to_string(top()) + "," +
                std::to_string(width()) + "," + std::to_string(height());
    TQVini& ini = r_base::settings();
    ini.writestring("settings", "last box", value);
    ini.changed = true;
}

// ---- caption texts

void TbaseForm::setOnmenu(TNotifyEvent handler) {
    fonMenu = handler;
    // Measured now because doResize needs menuW to place the status line, possibly before
    // DrawMenuBox has run.
    menuW = measureMenuW();
}

// Uses a bitmap of its own, so it works without the form's canvas. Font and margins must match
// those in DrawMenuBox, which sets menuW again when it draws.
int32_t TbaseForm::measureMenuW() const {
    if (menuStr.empty())
        return gp(6);
    TcaptionBitmap probe(1, 1);
    probe.cv.font().setName(sansFont());
    probe.cv.font().setSize(fontsize(7));
    return probe.cv.textWidth(menuStr) + gp(12);
}

// Draws on the form at once, without waiting for a paint. While the form is not showing nothing is
// lost: the bitmap is kept and paint copies it.
void TbaseForm::toCaption(const TcaptionBitmap& picture, int32_t x, int32_t y) {
    if (showing())
        canvas().draw(x, y, picture.bm);
}

// Renders the text into statusBm in the colours of the present state and copies it to the caption.
// doResize and wm_ncactivate call it again with the stored text, since width and background are
// part of the picture.
void TbaseForm::setStatus(const std::string& value) {
    // The text is kept even when the line is too narrow to show it, so that a wider line shows
    // it later.
    fstatus = value;
    try {
        TcaptionBitmap& b = *statusBm;
        gfx::Canvas& c = b.cv;
        const TColor background = active ? colour : kInactiveCaption;
        if (b.width() < 100) {
            b.fill(background);
            toCaption(b, statusx, 1);
            return;
        }
        // The canvas may still be bold from start, so the style is reset before the widths are
        // measured.
        c.font().setStyle(0);
        std::string text = value;
        // The text width plus a margin of gp(8) on both sides.
        captionW = c.textWidth(text) + gp(16);
        int32_t space = b.width();
        if (!frStatus.empty())
            space = b.width() - c.textWidth(frStatus) - gp(8);
        if (space < captionW) {
            text = r_baseForm_p::shortenToWidth(c, space - gp(16), text);
            captionW = c.textWidth(text) + gp(16);
        }
        b.fill(background);
        c.brush().setStyle(gfx::TBrushStyle::bsClear);
        if (!frStatus.empty()) {
            c.font().setColor(active ? RGB(0, 0, 128) : RGB(128, 128, 128));
            // The right text is left out if it would touch or cover the main text.
            const int32_t x = b.width() - gp(8) - c.textWidth(frStatus);
            if (x > captionW)
                centredText(c, x, 0, b.height(), frStatus);
        }
        c.font().setColor(statusFontColour);
        // A part in brackets is drawn bold and white without its brackets: "Page [12]" becomes
        // "Page " and "12". The last character is dropped without a look at it, so the text is
        // expected to end with the closing bracket.
        const auto bracket = text.find('[');
        if (active && fontman && fontman->charAtt.empty() && bracket != std::string::npos) {
            const std::string before = text.substr(0, bracket);
            const std::string inside = withoutLast(text.substr(bracket + 1));
            centredText(c, gp(8), 0, b.height(), before);
            // Measured before the switch to bold, because the part before the bracket was drawn in
            // the regular style.
            const int32_t x = gp(8) + c.textWidth(before);
            c.font().setStyle(gfx::fsBold);
            c.font().setColor(0xFFFFFF);
            centredText(c, x, 0, b.height(), inside);
            c.font().setStyle(0);
        } else {
            centredText(c, gp(8), 0, b.height(), text);
        }
        toCaption(b, statusx, 1);
    } catch (...) {
        // The status line is decoration: a failure keeps the previous picture.
    }
}

// The right text shares the bitmap with the main text, so the whole line is rendered again.
void TbaseForm::setRStatus(const std::string& value) {
    frStatus = value;
    setStatus(fstatus);
}

// ---- commands

void TbaseForm::doCommand(int32_t code) {
    // Gives other code the caption's actions by number; a code without a case does nothing.
    switch (code) {
    case -1:
        setMaximized(true);
        invalidate();
        break;
    case -2:
        perform(ui::WM_SYSCOMMAND, ui::SC_MINIMIZE);
        break;
    case -3:
        setMaximized(false);
        invalidate();
        break;
    case -4:
        close();
        break;
    default:
        break;
    }
}

void TbaseForm::log(const std::string& text) const {
    if (logging && r_log::log)
        r_log::log->log(UnitName() + "." + ClassName() + "." + text);
}

void TbaseForm::SimulateMagnification(double magnification) {
    if (os)
        os->setMagnify(magnification);
    // Comes after setMagnify, so that gp already uses the new scale; setCapH then renders the
    // title at the new height.
    setCapH(gp(22));
}

// ---- the exception report

void TbaseForm::MyExceptionHandler(TObject* sender, const std::exception& e) {
    // The window is looked up from the handle in the last message, and stays null if os or the
    // application is missing.
    ui::TWinControl* window =
        os && ui::hasApplication() ? ui::application().findControl(os->lastMsg.hwnd) : nullptr;

    std::string context;
    // The list of procedure names comes first, with os->err added to it; if the list is missing or
    // empty, os->err stands alone.
    if (os) {
        if (os->procnames && os->procnames->count() > 0) {
            context = os->getProc();
            if (!os->err.empty())
                context += "." + os->err;
        } else {
            context = os->err;
        }
    }

    std::string source = "nil";
    // Gives unit, name and class. A component is named by its name, a TqvObject by its id if it
    // has one, and other senders by their class alone.
    if (sender) {
        std::string description = sender->ClassName();
        if (const auto* component = dynamic_cast<const ui::TComponent*>(sender))
            description = component->name + " (" + sender->ClassName() + ")";
        else if (const auto* object = dynamic_cast<const TqvObject*>(sender);
                 object && !object->id.empty())
            description = object->id + " (" + sender->ClassName() + ")";
        source = sender->UnitName() + "." + description;
    }
    const uint32_t lastMessage = os ? os->lastWindowsMessage : 0;
    const std::string messageText = r_messages::messageName(lastMessage);
    const std::string className = r_baseForm_p::exceptionClassName(e);

    std::string logText = "ERROR MESSAGE: " + className + " | " + e.what() + " | " +
                          "Source: " + source + " | " + "Last windows message: " + messageText;
    if (window)
        logText += "|Window: " + window->ClassName();
    if (!context.empty())
        logText += " | " + context;
    if (r_log::log) {
        // Logged and saved before onError and the message box run, so that the report is already
        // recorded if either of them goes wrong.
        r_log::log->log(logText);
        r_log::log->log(std::string(63, '-'));
        r_log::log->save();
    }

    std::string shown =
        "Error: " + className + "\rSource: " + source + "\rLast windows message: " + messageText;
    if (!context.empty())
        shown += "\rContext: " + context;
    if (window)
        shown += "\rWindow: " + window->ClassName();

    onError.raise(this);
    // Errors of mouse moves would come again with every move: they are logged only.
    if (lastMessage != ui::WM_MOUSEMOVE)
        r_base::errmsg(shown);
    // Cleared only now, as the context above was read from it; the next error then starts without
    // these names.
    if (os && os->procnames) {
        os->procnames->clear();
        os->procOb = nullptr;
    }
}

// ---- mouse

bool TbaseForm::hitedge(int32_t x, int32_t y) {
    // Finds the edge and leaves it in the cursor shape and the two flags, from which edgeBounds
    // later tells what is dragged. It only ever sets the flags, so updateHit clears them
    // beforehand. The lower corners size both ways; the upper corners count as plain side edges.
    const int32_t w = width();
    const int32_t h = height();
    if (x > w - 4) {
        rightEdge = true;
        setCursor(y > h - 4 ? ui::crSizeNWSE : ui::crSizeWE);
    } else if (x <= 3) {
        setCursor(y > h - 4 ? ui::crSizeNESW : ui::crSizeWE);
    } else if (y > h - 4) {
        setCursor(ui::crSizeNS);
    } else if (y <= 3) {
        topedge = true;
        setCursor(ui::crSizeNS);
    } else {
        return false;
    }
    return true;
}

void TbaseForm::edgeBounds(int32_t x, int32_t y) {
    // The form never becomes smaller than its caption buttons and a row below them, so that it
    // stays in reach of the mouse however far an edge is dragged.
    const int32_t floorW = std::max(minwidth, 4 * capH);
    const int32_t floorH = std::max(minheight, capH + 8);
    // The right and bottom edges are noted before anything changes: when the left or top edge is
    // dragged, the opposite edge must stay where it is, even once the minimum size is reached.
    const int32_t right = left() + width();
    const int32_t bottom = top() + height();
    int32_t l = left();
    int32_t t = top();
    int32_t w = width();
    int32_t h = height();
    // x and y are relative to the form, so for the right edge x is the new width itself. For the
    // left edge, a form at 100 with width 800 and x = -20 becomes 820 wide, and its left is 900 -
    // 820 = 80.
    switch (cursor()) {
    case ui::crSizeWE:
        if (rightEdge) {
            w = std::max(x, floorW);
        } else {
            w = std::max(w - x, floorW);
            l = right - w;
        }
        break;
    case ui::crSizeNWSE:
        w = std::max(x, floorW);
        h = std::max(y, floorH);
        break;
    case ui::crSizeNS:
        if (topedge) {
            h = std::max(h - y, floorH);
            t = bottom - h;
        } else {
            h = std::max(y, floorH);
        }
        break;
    case ui::crSizeNESW:
        w = std::max(w - x, floorW);
        l = right - w;
        h = std::max(y, floorH);
        break;
    default:
        return;
    }
    setBounds(l, t, w, h);
}

void TbaseForm::doMouseMove(TObject* /*sender*/, ui::TShiftState shift, int32_t x, int32_t y) {
    // While the button is held the zone is not looked up again, so a drag keeps its meaning even
    // when the pointer leaves the zone where it began.
    if (shift & ui::ssLeft) {
        switch (hit) {
        case 1:
        case 9:
            // x0 and y0 are where the button went down inside the form. The form moves by the
            // difference, which brings that point back under the pointer.
            setBounds(left() + x - x0, top() + y - y0, width(), height());
            break;
        case 5:
            // The value 4 keeps doResize from moving main and raising onSizeChanged, so the event
            // is raised here once for each step.
            sizeStatus = 4;
            edgeBounds(x, y);
            onSizeChanged.raise(this);
            // Each step of the drag is shown painted: the moves keep coming and would otherwise
            // hold the painting back until the drag ends.
            if (showing())
                ui::application().updateTree(this);
            break;
        case 8:
            // Stored before the event so that its handler can read it. doMouseUp marks the end of
            // this drag with a null sender.
            mouseX = x;
            onMoveX.raise(this);
            break;
        default:
            break;
        }
        return;
    }
    updateHit(x, y);
}

// Sets hit: 0 page, 1 free caption, 2 minimise, 3 maximise or restore, 4 close, 5 edge, 6 menu
// box, 8 xBox, 9 status area, 10 help. The value 7, a pressed menu box, comes from doMouseDown.
void TbaseForm::updateHit(int32_t x, int32_t y) {
    const int32_t previous = hit;
    if (hit == 7)
        DrawMenuBox(false);
    hit = 0;
    rightEdge = false;
    topedge = false;
    const int32_t w = width();
    const TPoint p{x, y};
    // Tested before the edges because the menu box begins at 2, 2 and so overlaps the edge zones.
    if (fonMenu && fmenuBox.contains(p)) {
        hit = 6;
    } else if (!fmaximized && hitedge(x, y)) {
        hit = 5;
    } else {
        setCursor(ui::crDefault);
        if (y < capH) {
            // Later tests override earlier ones. With width 800 and capH 22, help starts beyond
            // 712, minimise beyond 734, maximise beyond 756 and close beyond 778. These limits
            // must agree with the squares in drawWindowButtons. xBox and the status area come last
            // and win over the buttons.
            hit = 1;
            if (onHelp && x > w - 4 * capH)
                hit = 10;
            if (x > w - 3 * capH)
                hit = 2;
            if (x > w - 2 * capH)
                hit = 3;
            if (x > w - capH)
                hit = 4;
            if (xBox.contains(p))
                hit = 8;
            if (fstatusRect.contains(p) && onOverStatus)
                hit = 9;
        }
    }
    switch (hit) {
    case 0:
        setCursor(ui::crDefault);
        break;
    case 1:
        setCursor(fmaximized ? ui::crDefault : ui::crSizeAll);
        break;
    case 2:
    case 3:
    case 4:
    case 6:
    case 10:
        setCursor(ui::crHandPoint);
        break;
    case 8:
        setCursor(ui::crSizeWE);
        break;
    case 9:
        setCursor(ui::crSizeAll);
        break;
    default:
        break;
    }
    // Raised only on entering and leaving the status area: with the form as sender on entry, with
    // null on leaving.
    if (hit == 9 && previous != 9)
        onOverStatus.raise(this);
    else if (previous == 9 && hit != 9)
        onOverStatus.raise(nullptr);
    if (hit == 10 && !helpHint.empty()) {
        setHint(helpHint);
        setShowHint(true);
    } else {
        setShowHint(false);
        setHint("");
    }
}

void TbaseForm::doMouseDown(TObject* /*sender*/, ui::TMouseButton /*button*/,
                            ui::TShiftState /*shift*/, int32_t x, int32_t y) {
    // The start point of a possible drag; doMouseMove measures from it.
    x0 = x;
    y0 = y;
    sizeStatus = 0;
    // The press acts on the zone found by the last updateHit, not on x and y.
    switch (hit) {
    case 2:
        sizeStatus = 2;
        perform(ui::WM_SYSCOMMAND, ui::SC_MINIMIZE);
        break;
    case 3:
        // The listeners are told twice: before the change with the old state and a null sender for
        // onMaximized, afterwards with the new state and the form. sizeStatus is set again after
        // setMaximized, which overwrites it.
        sizeStatus = fmaximized ? 1 : 3;
        onInternalSizeChanged.raise(this);
        onMaximized.raise(nullptr);
        setMaximized(!fmaximized);
        invalidate();
        sizeStatus = fmaximized ? 1 : 3;
        onInternalSizeChanged.raise(this);
        onMaximized.raise(this);
        break;
    case 4:
        close();
        break;
    case 6: {
        // Drawn pressed first, because that moves fmenuBox by a pixel and menuXY is taken from it.
        // hit and menuXY are set before the event, so they are ready while the handler runs.
        DrawMenuBox(true);
        hit = 7;
        menuXY = clientToScreen({fmenuBox.left, fmenuBox.bottom});
        fonMenu.raise(this);
        break;
    }
    case 10:
        onHelp.raise(this);
        break;
    default:
        break;
    }
}

void TbaseForm::doMouseUp(TObject* /*sender*/, ui::TMouseButton /*button*/,
                          ui::TShiftState /*shift*/, int32_t x, int32_t y) {
    x0 = x;
    y0 = y;
    switch (hit) {
    case 5:
        // No longer 4, so doResize does its full layout again. main is also placed directly, since
        // the drag left it at its old bounds and this last call may not change the size.
        sizeStatus = 5;
        edgeBounds(x, y);
        if (main)
            main->setBoundsRect(fclient);
        onInternalSizeChanged.raise(this);
        onSizeChanged.raise(this);
        setCursor(ui::crDefault);
        break;
    case 7:
        DrawMenuBox(false);
        break;
    case 8:
        onMoveX.raise(nullptr);
        break;
    default:
        break;
    }
    // Cleared before updateHit, which would otherwise draw a released menu box a second time.
    hit = 0;
    // The zone under the pointer again, as a move would find it: no move need follow a release
    // (X11 sends none while the mouse stands still), and a second click there, or a press that
    // starts a drag, must find the zone it is in.
    if (clientRect().contains({x, y}))
        updateHit(x, y);
}

void TbaseForm::doDblClick(TObject* /*sender*/) {
    if (hit != 1)
        return;
    // Without this, a move with the button still held would count as dragging the caption and
    // shift the form just maximised or restored.
    hit = 0;
    setMaximized(!fmaximized);
    invalidate();
}

void TbaseForm::doMouseLeave(TObject* /*sender*/) {
    if (hit == 9 && onOverStatus) {
        onOverStatus.raise(nullptr);
        hit = 0;
        setHint("");
    }
}

void TbaseForm::doResize(TObject* /*sender*/) {
    // A minimised form keeps its last layout and its remembered box.
    if (windowState() == ui::TWindowState::wsMinimized)
        return;
    // Not maximised, three pixels at the sides and bottom stay free for the edge zones: 800 x 600
    // with capH 22 gives 3, 22, 797, 597.
    if (fmaximized)
        fclient = {0, capH, width(), height()};
    else
        fclient = {3, capH, width() - 3, height() - 3};
    // While maximised, lastBox must keep the box to restore, which closedown also saves.
    // firstResize spares the box that start has read from the settings for one call.
    if (!fmaximized && !firstResize && os) {
        const TRect wa = os->workarea();
        lastBox = boundsRect();
        lastBox.offset(-wa.left, -wa.top);
    }
    firstResize = false;
    // Goes through wm_ncactivate, which renders the status line and marks the caption for
    // painting.
    if (visible())
        perform(WM_NCACTIVATE, active ? 1 : 0);
    // What is left between statusx and the buttons, counting four squares and giving one back
    // without help: 1000 - 88 - 120 - 2 + 22 = 812 for width 1000, capH 22 and statusx 120.
    int32_t w = width() - capH * 4 - statusx - 2;
    if (!onHelp)
        w += capH;
    statusBm->setSize(std::max(w, 10), capH - 2);
    setStatus(fstatus);
    // Moves only to the right here, far enough to clear the icon, the menu text and the title.
    statusx = std::max(statusx, titlebm->width() + capH + menuW + 8);
    if (sizeStatus != 4) {
        if (main)
            main->setBoundsRect(fclient);
        onSizeChanged.raise(this);
    }
    invalidate();
}

// ---- messages

void TbaseForm::wndProc(ui::TMessage& message) {
    switch (message.msg) {
    case WM_NCACTIVATE:
        wm_ncactivate(message);
        return;
    case ui::WM_DISPLAYCHANGE:
        wm_displaychange(message);
        return;
    case ui::WM_ERASEBKGND:
        wm_EraseBkGnd(message);
        return;
    case ui::WM_ACTIVATE:
        // The caption follows the activation, as the frame of a window would.
        TForm::wndProc(message);
        perform(WM_NCACTIVATE, ui::loWord(message.wParam) != ui::WA_INACTIVE ? 1 : 0);
        return;
    default:
        TForm::wndProc(message);
        return;
    }
}

void TbaseForm::wm_ncactivate(ui::TMessage& message) {
    TForm::wndProc(message);
    // Set before setStatus, which chooses its colours by it. The title needs no new rendering, as
    // both versions exist.
    active = message.wParam == 1;
    setStatus(fstatus);
    const TRect strip{0, 0, width(), capH - 1};
    ui::application().invalidateRect(this, &strip, false);
    onActivate.raise(this);
}

void TbaseForm::wm_displaychange(ui::TMessage& /*message*/) {
    // The value 2 is left by restoring or minimising; the form is then not touched.
    if (sizeStatus == 2)
        return;
    // The order matters. setMaximized(true) does nothing on a form already maximised, so the state
    // is cleared first; setMonitor then puts the form on the current monitor, where setMaximized
    // finds its centre.
    setMaximized(false);
    setMonitor(os && os->monitors ? os->monitors->currentIndex() : 0);
    setMaximized(true);
}

void TbaseForm::wm_EraseBkGnd(ui::TMessage& message) {
    // wParam carries a pointer to a gfx::DC here, not a system handle. The result 1 reports the
    // background as erased; paint fills it.
    if (message.wParam)
        reinterpret_cast<gfx::DC*>(message.wParam)->setBkMode(gfx::TRANSPARENT);
    message.result = 1;
}

// ---- painting

void TbaseForm::drawIcon(const TRect& box) {
    // The icon bitmap is stretched to the box, and pixels of the transparent colour leave the
    // caption visible. Without a device context nothing is drawn.
    if (gfx::DC* dc = canvas().handle())
        dc->transparentBlt(box.left, box.top, box.width(), box.height(), &iconbm->dc, 0, 0,
                           iconbm->width(), iconbm->height(), iconTransparentColour);
}

// Draws the box with icon and text, one pixel lower and further right when pressed, and also sets
// fmenuBox, which updateHit tests. At a scale of 1, capH 22 and no text, the box is 2, 2, 20, 20,
// or pressed 3, 3, 21, 21.
void TbaseForm::DrawMenuBox(bool pressed) {
    if (!showing())
        return;
    gfx::Canvas& c = canvas();
    c.font().setName(sansFont());
    c.font().setSize(fontsize(7));
    c.font().setColor(0);
    c.font().setStyle(0);
    menuW = menuStr.empty() ? gp(6) : c.textWidth(menuStr) + gp(12);
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    c.brush().setColor(active ? colour : kInactiveCaption);
    // Large enough for both positions, so the frame of the other state is wiped out.
    c.fillRect({1, 1, capH + menuW - gp(4), capH - 1});
    const int32_t d = pressed ? 1 : 0;
    fmenuBox = {d + 2, d + 2, capH + menuW + d - gp(8), capH + d - 2};
    c.brush().setColor(0);
    c.frameRect(fmenuBox);
    // White lines along the left and top make the released box look raised.
    if (!pressed) {
        c.pen().setStyle(gfx::TPenStyle::psSolid);
        c.pen().setWidth(1);
        c.pen().setColor(0xFFFFFF);
        c.moveTo(fmenuBox.left + 1, fmenuBox.bottom - 2);
        c.lineTo(fmenuBox.left + 1, fmenuBox.top + 1);
        c.lineTo(fmenuBox.right - 1, fmenuBox.top + 1);
    }
    c.brush().setStyle(gfx::TBrushStyle::bsClear);
    if (!menuStr.empty())
        centredText(c, capH + d, 0, capH, menuStr);
    drawIcon({d + 4, d + 4, capH + d - 4, capH + d - 4});
}

void TbaseForm::drawWindowButtons() {
    gfx::Canvas& c = canvas();
    const int32_t w = width();
    const int32_t q = capH / 4;
    const TColor ink = active ? linecolour : RGB(128, 128, 128);
    const TColor background = active ? colour : kInactiveCaption;
    gfx::TPen& pen = c.pen();
    pen.setStyle(gfx::TPenStyle::psSolid);
    pen.setColor(ink);
    const int buttons = onHelp ? 4 : 3;
    for (int i = 1; i <= buttons; ++i) {
        // Squares are counted from the right edge, each capH wide. Close is the first, so leaving
        // out help does not shift the others.
        const int32_t bl = w - i * capH;
        const int32_t cx = bl + capH / 2;
        const int32_t cy = capH / 2;
        pen.setWidth(1);
        c.moveTo(bl, 1);
        c.lineTo(bl, capH - 1);
        switch (i) {
        case 1: // close: a cross
            pen.setWidth(2);
            c.moveTo(cx - q, cy - q);
            c.lineTo(cx + q, cy + q);
            c.moveTo(cx + q, cy - q);
            c.lineTo(cx - q, cy + q);
            pen.setWidth(1);
            break;
        case 2: { // maximise: a square with a heavy top; restore: two overlapping squares
            // The solid brush lets the front square of the restore sign cover part of the one
            // behind, so the back square must be drawn first.
            c.brush().setStyle(gfx::TBrushStyle::bsSolid);
            c.brush().setColor(background);
            auto square = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
                // The right and bottom edges of a rectangle and the end of a line are not drawn
                // themselves, hence the added 1.
                c.rectangle(l, t, r + 1, b + 1);
                c.moveTo(l, t + 1);
                c.lineTo(r + 1, t + 1);
            };
            if (fmaximized) {
                square(cx - q + 3, cy - q - 1, cx + q + 1, cy + q - 3);
                square(cx - q - 1, cy - q + 3, cx + q - 3, cy + q + 1);
            } else {
                square(cx - q, cy - q, cx + q, cy + q);
            }
            break;
        }
        case 3: // minimise: a flat box in the lower half
            c.brush().setStyle(gfx::TBrushStyle::bsSolid);
            c.brush().setColor(ink);
            c.fillRect({cx - q, cy + q - 2, cx + q + 1, cy + q + 1});
            break;
        case 4: { // help: a framed square with "?"
            const int32_t m = gp(2);
            TRect box{bl + m, m, bl + capH - m, capH - m};
            c.brush().setStyle(active ? gfx::TBrushStyle::bsSolid : gfx::TBrushStyle::bsClear);
            if (active)
                c.brush().setColor(RGB(180, 0, 0));
            c.rectangle(box);
            c.font().setName(os ? os->ffontname : sansFont());
            c.font().setSize(plat::round32(capH / 2.0));
            c.font().setStyle(gfx::fsBold);
            c.font().setColor(active ? 0xFFFFFF : RGB(64, 64, 64));
            c.brush().setStyle(gfx::TBrushStyle::bsClear);
            const gfx::TSize size = c.textExtent("?");
            c.textOut(box.left + (box.width() - size.cx) / 2,
                      box.top + (box.height() - size.cy) / 2, "?");
            break;
        }
        default:
            break;
        }
    }
}

void TbaseForm::paint() {
    TForm::paint();
    gfx::Canvas& c = canvas();
    const int32_t w = width();
    const int32_t h = height();

    c.pen().setStyle(gfx::TPenStyle::psSolid);
    c.pen().setWidth(1);
    c.pen().setColor(0);
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    c.brush().setColor(0xFFFFFF);
    // Starts on the last row of the caption; the caption fill below covers that row, and the
    // outline at the end draws it again.
    c.rectangle(0, capH - 1, w, h);
    TRect frame = fclient;
    frame.inflate(1, 1);
    c.brush().setColor(RGB(192, 192, 192));
    c.frameRect(frame);
    r_baseForm_p::nullFill(c, fclient);

    c.brush().setColor(active ? colour : kInactiveCaption);
    c.fillRect({0, 0, w, capH});
    drawWindowButtons();

    if (fonMenu)
        DrawMenuBox(false);
    else
        drawIcon({4, 4, capH - 4, capH - 4});

    if (!xBox.isEmpty()) {
        c.brush().setStyle(gfx::TBrushStyle::bsSolid);
        c.brush().setColor(r_baseForm_p::fadeColour(colour, 0xFFFFFF, 40));
        c.fillRect(xBox);
        c.pen().setWidth(1);
        c.pen().setColor(RGB(255, 0, 0));
        c.pen().setStyle(gfx::TPenStyle::psDot);
        c.moveTo(xBox.left + 2, xBox.top);
        c.lineTo(xBox.left + 2, xBox.bottom);
        c.pen().setStyle(gfx::TPenStyle::psSolid);
    }

    // Begins right of the icon and menu text: with capH 22 and menuW 6 at 5 + 22 + 6 - 4 = 29.
    c.draw(capH / 4 + capH + menuW - 4, 1, active ? titlebm->bm : titlebm2->bm);
    // doResize never makes the bitmap narrower than 10, so a width of 10 means that there is no
    // room for a status line.
    if (statusBm->width() > 10)
        c.draw(statusx, 1, statusBm->bm);

    // The outline comes after the fills and pictures, which would cover it, and needs the clear
    // brush so as not to fill the caption itself.
    c.brush().setStyle(gfx::TBrushStyle::bsClear);
    c.pen().setColor(0);
    c.pen().setWidth(1);
    c.rectangle(0, 0, w, capH);
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    // Both events come after the form's own drawing, so what their handlers draw lies on top.
    onInternalPaint.raise(this);
    onPostPaint.raise(this);
}

} // namespace qv
