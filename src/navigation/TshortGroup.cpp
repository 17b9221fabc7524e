/*
 * Shows a list of text lines as a column of buttons and turns a press into a command for the
 * shortcut manager. setList measures the captions, sizes the control and takes over the list's
 * change event; later changes come back through doListChange, which lets one deferred pass stand
 * for a burst of them. The mouse handlers turn a y into a row with buttonAt, keep it in hit and
 * repaint just the rows that changed. paint fills the title strip, then drawButton composes row
 * after row in the shared bitmap bm and copies it to the bar.
 */
#include "navigation/TshortGroup.h"

#include "bitmap/TcanvasBitmap.h"
#include "foundation/Tos.h"
#include "foundation/r_colour.h"
#include "navigation/TshortMan.h"
#include "navigation/r_navigate_p.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/WinApi.h"
#include "platform/ui/WinControl.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

using namespace plat::ui;

namespace {

using r_navigate_detail::gp;

// Changes ASCII letters only. The bytes of multi-byte UTF-8 characters lie above that range and
// pass through whole, so an accented letter keeps its case.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// At most the first 256 bytes of a caption, cut at a character's start.
std::string shown(const std::string& caption) {
    constexpr std::size_t most = 256;
    if (caption.size() <= most)
        return caption;
    // caption[end] is the first byte dropped. While it is a continuation byte the cut would fall
    // inside a character, so it moves back: a three-byte character starting at 255 gives end = 255
    // and is left out whole.
    std::size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(caption[end]) & 0xC0) == 0x80)
        --end;
    return caption.substr(0, end);
}

// Red sits in the lowest byte, as in kRed: red 172, green 200, blue 234.
constexpr TColor kTitle = 172 | (200 << 8) | (234 << 16);
constexpr TColor kRed = 0x0000FF;
constexpr TColor kWhite = 0xFFFFFF;

} // namespace

// The 1 x 1 bitmap is a placeholder until setList knows the width. The bar starts hidden and just
// one title strip high, and h and capH take their gp values here, before anything is measured with
// them.
TshortGroup::TshortGroup(TComponent* viewPanel)
    : TQVcontrol(viewPanel), bm(std::make_unique<TcanvasBitmap>(1, 1)) {
    h = gp(22);
    capH = gp(12);
    setBounds(gp(12), gp(12), gp(60), capH + 1);
    setVisible(false);
    onMouseMove = {this, &TshortGroup::doMouseMove};
    onMouseDown = {this, &TshortGroup::doMouseDown};
    onMouseLeave = {this, &TshortGroup::doMouseLeave};
}

TshortGroup::~TshortGroup() {
    onMouseMove = {};
    onMouseDown = {};
    onMouseLeave = {};
    // Another object may have taken over the list's event since, and its handler must stay. The
    // list is read here, so it has to outlive the bar unless setList(nullptr) came first.
    if (fshortcuts && fshortcuts->onChange == plat::TNotifyEvent{this, &TshortGroup::doListChange})
        fshortcuts->onChange.clear();
}

std::string TshortGroup::captionOf(const std::string& line) {
    return TshortMan::split(line).caption;
}

std::string TshortGroup::hintOf(const std::string& line) {
    return TshortMan::split(line).hint;
}

int32_t TshortGroup::count() const {
    return fshortcuts ? fshortcuts->count() : 0;
}

// The size has to be set before textHeight is asked, since the spacing is a percentage of that
// height: a height of 20 with spacing 10 gives 2 extra pixels per character. The spacing stays on
// the device context until it is set again.
void TshortGroup::setFont(plat::gfx::Canvas& c, double size, double spacing) const {
    c.font().setName(os ? os->fontname() : std::string("Open Sans"));
    c.font().setSize(os ? os->fontsize(size) : plat::round32(size));
    c.font().setStyle(0);
    // Letter spacing as a share of the text's height.
    const int32_t em = c.textHeight("X");
    c.handle()->setTextCharacterExtra(plat::round32(em * spacing / 100.0));
}

void TshortGroup::setList(plat::TStringList* list) {
    if (fshortcuts && fshortcuts != list &&
        fshortcuts->onChange == plat::TNotifyEvent{this, &TshortGroup::doListChange})
        fshortcuts->onChange.clear();
    fshortcuts = list;
    if (list)
        list->onChange = {this, &TshortGroup::doListChange};
    // Row numbers may stand for other lines now, so the hover and its hint start afresh.
    hit = -1;
    setHint("");
    const int32_t n = count();
    if (n == 0) {
        setVisible(false);
        return;
    }
    plat::gfx::Canvas& c = canvas();
    // The same size and spacing as in drawButton; otherwise the measured width would not fit the
    // drawn caption.
    setFont(c, 11, 3);
    int32_t widest = 0;
    for (int32_t i = 0; i < n; ++i)
        widest = std::max(widest, c.textWidth(shown(captionOf((*list)[i]))));
    int32_t w = gp(40) + widest;
    // The bar never reaches past its parent's right edge.
    if (const TControl* p = parent())
        w = std::min(w, std::max(p->clientWidth() - left() - gp(12), gp(60)));
    // Three buttons with h 22 and capH 12 need 3 x 22 + 12 + 1 = 79, the last pixel being the
    // bottom border. The product is taken in 64 bits, so a very long list is capped instead of
    // overflowing.
    const int64_t tall = static_cast<int64_t>(n) * h + capH + 1;
    const int32_t height =
        static_cast<int32_t>(std::min<int64_t>(tall, std::numeric_limits<int32_t>::max() / 2));
    setBounds(left(), top(), w, height);
    bm->setSize(w, h + 1);
    setVisible(true);
    invalidate();
}

