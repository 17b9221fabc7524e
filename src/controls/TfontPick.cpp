/*
 * Implements a font drop-down and a small panel that pairs it with a size box. The picker fills
 * its list when a name is set and the list is still empty; opening it rebuilds the block of recent
 * fonts at the top, and a click stores the choice and notifies the owner. The tags given to
 * entries decide both which ones leave when that block is rebuilt and how a row is painted. The
 * panel keeps its own name and size, updates them from both children in one handler and passes a
 * single change on.
 */
#include "controls/TfontPick.h"

#include "controls/Tedit.h"
#include "controls/TrecentLink.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Messages.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Colors.h"

#include <cmath>
#include <cstdint>
#include <exception>

namespace qv {

using plat::ui::TOwnerDrawState;

namespace {

// Red sits in the low byte, so rgb(0, 0, 255) is 0xFF0000 and not 0x0000FF.
constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}
constexpr int32_t kRescale = 32769;
constexpr std::size_t kRecentKept = 6;

// Scales a layout measure through os; without os the value is only rounded, so the layout still
// works unscaled.
int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
std::string uiFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}
// Ignores case for A to Z only; other bytes, such as those of accented letters, must match
// exactly.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}
// The list keeps an object pointer with each entry, and the tag travels in that slot as a plain
// number. It points at nothing and must not be dereferenced.
plat::TObject* tagData(int32_t tag) {
    return reinterpret_cast<plat::TObject*>(static_cast<intptr_t>(tag));
}

} // namespace

// ---- TfontPick

TfontPick::TfontPick(plat::ui::TComponent* aowner) : TcomboBox(aowner) {
    // The item height is set first because the control's height is derived from it.
    setItemHeight(gp(24));
    setHeight(itemHeight() + 6);
}

TfontPick::~TfontPick() = default;

// Returns the first match, so a font that stands both in the recent block and in the full list is
// found in the recent block.
int32_t TfontPick::find(const std::string& fontName) const {
    for (int32_t i = 0; i < count(); ++i)
        if (sameName(items().strings(i), fontName))
            return i;
    return -1;
}

// Appends to whatever is in the list, so the caller checks that it is empty. A reducedList that is
// set but has no names still wins over the installed fonts and adds nothing.
void TfontPick::fill() {
    (void)handle();
    // Each beginUpdate needs its endUpdate, also when an add throws, or the list would stay in its
    // update state; hence the catch that ends the update and rethrows.
    items().beginUpdate();
    try {
        if (reducedList) {
            for (const std::string& n : *reducedList)
                add(n, 0);
        } else if (fontman) {
            const plat::TStringList& all = fontman->fonts();
            for (int i = 0; i < all.count(); ++i)
                add(all[i], 0);
        }
    } catch (...) {
        items().endUpdate();
        throw;
    }
    items().endUpdate();
    fontsize = os ? os->fontsize(11.0) : 11;
    font().setSize(fontsize);
}

// Calls itself at most once: an unknown name tries Arial, and if that is missing too the second
// call takes the first entry. On a match the caller's spelling is kept, so "ARIAL" selects the
// entry "Arial" while ffontname holds "ARIAL".
void TfontPick::selectFont(const std::string& fontName) {
    const int32_t i = find(fontName);
    if (i >= 0) {
        ffontname = fontName;
        setItemIndex(i);
    } else if (fontName != "Arial") {
        selectFont("Arial");
    } else if (count() > 0) {
        // An empty list has no first font: nothing is selected and the name stays.
        setItemIndex(0);
        ffontname = items().strings(0);
    }
}

void TfontPick::setname(const std::string& fontName) {
    try {
        // A short plain pause, as the picker has always made before filling.
        if (os)
            os->delay(10);
        // The list is filled only while it is empty, so a reducedList set after the first filling
        // does not change the entries.
        if (count() == 0)
            fill();
        selectFont(fontName);
    } catch (const std::exception& e) {
        r_base::errmsg(this, std::string("setname ") + e.what());
    }
}

