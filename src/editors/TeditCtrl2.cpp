/*
 * Side panel of a symbol editor: it picks the drawing tool, turns the clicked points in pt into a
 * new element, and shows and edits the properties of the current element, fele. Control events go
 * to doclick, which writes into the element or its list and calls raiseFinish to tell the owner.
 * The other direction is setele, which loads an element into the controls with filling_ set so
 * that doclick ignores the echo, then lays the panel out again. The element belongs to felements,
 * so fele is checked against that list before it is touched after a possible deletion.
 */
#include "editors/TeditCtrl2.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TfontPick.h"
#include "controls/TsliderLite.h"
#include "controls/Ttabs.h"
#include "editors/r_symbolEdit_p.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "symbols/TsymbolElements.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

using r_symbolEdit::gp;
using r_symbolEdit::uiFont;

// One tool button: the key of its caption and the code kept in the button's tag, which doclick
// passes to setTool.
struct ToolRow {
    const char* caption;
    int32_t code;
};
// The order here is the order of the buttons from top to bottom. The count must match the loop in
// the constructor and but[7] in doresize, which takes the last button as the lower edge of the
// group.
constexpr ToolRow kTools[8] = {
    {"line", symbolTool::line},           {"circle", symbolTool::circle},
    {"rectangle", symbolTool::rectangle}, {"polygon", symbolTool::polygon},
    {"text", symbolTool::text},           {"point", symbolTool::point},
    {"edit", symbolTool::edit},           {"insertion point", symbolTool::insertion},
};

// Kinds with an inside to fill; setele uses this to show the fill controls and to allow a line
// width of 0.
bool fillable(uint32_t t) {
    return t == symbolKind::polygon || t == symbolKind::circle || t == symbolKind::rectangle ||
           t == symbolKind::ellipse;
}

// Characters that would cut a definition text: the element separator and the text quote.
bool storable(int32_t code) {
    return code != ';' && code != '"';
}

} // namespace