void TshortGroup::doUpdate(plat::TObject*) {
    setList(fshortcuts);
}

void TshortGroup::doListChange(plat::TObject*) {
    if (!os) {
        doUpdate(this);
        return;
    }
    // Further changes are covered by the update already queued, which reads the list as it stands
    // when it runs.
    if (updatePending_)
        return;
    updatePending_ = true;
    (void)os->delay(0, {this, &TshortGroup::doDeferredUpdate}, this);
}

void TshortGroup::doDeferredUpdate(plat::TObject*) {
    // Cleared before the update, so that a change arriving during it can queue another one.
    updatePending_ = false;
    doUpdate(this);
}

// With capH 12, h 22 and three buttons, y = 34 gives row 1, so a shared border belongs to the
// lower button; y = 78 gives 3, which is past the end and answers -1.
int32_t TshortGroup::buttonAt(int32_t y) const {
    if (y < capH || h <= 0)
        return -1;
    const int32_t i = (y - capH) / h;
    return i < count() ? i : -1;
}

void TshortGroup::refresh(int32_t index) {
    if (index < 0 || index >= count())
        return;
    const int32_t y = index * h + capH;
    // The extra pixel takes in the border shared with the next row. No background erase is asked
    // for, since drawButton covers the whole band.
    const TRect band{0, y, width(), y + h + 1};
    (void)plat::ui::invalidateRect(handle(), &band, false);
}

void TshortGroup::doMouseMove(plat::TObject*, TShiftState, int32_t, int32_t y) {
    const int32_t was = hit;
    hit = buttonAt(y);
    // doMouseLeave resets hit but keeps the hint. When the pointer comes back over the title
    // strip, hit stays -1 and the branch below does not run, so the old hint is dropped here.
    if (y < capH)
        setHint("");
    if (hit != was) {
        refresh(was);
        if (hit >= 0) {
            const std::string hint = hintOf((*fshortcuts)[hit]);
            setHint(hint);
            setShowHint(!hint.empty());
            refresh(hit);
        } else {
            setHint("");
        }
    }
    setCursor(hit >= 0 ? crHandPoint : crDefault);
}

void TshortGroup::doMouseLeave(plat::TObject*) {
    const int32_t was = hit;
    hit = -1;
    refresh(was);
}

void TshortGroup::doMouseDown(plat::TObject*, TMouseButton, TShiftState, int32_t, int32_t y) {
    const int32_t i = buttonAt(y);
    if (i < 0 || !shortMan)
        return;
    // The text is copied, not the index, so the list may change before doPending runs. A second
    // press within that time replaces the line.
    shortMan->pendingCommand = (*fshortcuts)[i];
    if (os)
        (void)os->delay(50, {shortMan, &TshortMan::doPending}, shortMan);
    else
        shortMan->doPending(this);
}

void TshortGroup::drawButton(plat::gfx::Canvas& c, int32_t index) {
    const int32_t w = width();
    if (bm->width() != w || bm->height() != h + 1)
        bm->setSize(w, h + 1);
    plat::gfx::Canvas& b = bm->canvas();
    b.pen().setColor(0);
    b.pen().setWidth(1);
    b.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    b.brush().setColor(r_colour::FadeColour(kRed, kWhite, index == hit ? 95 : 98));
    b.rectangle({0, 0, w, h + 1});
    setFont(b, 11, 3);
    b.font().setColor(0);
    b.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const std::string caption = shown(captionOf((*fshortcuts)[index]));
    // Centred both ways: a caption 100 wide on a bar of 140 starts at x = 20. One wider than the
    // bar gets a negative x and loses the same amount at both ends.
    b.textOut((w - b.textWidth(caption)) / 2, (h + 1 - b.textHeight(caption)) / 2, caption);
    c.draw(0, index * h + capH, bm->bitmap());
}

void TshortGroup::paint() {
    TQVcontrol::paint();
    const int32_t n = count();
    if (n == 0)
        return;
    plat::gfx::Canvas& c = canvas();
    const int32_t w = width();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kTitle);
    c.fillRect({0, 0, w, capH});
    setFont(c, 6, 10);
    c.font().setColor(kWhite);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    std::string title = upper(word("navigate", "project shortcuts"));
    // Measured with the title font already set; the shorter wording is used when the full one
    // leaves less than gp(8) free.
    if (c.textWidth(title) > w - gp(8))
        title = upper(word("navigate", "shortcuts"));
    c.textOut(gp(4), (capH - c.textHeight(title)) / 2, title);
    // Takes the title's letter spacing off the device context again, where it would otherwise stay
    // in force.
    c.handle()->setTextCharacterExtra(0);
    // Only the rows the parent shows.
    int32_t last = n - 1;
    // Rounded up so that no visible row is missed: a parent 100 high with the bar at 12 and h 22
    // gives 88 / 22 + 1 = 5 as the last row. A bar below the parent's edge counts as 0 pixels, and
    // a zero h cannot divide.
    if (const TControl* p = parent())
        last = std::min(last, std::max(p->clientHeight() - top(), 0) / std::max(h, 1) + 1);
    for (int32_t i = 0; i <= last; ++i)
        drawButton(c, i);
}

} // namespace qv