void TfontPick::dropDown() {
    TrecentLink* link = r_recentLink::existing();
    // An empty list gets no recent block: its entries would make the test for an empty list in
    // setname fail, and the full list would not be filled any more.
    if (count() > 0 && link) {
        // The recent entries are one block at the top, so removing entry 0 while its tag is
        // positive takes out the old block and stops at the first entry with tag 0. Without this
        // the block would grow at each opening.
        while (count() > 0 && tag(0) > 0)
            items().remove(0);
        std::vector<std::string> recent = link->recentFonts();
        // The most recent font comes first, so the cut drops the oldest ones.
        if (recent.size() > kRecentKept)
            recent.resize(kRecentKept);
        // Inserting at the running index keeps the order. Three recent fonts get the tags 1, 1 and
        // 2; a single one gets 2, so the line under the block is still drawn.
        for (std::size_t i = 0; i < recent.size(); ++i)
            items().insert(static_cast<int32_t>(i), recent[i],
                           tagData(i + 1 == recent.size() ? 2 : 1));
        // The removals and insertions have shifted the indexes, so the selection is found again by
        // name.
        const int32_t at = find(ffontname);
        setItemIndex(at >= 0 ? at : 0);
    }
    TcomboBox::dropDown();
}

void TfontPick::click() {
    TcomboBox::click();
    const int32_t i = itemIndex();
    if (i < 0 || i >= count())
        return;
    // Stored before the handlers run, because TfontSimple::doChange reads the new name from here.
    ffontname = items().strings(i);
    if (TrecentLink* link = r_recentLink::obtain())
        link->addfont(ffontname);
    if (onClick)
        onClick(this);
    else if (onChange)
        onChange(this);
}

void TfontPick::drawItem(int32_t index, const TRect& rect, TOwnerDrawState state) {
    if (count() == 0)
        return;
    try {
        plat::gfx::Canvas& c = canvas();
        // A negative index means no particular row: the selected entry is shown, and without a
        // selection the stored name.
        const int32_t i = index < 0 ? itemIndex() : index;
        const std::string face =
            i >= 0 && i < count() ? items().strings(i) : std::string(ffontname);
        const bool selected = (state & plat::ui::odSelected) != 0;
        TColor ink = 0;
        // The order of the cases matters: disabled outranks selected, and selected outranks the
        // tint of a recent font. The tint needs an open list, so the closed box stays in its plain
        // colour.
        if (!enabled()) {
            c.brush().setColor(rgb(220, 220, 220));
            ink = rgb(128, 128, 128);
        } else if (selected) {
            c.brush().setColor(plat::ui::colorToRGB(plat::ui::clHighlight));
            ink = plat::ui::colorToRGB(plat::ui::clHighlightText);
        } else if (index >= 0 && tag(index) > 0 && droppedDown()) {
            c.brush().setColor(r_colour::FadeColour(rgb(0, 255, 0), fbackColour, 95));
        } else {
            c.brush().setColor(fbackColour);
        }
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.fillRect(rect);
        // With a clear brush the text leaves the row's fill as it is instead of painting a box
        // behind itself.
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        // The sample in the entry's own face, its capitals as high as Arial's at 16 points.
        const double factor = fontman ? fontman->fontfactor(face) : 1.0;
        c.font().setName(face);
        c.font().setStyle(0);
        c.font().setSize(os ? os->fontsize(factor, 16) : 16);
        c.font().setColor(ink);
        const std::string sample = "Abc";
        // Centres the sample: in a row 24 high, a sample 18 high starts 3 pixels below the top.
        const int32_t sy = rect.top + (rect.height() - c.textHeight(sample)) / 2;
        // The sample is clipped at 48 scaled pixels, so a wide face cannot run into the name that
        // starts at 50.
        c.textRect(
            TRect{rect.left, rect.top, std::min(rect.right, rect.left + gp(48)), rect.bottom},
            rect.left + 2, sy, sample);
        c.font().setName(uiFont());
        c.font().setSize(os ? os->fontsize() : 8);
        c.textRect(rect, rect.left + gp(50), rect.top + 2, "  " + face);
        // The line lies one pixel above rect.bottom, since the bottom edge itself no longer
        // belongs to the row.
        if (index >= 0 && tag(index) == 2) {
            c.pen().setColor(0);
            c.moveTo(rect.left, rect.bottom - 1);
            c.lineTo(rect.right, rect.bottom - 1);
        }
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    } catch (...) {
        // A failing entry is left as it is; the list stays usable.
    }
}