TeditCtrl2::TeditCtrl2(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    setBounds(0, 0, gp(200), gp(450));
    nameedit = new Tedit(this);
    nameedit->setParent(this);
    nameedit->onChange = {this, &TeditCtrl2::doclick};
    for (int32_t i = 0; i < 8; ++i) {
        auto* b = new TcheckBox(this);
        b->setParent(this);
        b->asRadio = true;
        b->setColour(dlgColour);
        b->setCaption(word("tool", kTools[i].caption));
        b->tag = kTools[i].code;
        b->setBounds(gp(20), gp(56) + i * gp(16), gp(160), gp(16));
        // Set before onClick is attached, so marking the initial tool cannot reach doclick and
        // start a tool change.
        b->setchecked(kTools[i].code == ftool);
        b->onClick = {this, &TeditCtrl2::doclick};
        but[i] = b;
    }
    delBut = new TQVbutton(this);
    delBut->setParent(this);
    delBut->setCaption(word("general", "Delete"));
    delBut->onClick = {this, &TeditCtrl2::doclick};
    upbut = new TQVbutton(this);
    upbut->setParent(this);
    upbut->option = 5;
    upbut->setHint(word("styles", "Bring forward"));
    upbut->onClick = {this, &TeditCtrl2::doclick};
    downBut = new TQVbutton(this);
    downBut->setParent(this);
    downBut->option = 6;
    downBut->setHint(word("styles", "Send back"));
    downBut->onClick = {this, &TeditCtrl2::doclick};
    colourBut = new TcolourButton(this);
    colourBut->setParent(this);
    colourBut->setCaption(word("styles", "Colour"));
    colourBut->withNoColour = true;
    // A negative index stands for no colour; dodrawItem has to replace it before drawing with it.
    colourBut->setcoli(-1);
    colourBut->onSelect = {this, &TeditCtrl2::doclick};
    fillBut = new TcolourButton(this);
    fillBut->setParent(this);
    fillBut->setCaption(word("styles", "Fill colour"));
    fillBut->withNoColour = true;
    fillBut->setcoli(-1);
    fillBut->onSelect = {this, &TeditCtrl2::doclick};
    fillbox = new TcheckBox(this);
    fillbox->setParent(this);
    fillbox->setColour(dlgColour);
    fillbox->setCaption(word("styles", "with fill"));
    fillbox->onClick = {this, &TeditCtrl2::doclick};
    widBox = new TsliderLite(this);
    widBox->setParent(this);
    widBox->units = "%";
    widBox->min = 1;
    widBox->max = 25;
    widBox->setDec(1);
    widBox->onChange = {this, &TeditCtrl2::doclick};
    sizeBox = new TsliderLite(this);
    sizeBox->setParent(this);
    sizeBox->units = "%";
    sizeBox->min = 5;
    sizeBox->max = 100;
    sizeBox->onChange = {this, &TeditCtrl2::doclick};
    symbolBox = new TcomboBox(this);
    symbolBox->setParent(this);
    // Rows of this box and of charBox are drawn by dodrawItem, which tells the two apart by the
    // control passed in.
    symbolBox->setStyle(plat::ui::TComboBoxStyle::csOwnerDrawFixed);
    symbolBox->setItemHeight(gp(32));
    symbolBox->onDrawItem = {this, &TeditCtrl2::dodrawItem};
    symbolBox->onClick = {this, &TeditCtrl2::doclick};
    fontBox = new TfontPick(this);
    fontBox->setParent(this);
    fontBox->onClick = {this, &TeditCtrl2::doclick};
    boldBox = new TcheckBox(this);
    boldBox->setParent(this);
    boldBox->setColour(dlgColour);
    boldBox->setCaption(word("styles", "bold"));
    boldBox->onClick = {this, &TeditCtrl2::doclick};
    italicBox = new TcheckBox(this);
    italicBox->setParent(this);
    italicBox->setColour(dlgColour);
    italicBox->setCaption(word("styles", "italic"));
    italicBox->onClick = {this, &TeditCtrl2::doclick};
    charBox = new TcomboBox(this);
    charBox->setParent(this);
    charBox->setStyle(plat::ui::TComboBoxStyle::csOwnerDrawFixed);
    charBox->setItemHeight(gp(36));
    charBox->onDrawItem = {this, &TeditCtrl2::dodrawItem};
    charBox->onClick = {this, &TeditCtrl2::doclick};
    // Attached only now, because doresize reads the bounds and visibility of the children made
    // above.
    onResize = {this, &TeditCtrl2::doresize};
    // Starts with no current element: this hides the element controls and does the first layout.
    setele(nullptr);
}

TeditCtrl2::~TeditCtrl2() {
    // Handlers are dropped first, so that nothing raised during teardown calls into a
    // half-destroyed panel or its owner.
    onResize = {};
    onFinish = {};
    pt.clear();
}

// Drops the element separator and line ends, so "a;b\r\n" becomes "ab". Working byte by byte is
// sound for UTF-8, since these characters never occur inside a multi-byte sequence.
std::string TeditCtrl2::cleanName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name)
        if (c != ';' && c != '\r' && c != '\n')
            out += c;
    return out;
}

void TeditCtrl2::raiseFinish() {
    if (onFinish)
        onFinish(this);
}

// Converts a view pixel to design coordinates; with no view the result is 0,0.
xyrec TeditCtrl2::design(TPoint p) const {
    xyrec d{0, 0};
    if (view != nullptr)
        view->worldXY(d.x, d.y, p.x, p.y);
    return d;
}

void TeditCtrl2::setTool(int32_t code) {
    // Must run before ftool changes: the points clicked so far are finished with the tool they
    // were drawn with.
    doFinish(this);
    ftool = code;
    for (TcheckBox* b : but)
        b->setchecked(b->tag == code);
    colourBut->setCaption(code == symbolTool::text ? "Font colour" : "Line colour");
    // Also deselects an element that doFinish has just added, so a new tool starts with nothing
    // current.
    setele(nullptr);
}

