/*
 * Draws and runs a caption bar with tabs to the right of a movable divide and small buttons to its
 * left. Tabs and buttons draw themselves into their own bitmaps in redraw, and paint copies the
 * bitmap to the screen. A click arrives in doClick, which leaves the old tab, has a missing page
 * made, shows it and lays out the row through redrawtabs, with the buttons following in
 * RefreshButtons. A size change either lays the page out at once or moves it aside until a short
 * timer fires. The colours depend on active and fsel, so changing either calls for a redraw.
 */
#include "shell/TtabForm.h"

#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Timer.h"
#include "shell/TbaseForm_p.h"

#include <algorithm>
#include <typeinfo>

namespace qv {

namespace gfx = plat::gfx;
namespace ui = plat::ui;
using gfx::RGB;
using r_baseForm_p::fadeColour;
using r_baseForm_p::TcaptionBitmap;

namespace {

// Scales design pixels to the screen; while there is no os object the value is rounded unscaled.
int32_t gp(double pixels) {
    return os ? os->gp(pixels) : plat::round32(pixels);
}

std::string sansFont() {
    return fontman ? fontman->SansSerif() : std::string("Tahoma");
}

// Without the font manager the text is centred by its height: between 0 and 22, text 12 high
// starts at 5.
void centredText(gfx::Canvas& c, int32_t x, int32_t y1, int32_t y2, const std::string& text) {
    if (fontman)
        fontman->VCentredText(c, x, y1, y2, text);
    else
        c.textOut(x, (y1 + y2 - c.textHeight(text)) / 2, text);
}

void interfaceFont(gfx::Canvas& c) {
    c.font().setName(sansFont());
    c.font().setSize(os ? os->fontsize() : 8);
}

// The hourglass over every window for the life of the object.
class THourGlass {
public:
    THourGlass() { ui::screen().setCursor(ui::crHourGlass); }
    ~THourGlass() { ui::screen().setCursor(ui::crDefault); }
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;
};

} // namespace

// ---- TformTab

TformTab::TformTab(TtabForm* aform)
    : TQVcontrol(aform), form(aform), bm(std::make_unique<TcaptionBitmap>(1, 1)),
      selcolour(os ? os->selColour : RGB(60, 80, 128)), nonselcolour(RGB(245, 255, 255)) {
    // The font is set before any caption because setname measures the text on this canvas.
    interfaceFont(bm->cv);
    setCursor(ui::crHandPoint);
    setBounds(0, 0, gp(16), gp(18));
}

TformTab::~TformTab() = default;

// The caption is drawn gp(8) from the left, so gp(16) leaves the same margin on both sides:
// unscaled, 40 pixels of text make a tab 56 wide. The tabs after it move at the next redrawtabs.
void TformTab::setname(const std::string& value) {
    fname = value;
    setWidth(bm->cv.textWidth(value) + gp(16));
    redraw();
}

// Changes the height but not the top. A tab already in the row needs redrawtabs to stand on the
// bar's lower edge again: with capH 22, a height of 18 puts the top at 4 and a height of 16 puts
// it at 6.
void TformTab::setshort(bool value) {
    fshort = value;
    setHeight(value ? gp(16) : gp(18));
    redraw();
}

void TformTab::redraw() {
    // At least 2 by 2, so that the corner pixels at w - 2 keep valid coordinates.
    const int32_t w = std::max(width(), 2);
    const int32_t h = std::max(height(), 2);
    bm->setSize(w, h);
    const bool formActive = form && form->active;
    const bool live = formActive && enabled();
    TColor background;
    TColor ink;
    // The selected tab stays recognisable on an inactive form, in grey instead of selcolour. The
    // other tabs need both an active form and an enabled tab for their normal colours.
    if (form && form->fsel == this) {
        background = formActive ? selcolour : RGB(128, 128, 128);
        ink = 0xFFFFFF;
    } else {
        background = live ? nonselcolour : (form ? form->disabledColour : 0xFFFFFF);
        ink = live ? nonSelFontColour : RGB(192, 192, 192);
    }
    TColor frame;
    TColor corner;
    // A tab that is not live derives its frame and corners from its own fill, so the outline fades
    // along with it.
    if (live) {
        frame = fshort ? RGB(128, 128, 128) : 0;
        corner = backcolour;
    } else {
        frame = fadeColour(background, 0, 50);
        corner = fadeColour(background, 0, 25);
    }
    gfx::Canvas& c = bm->cv;
    c.pen().setStyle(gfx::TPenStyle::psSolid);
    c.pen().setWidth(1);
    c.pen().setColor(frame);
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    c.brush().setColor(background);
    c.rectangle(0, 0, w, h);
    c.font().setColor(ink);
    // A clear brush keeps the text from painting a box over the fill.
    c.brush().setStyle(gfx::TBrushStyle::bsClear);
    centredText(c, gp(8), 0, h, fname);
    // The two top corners are cut off.
    for (const TPoint p : {TPoint{0, 0}, TPoint{1, 0}, TPoint{0, 1}, TPoint{w - 1, 0},
                           TPoint{w - 2, 0}, TPoint{w - 1, 1}})
        bm->bm.setPixel(p.x, p.y, corner);
    // These two pixels carry the frame diagonally across the cut corners.
    bm->bm.setPixel(1, 1, frame);
    bm->bm.setPixel(w - 2, 1, frame);
    // The black base line is drawn last, over the frame's lower edge.
    c.pen().setColor(0);
    c.moveTo(0, h - 1);
    c.lineTo(w, h - 1);
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    invalidate();
}

void TformTab::paint() {
    TQVcontrol::paint();
    canvas().draw(0, 0, bm->bm);
}

// Drops the pointer when the page is freed, so doClick will ask for a new one. The notice arrives
// because doClick registers the tab with freeNotification after the page is made.
void TformTab::notification(ui::TComponent* component, ui::TOperation operation) {
    if (operation == ui::TOperation::opRemove && component != nullptr && component == page)
        page = nullptr;
    TQVcontrol::notification(component, operation);
}

// ---- TformButton

TformButton::TformButton(TtabForm* aform)
    : TQVcontrol(aform), form(aform), bm(std::make_unique<TcaptionBitmap>(1, 1)) {
    interfaceFont(bm->cv);
    if (aform)
        colour = aform->colour;
    setBounds(0, 0, gp(8), gp(18));
}

TformButton::~TformButton() = default;

// Types 1 to 6 get gp(12) more for the sign, whose centre is gp(8) from the right edge. Unscaled,
// a 30-pixel caption with type 1 gives 30 + 8 + 12 = 50. Without a caption, a typed button is
// gp(16) wide and type 0 keeps its width.
void TformButton::fitWidth() {
    if (fname.empty()) {
        if (ftype != 0)
            setWidth(gp(16));
        return;
    }
    int32_t w = bm->cv.textWidth(fname) + gp(8);
    if (ftype >= 1 && ftype <= 6)
        w += gp(12);
    setWidth(w);
}

void TformButton::setname(const std::string& value) {
    fname = value;
    fitWidth();
    redraw();
}

void TformButton::setButType(int32_t value) {
    ftype = value;
    fitWidth();
    redraw();
}

void TformButton::redraw() {
    const int32_t w = std::max(width(), 2);
    const int32_t h = std::max(height(), 2);
    bm->setSize(w, h);
    TColor background;
    if (!active)
        background = RGB(220, 220, 220);
    else
        background = fadeColour(colour, 0xFFFFFF, enabled() ? 25 : 50);
    const bool live = active && enabled();
    const TColor ink = live ? RGB(60, 60, 160) : RGB(192, 192, 192);
    const TColor glyph = live ? RGB(0, 0, 255) : ink;
    gfx::Canvas& c = bm->cv;
    bm->fill(background);
    c.pen().setWidth(1);
    c.pen().setColor(ink);
    c.pen().setStyle(gfx::TPenStyle::psDot);
    c.brush().setStyle(gfx::TBrushStyle::bsClear);
    c.rectangle(0, 0, w, h);
    c.pen().setStyle(gfx::TPenStyle::psSolid);
    c.font().setColor(ink);
    if (!fname.empty())
        centredText(c, gp(4), 0, h, fname);
    const int32_t cx = w - gp(8);
    const int32_t cy = h / 2;
    // The sign reaches a quarter of the height each way from its centre: at height 18, q is 4 and
    // cy is 9, so the upright bar runs from 5 to 13.
    const int32_t q = h / 4;
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    c.brush().setColor(glyph);
    switch (ftype) {
    case 1:
    case 5:
        c.fillRect({cx - 1, cy - q, cx + 1, cy + q});
        // A plus is the upright bar and then the minus's level bar.
        [[fallthrough]];
    case 2:
    case 6:
        c.fillRect({cx - q, cy - 1, cx + q, cy + 1});
        break;
    case 3:
    case 4: {
        const std::string arrow = ftype == 3 ? "\u25BA" : "\u25C4";
        c.font().setName("Arial");
        c.font().setColor(glyph);
        c.brush().setStyle(gfx::TBrushStyle::bsClear);
        const gfx::TSize size = c.textExtent(arrow);
        c.textOut(cx - size.cx / 2, cy - size.cy / 2, arrow);
        // The caption font is put back because fitWidth measures on this same canvas.
        interfaceFont(c);
        break;
    }
    default:
        break;
    }
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    invalidate();
}

void TformButton::paint() {
    TQVcontrol::paint();
    canvas().draw(0, 0, bm->bm);
}

// ---- TtabForm

TtabForm::TtabForm(ui::TComponent* owner)
    : TbaseForm(owner), resizeTimer_(std::make_unique<ui::TTimer>(nullptr)) {
    // The timer stays off until doResize starts it.
    resizeTimer_->setEnabled(false);
    resizeTimer_->setInterval(20);
    resizeTimer_->setOnTimer({this, &TtabForm::resizeTimerFired});
}

// The selection pointers are cleared before the tabs are deleted, so they never refer to a freed
// tab.
TtabForm::~TtabForm() {
    resizeTimer_->setEnabled(false);
    fsel = nullptr;
    priorTab = nullptr;
    for (TformTab* tab : a)
        delete tab;
    a.clear();
    for (TformButton* button : b)
        delete button;
    b.clear();
}

void TtabForm::start() {
    TbaseForm::start();
    // The limits come before setx, which clamps to them.
    minXdivide = 200;
    maxXdivide = 400;
    setx(200);
    setCapH(gp(22));
    disabledColour = 0xFFFFFF;
    onMoveX = {this, &TtabForm::doMoveX};
    onResize = {this, &TtabForm::doResize};
    onInternalSizeChanged = {this, &TtabForm::doResize};
    onInternalPaint = {this, &TtabForm::doPaint2};
}

// The new tab has no parent yet; redrawtabs gives it one and its place. Its corner colour is set
// before setname, which already draws the picture.
TformTab* TtabForm::add(const std::string& caption, int32_t id) {
    auto* tab = new TformTab(this);
    tab->id = id;
    tab->backcolour = colour;
    tab->onClick = {this, &TtabForm::doClick};
    tab->setname(caption);
    a.push_back(tab);
    return tab;
}

TformButton* TtabForm::addLeftButton(const std::string& caption, int32_t id) {
    auto* button = new TformButton(this);
    button->id = id;
    button->colour = colour;
    button->onClick = {this, &TtabForm::doClick};
    button->setname(caption);
    b.push_back(button);
    return button;
}

void TtabForm::selectTab(int32_t index) {
    if (index >= 0 && index < tabCount())
        doClick(a[static_cast<std::size_t>(index)]);
}

TformTab* TtabForm::find(int32_t id) const {
    // Searches from the end, so of several tabs with the same id the last one added is found.
    for (auto it = a.rbegin(); it != a.rend(); ++it)
        if ((*it)->id == id)
            return *it;
    return nullptr;
}

void TtabForm::setSel(TformTab* tab) {
    if (tab == fsel)
        return;
    fsel = tab;
    // With false, a null selection stays null instead of being replaced by the first tab.
    redrawtabs(false);
}

void TtabForm::doClick(TObject* sender) {
    if (sender == nullptr)
        return;
    // The exact type is compared, so a class derived from TformButton or TformTab would be ignored
    // here.
    if (typeid(*sender) == typeid(TformButton)) {
        auto* button = static_cast<TformButton*>(sender);
        onButton.raise(button);
        button->active = true;
        redrawtabs();
        return;
    }
    if (typeid(*sender) != typeid(TformTab))
        return;
    auto* tab = static_cast<TformTab*>(sender);
    if (!tab->enabled())
        return;
    THourGlass hourGlass;
    if (fsel) {
        // The leave event comes before the status is stored, so a text that its handler sets is
        // still kept for the old tab. Clicking the selected tab again also passes through here.
        onLeaveTab.raise(fsel);
        fsel->currentStatusStr = status();
    }
    fsel = tab;
    if (!tab->page && onNeedpage) {
        // fsel already names the new tab while its page is being made. The handler may leave the
        // page null, which the code below allows for.
        onNeedpage(tab);
        // The tab hears of its page being freed, so that it never shows a page that is gone.
        if (tab->page)
            tab->freeNotification(tab->page);
    }
    // The page gets its bounds before it is made visible, so it first shows at the right size.
    if (tab->page)
        tab->page->setBoundsRect(fclient);
    for (TformTab* t : a)
        if (t->page)
            t->page->setVisible(t == tab);
    redrawtabs();
    setStatus(tab->currentStatusStr);
    onSelect.raise(tab);
    // Set last, so that during onSelect priorTab still names the tab selected before.
    priorTab = tab;
}

void TtabForm::redrawtabs(bool selectFirst) {
    if (selectFirst && !fsel && !a.empty()) {
        // doClick comes back here through redrawtabs with fsel set, and that second call does the
        // layout.
        doClick(a.front());
        return;
    }
    log("redrawtabs a");
    if (capH != gp(22))
        setCapH(gp(22));
    int32_t x = gp(fx + 4);
    for (TformTab* tab : a) {
        if (!tab->visible())
            continue;
        if (tab->parent() != this)
            tab->setParent(this);
        // The lower edges line up at capH whatever the tabs' heights.
        tab->setBounds(x, capH - tab->height(), tab->width(), tab->height());
        tab->redraw();
        x += gp(2) + tab->width() + tab->spacer;
        statusx = x;
    }
    // The status takes what remains after the last visible tab, less four bar heights on the
    // right, or three without a help handler. With width 1000, capH 22 and statusx 400 that is
    // 510, or 532 without help; it is never below 10.
    int32_t w = width() - 4 * capH - statusx - 2;
    if (w <= 10)
        w = 10;
    else if (!onHelp)
        w += capH;
    statusBm->setSize(w, capH - 2);
    setStatus(fstatus);
    fstatusRect = {statusx, 0, statusx + w, capH};
    RefreshButtons();
    log("redrawtabs b");
}

// Places the buttons from the divide leftwards, so the first one added stands nearest to it.
// Hidden buttons take no room.
void TtabForm::RefreshButtons() {
    if (b.empty())
        return;
    int32_t x = gp(fx - 4);
    for (TformButton* button : b) {
        if (!button->visible())
            continue;
        if (button->parent() != this)
            button->setParent(this);
        button->setBounds(x - button->width(), (capH - button->height()) / 2, button->width(),
                          button->height());
        button->active = active;
        button->redraw();
        button->repaint();
        x -= gp(2) + button->width();
    }
}

void TtabForm::setx(int32_t value) {
    // std::clamp needs its lower limit not to exceed the upper one, hence the inner max: if
    // maxXdivide falls below minXdivide, the result is minXdivide.
    value = std::clamp(value, minXdivide, std::max(minXdivide, maxXdivide));
    fx = value;
    // The grip is set only when there is a handler to hear the drag; at 200 unscaled it spans 198
    // to 202.
    if (onXdivide) {
        const int32_t x = gp(value);
        xBox = {x - 2, 1, x + 2, capH - 1};
    }
}

// Draws straight on the form's canvas, right-aligned 8 pixels left of the divide. On an inactive
// or hidden form the new text is dropped and fleft stays as it was.
void TtabForm::setLeftStatus(const std::string& value) {
    if (!active || value == fleft || !showing())
        return;
    gfx::Canvas& c = canvas();
    interfaceFont(c);
    const int32_t right = gp(fx) - 8;
    // The old text is wiped with the caption colour, over the width it measures in the same font.
    if (!fleft.empty()) {
        const int32_t oldWidth = c.textWidth(fleft);
        c.brush().setStyle(gfx::TBrushStyle::bsSolid);
        c.brush().setColor(colour);
        c.fillRect({right - oldWidth, 1, right, capH - 1});
    }
    fleft = value;
    c.brush().setStyle(gfx::TBrushStyle::bsClear);
    c.font().setColor(RGB(0, 0, 255));
    centredText(c, right - c.textWidth(value), 0, capH, value);
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
}

void TtabForm::doMoveX(TObject* sender) {
    // At a scale of 150%, a mouse position of 450 becomes 300 design pixels.
    setx(os ? os->shrinkPixels(mouseX) : mouseX);
    // The base version is called directly, so a drag does not start the timed page layout in this
    // class's doResize.
    TbaseForm::doResize(this);
    onXdivide.raise(sender);
}

void TtabForm::doResize(TObject* sender) {
    TbaseForm::doResize(sender);
    if (!fsel)
        return;
    switch (sizeStatus) {
    case 1:
    case 3:
        // The page is moved beyond the right edge, which leaves the client area free for the text
        // that doPaint2 draws.
        if (fsel->page)
            fsel->page->setLeft(fclient.right + 20);
        invalidate();
        // Switching the timer off and on restarts its 20 ms, so a burst of size changes ends in
        // one layout after the last.
        resizeTimer_->setEnabled(false);
        resizeTimer_->setEnabled(true);
        break;
    case 5:
        doResize2(this);
        break;
    default:
        break;
    }
}

void TtabForm::resizeTimerFired(TObject* /*sender*/) {
    resizeTimer_->setEnabled(false);
    doResize2(this);
}

void TtabForm::doResize2(TObject* /*sender*/) {
    // Cleared first, so that a repaint during the layout no longer draws the resizing text.
    sizeStatus = 0;
    {
        THourGlass hourGlass;
        if (fsel) {
            // The bounds are set here as well because doClick returns early for a disabled tab.
            // For an enabled one, doClick raises onLeaveTab and onSelect again although the tab
            // stays the same.
            if (fsel->page)
                fsel->page->setBoundsRect(fclient);
            doClick(fsel);
        }
    }
    sizeStatus = 0;
}

void TtabForm::doPaint2(TObject* /*sender*/) {
    if (sizeStatus != 1 && sizeStatus != 3)
        return;
    gfx::Canvas& c = canvas();
    // The old alignment is kept and put back at the end, as is the interface font, because other
    // drawing shares this canvas.
    const uint32_t alignment = TfontMan::align(c, gfx::TA_CENTER);
    c.font().setName(sansFont());
    c.font().setSize(os ? os->fontsize(12.0) : 12);
    c.font().setStyle(0);
    c.font().setColor(0);
    TfontMan::fontSpace(c, 8);
    c.brush().setStyle(gfx::TBrushStyle::bsClear);
    const int32_t x = (fclient.left + fclient.right) / 2;
    // The text stands 40% down the client area: with top 22 and height 500, y is 222.
    const int32_t y = fclient.top + plat::round32(fclient.height() * 0.4);
    if (fontman)
        fontman->TopTextOut(c, x, y, "resizing...");
    else
        c.textOut(x, y, "resizing...");
    TfontMan::fontSpace(c, 0);
    interfaceFont(c);
    TfontMan::align(c, alignment);
    c.brush().setStyle(gfx::TBrushStyle::bsSolid);
}

// The flag is set before redrawtabs, which reads it for the colours. If no tab is selected yet,
// this call also selects the first one.
void TtabForm::doActivate(TObject* /*sender*/) {
    active = true;
    redrawtabs();
    onActivateForm.raise(this);
}

void TtabForm::doDeActivate(TObject* /*sender*/) {
    active = false;
    redrawtabs();
    // The same event reports both changes; a handler tells them apart by the form's active flag.
    onActivateForm.raise(this);
}

void TtabForm::activate() {
    TbaseForm::activate();
    doActivate(this);
}

void TtabForm::deactivate() {
    TbaseForm::deactivate();
    doDeActivate(this);
}

} // namespace qv
