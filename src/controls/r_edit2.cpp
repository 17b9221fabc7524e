/*
 * Implements a question or key/value box, a click-to-close notice and a panel that borrows another
 * control. The first two measure their text in the font that paint sets again later, size
 * themselves from it and then run until closed. The panel takes the borrowed control under itself
 * and remembers its earlier parent, to which it returns the control on replacement, on
 * destruction, or on hiding with onclose set. Free notifications on both objects clear the panel's
 * raw pointers when either one is freed. Without `os`, sizes are merely rounded and the font is
 * Arial.
 */
#include "controls/r_edit2.h"

#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace qv {

using namespace plat::ui;
using plat::gfx::Canvas;

namespace {

int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
int32_t fontSize(double size) {
    return os ? os->fontsize(size) : plat::round32(size);
}
std::string uiFontName() {
    return os ? os->fontname() : std::string("Arial");
}
constexpr TColor kDarkRed = 128;
constexpr TColor kWhite = 0xFFFFFF;

// The key and the value of a "key=value" line; a line without "=" is all key.
std::pair<std::string, std::string> splitLine(const std::string& line) {
    std::string rest = line;
    // This call takes the key off the front of `rest`, so it must run before `rest` is returned as
    // the value.
    std::string k = Tos::GetnextEx(rest, '=', false);
    return {k, rest};
}

void topText(Canvas& c, int32_t x, int32_t y, const std::string& s) {
    if (fontman)
        fontman->TopTextOut(c, x, y, s);
    else
        c.textOut(x, y, s);
}

} // namespace

// ---- TpopMessage2

TpopMessage2::TpopMessage2() {
    canvas().font().setName(uiFontName());
}

void TpopMessage2::setTextFont(bool bold) {
    Canvas& c = canvas();
    c.font().setName(uiFontName());
    c.font().setStyle(bold ? plat::gfx::fsBold : 0);
    c.font().setSize(fontSize(10));
}

bool TpopMessage2::ask(int32_t screenx, int32_t screeny, const std::string& atext,
                       bool withHeading) {
    // A null list is what makes paint draw the heading and text instead of the two columns.
    list = nullptr;
    text = atext;
    heading = withHeading ? word("general", "Are you sure") + "?" : std::string();
    colour = kDarkRed;
    fontcolour = kWhite;
    setTextFont(false);
    // The font must be set before this measurement. A text 300 pixels wide gives 316, 8 spare on
    // either side; a short one gets the minimum of gp(200).
    const int32_t w = std::max(canvas().textWidth(text) + 16, gp(200));
    okbut->setCaption(word("general", "Yes"));
    cancelBut->setCaption(word("general", "No"));
    int32_t x = screenx;
    int32_t y = screeny;
    // The caller's y is dropped too. On a 1920 by 1080 screen a pop-up 316 wide lands at x 802, y
    // 360.
    if (x < 1) {
        const TScreen& s = application().screen();
        x = (s.width() - w) / 2;
        y = s.height() / 3;
    }
    setBounds(left(), top(), w, gp(75));
    cancelBut->setVisible(true);
    onPreShow = {this, &TpopMessage2::doPreShow};
    return execute(x, y) == mrOk;
}

TPoint TpopMessage2::controlPoint(const TControl* control) {
    // ask still tests this point: a control whose right edge is at screen x 0 or less gets the
    // centred position instead.
    if (control)
        return control->clientToScreen({control->width(), 0});
    const TScreen& s = application().screen();
    return {s.width() / 2 - 120, s.height() / 3};
}

bool TpopMessage2::areYouSure(int32_t screenx, int32_t screeny, const std::string& atext) {
    return ask(screenx, screeny, atext, true);
}

bool TpopMessage2::areYouSure(const TControl* control, const std::string& atext) {
    const TPoint p = controlPoint(control);
    return ask(p.x, p.y, atext, true);
}

bool TpopMessage2::question(int32_t screenx, int32_t screeny, const std::string& atext) {
    return ask(screenx, screeny, atext, false);
}

bool TpopMessage2::question(const TControl* control, const std::string& atext) {
    const TPoint p = controlPoint(control);
    return ask(p.x, p.y, atext, false);
}

void TpopMessage2::showKeyValueList(int32_t screenx, int32_t screeny,
                                    const plat::TStringList& alist) {
    // paint reads the lines through this pointer, so `alist` must stay alive for as long as the
    // pop-up can be painted.
    list = &alist;
    colour = kDarkRed;
    fontcolour = kWhite;
    setTextFont(false);
    Canvas& c = canvas();
    int32_t widestKey = 0;
    int32_t widestValue = 0;
    for (int32_t i = 0; i < alist.count(); ++i) {
        const auto [k, v] = splitLine(alist[i]);
        widestKey = std::max(widestKey, c.textWidth(k));
        widestValue = std::max(widestValue, c.textWidth(v));
    }
    // With a widest key of 60 and a widest value of 100, x1 is 68, values start at 76 and the
    // width is 184, which leaves 8 at the right. The colon paint adds to each key takes its room
    // from the left margin.
    x1 = 8 + widestKey;
    setBounds(left(), top(), 16 + widestValue + x1, gp(32) + gp(18) * alist.count());
    okbut->setCaption(word("general", "Clear"));
    cancelBut->setVisible(false);
    (void)execute(screenx, screeny);
}