// To be called after the element list has changed from outside. A current element no longer in the
// list is forgotten by pointer comparison alone, without reading it; one still present is left as
// it is.
void TeditCtrl2::elementsChanged() {
    if (fele != nullptr && (felements == nullptr || felements->indexof(fele) < 0)) {
        fele = nullptr;
        setele(nullptr);
    }
}

// Makes e the current element, or none for null, and brings the controls in line with it: first
// which are visible, then their values, then the layout. Calling it again with the same element is
// a plain refresh and does not deselect it.
void TeditCtrl2::setele(TelementRec* e) {
    // The previous element may have been freed with its symbol: only one still in the list is
    // touched.
    if (fele != nullptr && fele != e && felements != nullptr && felements->indexof(fele) >= 0 &&
        fele->selected) {
        fele->selected = false;
        // Raised while fele still points to the old element, so a handler that reads it here does
        // not see the new one yet.
        raiseFinish();
    }
    fele = e;
    const uint32_t t = e != nullptr ? e->obType : symbolKind::none;
    const bool any = e != nullptr;
    delBut->setVisible(any);
    upbut->setVisible(any);
    downBut->setVisible(any);
    colourBut->setVisible(any);
    fillBut->setVisible(any && fillable(t));
    fillbox->setVisible(any && fillable(t));
    // The width slider also serves text, where linewidth holds the text size. For a placed symbol
    // it is shown only when that symbol has lines.
    bool wid = any && (t == symbolKind::line || t == symbolKind::text || fillable(t));
    if (any && t == symbolKind::symbol && ms != nullptr && ms->fsymbols) {
        sy = ms->fsymbols->getSymbol(static_cast<int32_t>(e->symbol));
        wid = sy != nullptr && sy->getHasLines();
    }
    widBox->setVisible(wid);
    sizeBox->setVisible(any && t == symbolKind::symbol);
    symbolBox->setVisible(any && t == symbolKind::symbol);
    const bool isText = any && t == symbolKind::text;
    fontBox->setVisible(isText);
    boldBox->setVisible(isText);
    italicBox->setVisible(isText);
    charBox->setVisible(isText);
    // From here to the reset, setting a control may fire its event; without the flag doclick would
    // write half-loaded values back into the element.
    filling_ = true;
    if (any) {
        const int32_t i = felements != nullptr ? felements->indexof(e) : -1;
        const int32_t n = felements != nullptr ? felements->getcount() : 0;
        // With three elements, index 2 can only go down and index 0 only up. An element not in the
        // list gives -1 and disables both.
        upbut->setEnabled(i >= 0 && i < n - 1);
        downBut->setEnabled(i > 0);
        colourBut->setcoli(e->colour);
        fillBut->setcoli(e->fillColour);
        // The box says "with fill" while the element stores the opposite, so the value is inverted
        // here and again in doclick.
        fillbox->setchecked(!e->transparent);
        fillBut->setEnabled(!e->transparent);
        // The range depends on the kind and is set before the position, so the value is not placed
        // against the limits left by the previous element.
        if (fillable(t)) {
            widBox->min = 0;
            widBox->max = 25;
        } else if (t == symbolKind::text) {
            widBox->min = 1;
            widBox->max = 200;
        } else {
            widBox->min = 1;
            widBox->max = 25;
        }
        widBox->setPos(e->linewidth);
        sizeBox->setPos(e->radius);
        if (t == symbolKind::symbol) {
            // The names are loaded when the first symbol element is shown and kept from then on;
            // each row carries the symbol's id from the name's tag.
            if (!symbolsFilled_ && ms != nullptr && ms->fsymbols) {
                plat::TStringList names;
                ms->fsymbols->getSymbolNames(names, false, false);
                for (int32_t k = 0; k < names.count(); ++k)
                    symbolBox->add(names[k], static_cast<int32_t>(names.tag(k)));
                symbolsFilled_ = true;
            }
            // Row 0 is the fallback when no id matches; an empty box gets -1.
            int32_t row = 0;
            for (int32_t k = 0; k < symbolBox->count(); ++k)
                if (symbolBox->getID(k) == static_cast<int32_t>(e->symbol))
                    row = k;
            symbolBox->setIndex(symbolBox->count() > 0 ? row : -1);
        } else if (isText) {
            fontBox->setname(e->fontname);
            boldBox->setchecked(e->bold);
            italicBox->setchecked(e->italic);
            refreshFont();
        }
    }
    filling_ = false;
    // The layout depends on which controls are visible, so it has to follow the changes above.
    doresize(this);
    invalidate();
}