void TfontPick::wndProc(plat::ui::TMessage& message) {
    // The picker keeps its layout when the interface is rescaled.
    if (message.msg == kRescale)
        return;
    TcomboBox::wndProc(message);
}

// ---- TfontSimple

TfontSimple::TfontSimple(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    fname = os ? os->fontname() : std::string("Arial");
    backColour = dlgColour;
    edit = new Tedit(this);
    // Unsigned decimals.
    edit->numeric = 4;
    setSize(fsize);
    fp = new TfontPick(this);
    // The parent comes before setname, which fills the list and so asks for the window handle; a
    // child window needs its parent for that.
    fp->setParent(this);
    fp->setname(fname);
    // Attached after the starting size and name are in, so that setting them cannot run doChange.
    edit->onChange = {this, &TfontSimple::doChange};
    fp->onClick = {this, &TfontSimple::doChange};
    layout();
}

TfontSimple::~TfontSimple() = default;

void TfontSimple::setname(const std::string& fontName) {
    fname = fontName;
    fp->setname(fontName);
}

// The handler is taken off while the text is written. Otherwise doChange would report a change the
// user did not make and read the rounded text back: 2.718 stays in fsize although the box shows
// two decimals.
void TfontSimple::setSize(double millimetres) {
    fsize = millimetres;
    const plat::TNotifyEvent saved = edit->onChange;
    edit->onChange = {};
    edit->setText(os ? os->DoubleToString(2, millimetres) : Tos::DoubleToStringUK(2, millimetres));
    edit->onChange = saved;
}

// A sender other than the picker is taken for the size box. Text that is no number above zero,
// such as a half-typed one, leaves the last good size in place, but onChange is raised all the
// same.
void TfontSimple::doChange(plat::TObject* sender) {
    if (sender == fp) {
        fname = fp->fontname();
    } else {
        double v = 0;
        const bool ok = os ? os->StrToDouble(edit->text(), v) : Tos::StrToDoubleUK(edit->text(), v);
        if (ok && v > 0)
            fsize = v;
    }
    if (onChange)
        onChange(this);
}

void TfontSimple::resize() {
    TQVcontrol::resize();
    layout();
}

// A resize can come before both children exist, hence the null tests. Below 88 scaled pixels the
// old bounds stay, which keeps the picker's width positive: at 88 unscaled it is 88 - 80 - 4 = 4.
void TfontSimple::layout() {
    if (!fp || !edit || width() < gp(80 + 8))
        return;
    fp->setBounds(gp(80), gp(8), width() - gp(80) - gp(4), gp(24));
    edit->setBounds(gp(80), gp(8 + 34), gp(60), gp(20));
}

void TfontSimple::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(backColour);
    if (withBorder) {
        c.pen().setColor(rgb(128, 128, 128));
        c.rectangle(clientRect());
    } else {
        c.fillRect(clientRect());
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    const std::string fontWord = word("edit", "font name");
    const std::string sizeWord = word("edit", "size");
    // The captions are centred on the rows that layout uses, at 8 with height 24 and at 42 with
    // height 20, so the two methods must change together. The "mm" stands 4 pixels right of the
    // size box, at 80 + 60 + 4.
    c.textOut(gp(6), gp(8) + (gp(24) - c.textHeight(fontWord)) / 2, fontWord);
    c.textOut(gp(6), gp(8 + 34) + (gp(20) - c.textHeight(sizeWord)) / 2, sizeWord);
    c.textOut(gp(80 + 60 + 4), gp(8 + 34) + (gp(20) - c.textHeight("mm")) / 2, "mm");
}

} // namespace qv