void TpopMessage2::doPreShow(plat::TObject*) {
    // ask installs this handler; showKeyValueList does not, so a list leaves the pointer where it
    // was.
    application().setCursorPos(okbut->clientToScreen({okbut->width() / 2, okbut->height() / 2}));
}

void TpopMessage2::paint() {
    TmodalControl::paint();
    Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    if (list) {
        setTextFont(false);
        c.font().setColor(fontcolour);
        int32_t y = gp(4);
        for (int32_t i = 0; i < list->count(); ++i) {
            const auto [k, v] = splitLine((*list)[i]);
            const std::string shown = k + ":";
            topText(c, x1 - c.textWidth(shown), y, shown);
            topText(c, x1 + 8, y, v);
            y += gp(18);
        }
        return;
    }
    if (!heading.empty()) {
        setTextFont(true);
        c.font().setColor(fontcolour);
        topText(c, gp(8), gp(6), heading);
    }
    setTextFont(false);
    c.font().setColor(fontcolour);
    topText(c, (width() - c.textWidth(text)) / 2, gp(24), text);
}

bool AreYouSure(int32_t screenx, int32_t screeny, const std::string& text) {
    const auto pop = std::make_unique<TpopMessage2>();
    return pop->areYouSure(screenx, screeny, text);
}

bool AreYouSure(const TControl* control, const std::string& text) {
    const auto pop = std::make_unique<TpopMessage2>();
    return pop->areYouSure(control, text);
}

// ---- TmessageBox2

TmessageBox2::TmessageBox2() : TForm(nullptr), lines(std::make_unique<plat::TStringList>()) {
    setVisible(false);
    // poDesigned keeps the position that execute computes with setBounds.
    setPosition(TPosition::poDesigned);
    setBorderStyle(TFormBorderStyle::bsNone);
    setFormStyle(TFormStyle::fsStayOnTop);
    setCursor(crHandPoint);
    onMouseUp = {this, &TmessageBox2::doMouseUp};
}

// Defined here because the header only forward-declares TStringList, and the unique_ptr needs the
// full type to delete it.
TmessageBox2::~TmessageBox2() = default;

void TmessageBox2::setLineFont() {
    Canvas& c = canvas();
    c.font().setName(uiFontName());
    c.font().setStyle(0);
    c.font().setSize(fontSize(13));
}

void TmessageBox2::execute() {
    if (lines->count() == 0)
        return;
    setLineFont();
    int32_t widest = 0;
    for (int32_t i = 0; i < lines->count(); ++i)
        widest = std::max(widest, canvas().textWidth((*lines)[i]));
    // These margins match paint: gp(30) at each side, the first line at gp(20) and gp(24) a line.
    // Unscaled, two lines give a height of 78 with text at 20 and 44.
    const int32_t w = gp(60) + widest;
    const int32_t h = gp(30) + gp(24) * lines->count();
    const TScreen& s = application().screen();
    setBounds((s.width() - w) / 2, (s.height() - h) / 3, w, h);
    (void)showModal();
}

void TmessageBox2::doMouseUp(plat::TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
    setModalResult(mrOk);
}

void TmessageBox2::paint() {
    TForm::paint();
    Canvas& c = canvas();
    c.pen().setColor(kDarkRed);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kDarkRed);
    c.fillRect(clientRect());
    TRect hitBox;
    c.pen().setColor(kWhite);
    // The cross is only a sign for the user; doMouseUp closes the notice wherever it is clicked,
    // so hitBox is not consulted.
    TosDraw::drawCloseCross(c, TRect{width() - gp(20), 0, width(), gp(20)}, hitBox);
    setLineFont();
    c.font().setColor(kWhite);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    int32_t y = gp(20);
    for (int32_t i = 0; i < lines->count(); ++i) {
        const std::string& s = (*lines)[i];
        const int32_t tw = c.textWidth(s);
        // Any alignment other than 2 or 6 stays at the left. Unscaled, a text of 100 in a width of
        // 260 starts at 30, 130 (right) or 80 (centred).
        int32_t x = gp(30);
        if (alignment == 2)
            x = width() - gp(30) - tw;
        else if (alignment == 6)
            x = width() / 2 - tw / 2;
        topText(c, x, y, s);
        y += gp(24);
    }
}

// ---- TchildPanel

TchildPanel::TchildPanel(TComponent* aowner) : TQVcontrol(aowner) {
    setVisible(false);
    // Serves both as the height of the caption band and as the side of the square close box.
    capH = gp(20);
    onResize = {this, &TchildPanel::doresize};
    onMouseMove = {this, &TchildPanel::doMouseMove};
    onClick = {this, &TchildPanel::doclick};
}