// Rebuilds the character list for the current element's font and selects the first character of
// its text. The list is cleared before the checks, so without an element or a font manager it
// stays empty.
void TeditCtrl2::refreshFont() {
    charBox->items().clear();
    if (fele == nullptr || fontman == nullptr)
        return;
    const std::string font = fele->fontname.empty() ? std::string("Arial") : fele->fontname;
    plat::gfx::Canvas& c = fontman->refCanvas(font, 12);
    c.font().setName(font);
    // Has to precede the loop, which reads its result from charsInFont.
    fontman->CharactersInFont(c);
    std::u32string text32 = plat::toUtf32(fele->textstr);
    // Only the first code point counts, so "AB" selects A. Empty text gives -1, which matches no
    // code and leaves row 0 selected.
    const int32_t first = text32.empty() ? -1 : static_cast<int32_t>(text32[0]);
    int32_t at = 0;
    for (const int32_t code : fontman->charsInFont) {
        if (!storable(code))
            continue;
        std::string s;
        plat::appendUtf8(s, static_cast<char32_t>(code));
        // The row is taken from add, not from a loop counter, because skipped codes shift it: of
        // 33, 34 and 35 the quote, 34, is left out and 35 lands in row 1.
        const int32_t i = charBox->add(s, code);
        if (code == first)
            at = i;
    }
    if (charBox->count() > 0)
        charBox->setIndex(at);
}

// Ends the drawing in progress: turns the points in pt into an element of the tool's kind, makes
// it current and reports. The points are cleared in any case, so too few of them for a shape are
// simply discarded.
void TeditCtrl2::doFinish(plat::TObject*) {
    TelementRec* added = nullptr;
    if (!pt.empty() && felements != nullptr) {
        const xyrec p0 = design(pt[0]);
        // Adds an empty element to the list and returns it for filling in; the list keeps
        // ownership.
        auto append = [&](uint32_t type) {
            TelementRec* e = felements->getitem(felements->add());
            e->obType = type;
            return e;
        };
        switch (ftool) {
        case symbolTool::point: {
            // One click is enough for a placed symbol: it starts with symbol 7 at radius 50, and
            // the controls change it afterwards.
            added = append(symbolKind::symbol);
            added->cx = p0.x;
            added->cy = p0.y;
            added->radius = 50.0;
            added->linewidth = 2.5;
            added->symbol = 7;
            sy = ms != nullptr && ms->fsymbols ? ms->fsymbols->getSymbol(7) : nullptr;
            break;
        }
        case symbolTool::line:
        case symbolTool::polygon:
        case symbolTool::rectangle:
            // These shapes need two points at least; with one, added stays null and nothing enters
            // the list.
            if (pt.size() >= 2) {
                // The tool code is used directly as the element kind, so for line, polygon and
                // rectangle the two sets of constants must agree.
                added = append(static_cast<uint32_t>(ftool));
                for (const TPoint& p : pt)
                    added->xy.push_back(design(p));
                // Closes the ring by repeating the first point: A, B, C becomes A, B, C, A. A ring
                // that already ends where it began is left alone.
                if (ftool == symbolTool::polygon && !(added->xy.front() == added->xy.back()))
                    added->xy.push_back(added->xy.front());
                if (ftool == symbolTool::rectangle) {
                    // Orders the corners so that the first holds the smaller x and y, whichever
                    // way the user dragged: (8,2) and (3,6) become (3,2) and (8,6).
                    xyrec& a = added->xy[0];
                    xyrec& b = added->xy[1];
                    if (a.x > b.x)
                        std::swap(a.x, b.x);
                    if (a.y > b.y)
                        std::swap(a.y, b.y);
                }
            }
            break;
        case symbolTool::text:
            added = append(symbolKind::text);
            added->cx = p0.x;
            added->cy = p0.y;
            // For text this is the text size, not a stroke width.
            added->linewidth = 50.0;
            added->fontname = "Arial";
            added->textstr = "A";
            break;
        case symbolTool::circle:
            if (pt.size() >= 2) {
                const xyrec p1 = design(pt[1]);
                added = append(symbolKind::circle);
                added->cx = p0.x;
                added->cy = p0.y;
                // The first point is the centre and the second lies on the rim: (0,0) and (3,4)
                // give radius 5.
                added->radius = std::hypot(p1.x - p0.x, p1.y - p0.y);
            }
            break;
        case symbolTool::insertion:
            // Moves the symbol's insertion point and adds no element, so the current element stays
            // as it was.
            felements->insertx = p0.x;
            felements->inserty = p0.y;
            break;
        default:
            break;
        }
    }
    pt.clear();
    if (added != nullptr) {
        // Leaves the new element as the only selected one. As this also clears the old element's
        // flag, setele skips its own deselect report and the owner hears once, below.
        for (const auto& e : felements->a)
            e->selected = e.get() == added;
        setele(added);
    }
    // Raised even when there were no points, so a mere change of tool is reported as well.
    raiseFinish();
}

// Shared handler of the controls. The name and the tools come first because they work without a
// current element; everything after the check on fele edits that element.
void TeditCtrl2::doclick(plat::TObject* sender) {
    if (filling_)
        return;
    if (sender == nameedit) {
        if (felements == nullptr)
            return;
        const std::string typed = nameedit->gettext();
        const std::string clean = cleanName(typed);
        // Written back only when something was stripped, so ordinary typing does not have its text
        // replaced.
        if (clean != typed)
            nameedit->settext(clean);
        felements->name = clean;
        if (editT != nullptr && editT->tabs() != nullptr) {
            // Keeps the caption of tab 1 in step with the name while it is typed.
            editT->tabs()->setname(1, "Edit symbol: " + clean);
            editT->tabs()->redrawtabs();
        }
        raiseFinish();
        return;
    }
    for (TcheckBox* b : but)
        if (sender == b) {
            setTool(static_cast<int32_t>(b->tag));
            return;
        }
    TelementRec* e = fele;
    if (e == nullptr || felements == nullptr)
        return;
    if (sender == fillbox) {
        e->transparent = !fillbox->fchecked;
        // The fill colour can be chosen only while the fill is on, the same rule as in setele.
        fillBut->setEnabled(fillbox->fchecked);
        invalidate();
        raiseFinish();
    } else if (sender == boldBox) {
        e->bold = boldBox->fchecked;
        raiseFinish();
    } else if (sender == italicBox) {
        e->italic = italicBox->fchecked;
        raiseFinish();
    } else if (sender == colourBut) {
        e->colour = colourBut->getcolI();
        raiseFinish();
    } else if (sender == fillBut) {
        e->fillColour = fillBut->getcolI();
        raiseFinish();
    } else if (sender == widBox) {
        e->linewidth = widBox->position();
        raiseFinish();
    } else if (sender == sizeBox) {
        e->radius = sizeBox->position();
        raiseFinish();
    } else if (sender == fontBox) {
        e->fontname = fontBox->fontname();
        // The characters on offer depend on the font, so the list is rebuilt after fontname has
        // been stored.
        refreshFont();
        raiseFinish();
    } else if (sender == charBox) {
        const int32_t code = charBox->getselId();
        // No selection and code 0 are ignored, as are the two characters that would break the
        // definition text. A valid choice replaces the whole text with that one character.
        if (code > 0 && storable(code)) {
            e->textstr.clear();
            plat::appendUtf8(e->textstr, static_cast<char32_t>(code));
        }
        raiseFinish();
    } else if (sender == symbolBox) {
        const int32_t code = symbolBox->getselId();
        if (code >= 0) {
            e->symbol = static_cast<uint32_t>(code);
            sy = ms != nullptr && ms->fsymbols ? ms->fsymbols->getSymbol(code) : nullptr;
        }
        // Another symbol may or may not have lines, so the visibility of the width slider and the
        // layout are worked out afresh.
        setele(e);
        raiseFinish();
    } else if (sender == delBut) {
        // Nothing may read the element once it is freed: it stops being current first.
        const int32_t i = felements->indexof(e);
        // Cleared here so that setele finds no old element to deselect, which would raise an extra
        // report before the deletion.
        fele = nullptr;
        setele(nullptr);
        felements->Delete(i);
        raiseFinish();
    } else if (sender == upbut || sender == downBut) {
        const int32_t i = felements->indexof(e);
        // Bringing forward means one place later in the list, sending back one place earlier. The
        // check below stops a move past either end, such as index 0 going to -1.
        const int32_t j = sender == upbut ? i + 1 : i - 1;
        if (i < 0 || j < 0 || j >= felements->getcount())
            return;
        felements->swap(i, j);
        // Same element at a new place: this refreshes which of the two arrow buttons are enabled.
        setele(e);
        raiseFinish();
    }
}