TchildPanel::~TchildPanel() {
    // Cleared first so that no resize during the hand-back calls into a panel that is being
    // destroyed.
    onResize = nullptr;
    setwin(nullptr);
}

void TchildPanel::release() {
    // Ends the watch on both objects without moving the control, so callers copy both pointers
    // first and re-parent it themselves. priorParent keeps its value but is unwatched from here
    // on: it means something only while fwin is set.
    if (fwin)
        fwin->removeFreeNotification(this);
    if (priorParent)
        priorParent->removeFreeNotification(this);
    fwin = nullptr;
}

void TchildPanel::setwin(TControl* control) {
    if (control == fwin)
        return;
    if (fwin) {
        TControl* old = fwin;
        TWinControl* back = priorParent;
        release();
        old->setParent(back);
        old->setVisible(false);
        // The base version is called on purpose: the panel's own hide would go on to the onclose
        // handling.
        TQVcontrol::hide();
    }
    if (!control)
        return;
    // Must be read before setParent below, after which the control's parent would be the panel
    // itself.
    priorParent = control->parent();
    fwin = control;
    fwin->freeNotification(this);
    if (priorParent)
        priorParent->freeNotification(this);
    fwin->setParent(this);
    // One pixel of frame on each side plus the caption: with capH 20, a control of 200 by 100
    // makes the panel 202 by 122 and sits at 1, 21.
    setBounds(left(), top(), fwin->width() + 2, fwin->height() + capH + 2);
    doresize(this);
}

void TchildPanel::place(int32_t screenx, int32_t screeny) {
    // Bounds are relative to the parent, so the screen point is converted; without a parent it is
    // used as it is.
    TPoint p{screenx, screeny};
    if (parent())
        p = parent()->screenToClient(p);
    const int32_t w = fwin ? fwin->width() : 0;
    const int32_t h = fwin ? fwin->height() : 0;
    setBounds(p.x, p.y, w + 2, h + capH + 2);
    invalidate();
    bringToFront();
    show();
    // A control handed over hidden (so that it does not flash where it stood) shows with the
    // panel: the panel is its frame, never the whole of what the user meets.
    if (fwin) {
        fwin->setBounds(1, capH + 1, fwin->width(), fwin->height());
        fwin->setVisible(true);
    }
}

void TchildPanel::doresize(plat::TObject*) {
    if (fwin)
        fwin->setBounds(1, capH + 1, fwin->width(), fwin->height());
    invalidate();
}

void TchildPanel::hide() {
    if (!visible())
        return;
    TQVcontrol::hide();
    // Without onclose the control stays hosted in the hidden panel, and the next place shows it
    // again.
    if (!onclose || !fwin)
        return;
    TControl* control = fwin;
    TWinControl* back = priorParent;
    release();
    control->setParent(back);
    control->setVisible(false);
    // The control is the call's sender: should it be freed before the call comes due, the
    // deferred event hears of it and drops the call.
    if (os)
        (void)os->delay(20, onclose, control);
}

void TchildPanel::doMouseMove(plat::TObject*, TShiftState, int32_t x, int32_t y) {
    // With capH 20 and a width of 202 the box covers x from 183 and y up to 19.
    hit = (y < capH && x > width() - capH) ? 1 : 0;
    setCursor(hit == 1 ? crHandPoint : crDefault);
}

void TchildPanel::doclick(plat::TObject*) {
    // The click event brings no position, so this relies on what the last mouse move left in
    // `hit`.
    if (hit == 1)
        hide();
}

void TchildPanel::notification(TComponent* acomponent, TOperation operation) {
    TQVcontrol::notification(acomponent, operation);
    if (operation != TOperation::opRemove)
        return;
    // The hosted control is already being freed, so only the watch on its earlier parent is
    // withdrawn; release would also call into the dying control.
    if (acomponent == fwin) {
        if (priorParent)
            priorParent->removeFreeNotification(this);
        fwin = nullptr;
    }
    // A parent freed while its control is away: the control comes back to no parent.
    if (acomponent == priorParent)
        priorParent = nullptr;
}

void TchildPanel::paint() {
    Canvas& c = canvas();
    c.pen().setWidth(1);
    c.pen().setColor(0xFF0000);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(os ? os->selColour : 0);
    c.rectangle(clientRect());
    // The caption needs a hosted TQVcontrol with a key; for other controls, or none, the cast
    // gives null and the band stays blank.
    if (const auto* q = dynamic_cast<const TQVcontrol*>(fwin); q && !q->key.empty()) {
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.font().setName(uiFontName());
        c.font().setStyle(0);
        c.font().setSize(os ? os->fontsize() : 8);
        c.font().setColor(kWhite);
        if (fontman)
            fontman->VCentredText(c, gp(4), 0, capH, q->key);
        else
            c.textOut(gp(4), 0, q->key);
    }
    TRect hitBox;
    c.pen().setColor(0);
    TosDraw::drawCloseCross(c, TRect{width() - capH, 0, width(), capH}, hitBox);
}

} // namespace qv