// Draws a row of charBox (the glyph, then its code) or of symbolBox, which is handed on to
// drawSymbolRow. An index outside the list draws no content.
void TeditCtrl2::dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                            plat::ui::TOwnerDrawState state) {
    const bool selected = (state & plat::ui::odSelected) != 0;
    if (control == charBox) {
        plat::gfx::Canvas& c = charBox->canvas();
        c.font().setName(uiFont());
        c.font().setSize(os ? os->fontsize() : 8);
        TColor back = 0xFFFFFF;
        TColor ink = 0;
        if (!charBox->enabled()) {
            back = 0xDCDCDC;
            ink = 0x808080;
        }
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(back);
        // The background is filled before the index check, so an empty box is still painted.
        c.fillRect(rect);
        if (index < 0 || index >= charBox->count())
            return;
        const int32_t code = charBox->getID(index);
        const int32_t cy = (rect.top + rect.bottom) / 2;
        c.font().setColor(ink);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        if (fontman)
            fontman->VCentredText(c, rect.left + 64, cy, std::to_string(code));
        std::string glyph;
        plat::appendUtf8(glyph, static_cast<char32_t>(code));
        // The glyph is shown in the element's own font, with the same Arial fallback as
        // refreshFont, so the list and its pictures agree.
        c.font().setName(fele != nullptr && !fele->fontname.empty() ? fele->fontname
                                                                    : std::string("Arial"));
        c.font().setSize(gp(28));
        const TColor ink2 = colourBut->getcolI();
        // A negative value, no colour, is drawn in black so that the glyph stays visible.
        c.font().setColor(ink2 >= 0 ? ink2 : 0);
        const int32_t gw = c.textWidth(glyph);
        // Centred on 32 pixels from the left: a glyph 20 wide starts at 22, clear of the code at
        // 64.
        if (fontman)
            fontman->VCentredText(c, rect.left + 32 - gw / 2, cy, glyph);
        // Puts the font and brush back, since the canvas belongs to the box and keeps its state
        // for later drawing.
        c.font().setName(uiFont());
        c.font().setColor(0);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    } else if (control == symbolBox) {
        if (index < 0 || index >= symbolBox->count())
            return;
        TmicroSymbols* set = ms != nullptr ? ms->fsymbols.get() : nullptr;
        r_symbolEdit::TsymbolRow how;
        // With no symbol set the row is still drawn, with null passed for both the set and the
        // symbol.
        how.back = selected ? 0xFFFFFF : dlgColour;
        how.selected = selected;
        how.disabled = !symbolBox->enabled();
        how.symbolHeight = 24;
        how.colour = 0;
        how.fillColour = 0;
        r_symbolEdit::drawSymbolRow(
            symbolBox->canvas(), rect, symbolBox->items().strings(index), set,
            set != nullptr ? set->getSymbol(symbolBox->getID(index)) : nullptr, how);
    }
}

// Stacks the controls from top to bottom. Hidden ones add less height or none, so setele must set
// the visibility before calling this; paint later places its captions from these positions.
void TeditCtrl2::doresize(plat::TObject*) {
    const int32_t W = width();
    const int32_t H = height();
    nameedit->setBounds(gp(4), gp(18), std::max(W - gp(8), 1), gp(20));
    const TcheckBox* last = but[7];
    // The frame starts just under the last tool button. Unscaled, that button spans 168 to 184, so
    // the frame begins at 188 and the first row in it, y0, at 206.
    eleBox = TRect{0, last->top() + last->height() + gp(4), W - gp(2), H - gp(2)};
    const int32_t y0 = eleBox.top + gp(18);
    delBut->setBounds(gp(4), y0, delBut->width(), gp(20));
    upbut->setBounds(delBut->left() + delBut->width() + gp(2), y0, gp(20), gp(20));
    downBut->setBounds(upbut->left() + gp(22), y0, gp(20), gp(20));
    colourBut->setBounds(gp(4), y0 + gp(24), colourBut->width(), gp(20));
    fillBut->setBounds(gp(4), y0 + gp(48), fillBut->width(), gp(20));
    // Running position, starting at the fill button's row. For a filled shape, unscaled, it goes
    // from 254 to 278 for the fill box and to 318 for the width slider; the larger steps leave
    // room for the caption above a slider.
    int32_t y = y0 + gp(48);
    const int32_t wide = std::max(W - gp(8), 1);
    if (sizeBox->visible()) {
        y += gp(40);
        sizeBox->setBounds(gp(4), y, wide, gp(16));
        y += gp(20);
    } else {
        y += gp(24);
    }
    if (fillbox->visible()) {
        fillbox->setBounds(gp(4), y, wide, gp(16));
        y += gp(40);
    } else {
        y += gp(18);
    }
    widBox->setBounds(gp(4), y, wide, gp(16));
    // Bounds are given to a hidden slider too, but only a visible one pushes the rest down.
    if (widBox->visible())
        y += gp(20);
    symbolBox->setBounds(gp(100), y, std::max(W - gp(104), 1), symbolBox->height());
    if (symbolBox->visible())
        y += symbolBox->height() + gp(4);
    if (fontBox->visible()) {
        fontBox->setBounds(gp(4), y, wide, gp(20));
        boldBox->setBounds(gp(4), y + gp(34), gp(76), gp(16));
        italicBox->setBounds(gp(84), y + gp(34), gp(76), gp(16));
        charBox->setBounds(gp(100), y + gp(54), std::max(W - gp(104), 1), gp(24));
    }
}

// Draws the background, the dotted frame and the captions. Each caption is placed relative to its
// control and drawn only while that control is visible.
void TeditCtrl2::paint() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect(clientRect());
    c.font().setName(uiFont());
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(0);
    // A clear brush leaves the frame unfilled and the captions without a background; the solid
    // style is restored at the end.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.textOut(gp(4), gp(2), word("styles", "symbol name"));
    c.textOut(gp(4), nameedit->top() + nameedit->height() + gp(6), word("styles", "tool"));
    c.pen().setColor(0xFF0000);
    c.pen().setStyle(plat::gfx::TPenStyle::psDot);
    c.pen().setWidth(1);
    c.rectangle(eleBox.left, eleBox.top, eleBox.right, eleBox.bottom);
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    if (fele != nullptr) {
        c.textOut(gp(4), eleBox.top + gp(4), word("styles", "current element"));
        // Text height, used to set the slider captions directly above their sliders.
        const int32_t th = c.textHeight("Ag");
        if (widBox->visible())
            c.textOut(
                gp(4), widBox->top() - th - 1,
                word("styles", fele->obType == symbolKind::text ? "text size" : "line width"));
        if (sizeBox->visible())
            c.textOut(gp(4), sizeBox->top() - th - 1, word("styles", "symbol size"));
        if (symbolBox->visible())
            c.textOut(gp(4), symbolBox->top() + gp(4), word("styles", "symbol type"));
        if (charBox->visible())
            c.textOut(gp(4), charBox->top() + gp(4), word("styles", "character"));
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
