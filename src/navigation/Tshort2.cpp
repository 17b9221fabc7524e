/*
 * Edits one shortcut line of the form caption|hint=command in a modal window. setshort splits the
 * line over the fields and shows the controls its kind needs; a later change reaches rebuild
 * through doChange or doFile, and rebuild writes the whole line into fshort, where getshort reads
 * it. index and shortCuts have to be set before setshort, which enables the up and down buttons
 * from them. The edited text is not stored in shortCuts here: execute only returns a code for OK,
 * delete or close, whereas up and down swap list entries at once.
 */
#include "navigation/Tshort2.h"

#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/TpickButtons.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "navigation/TshortMan.h"
#include "navigation/r_navigate_p.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"

#include <bitset>
#include <cmath>

namespace qv {

using namespace plat::ui;

namespace {

using r_navigate_detail::gp;
using r_navigate_detail::pathOf;
using r_navigate_detail::placeNumber;

// Turns type codes into a set with one bit per code, so {5, 24} sets bits 5 and 24. Codes must lie
// in 0 to 255: bitset::set throws std::out_of_range for anything else, and a negative code becomes
// a huge index through the cast.
std::bitset<256> typesOf(std::initializer_list<int32_t> codes) {
    std::bitset<256> b;
    for (const int32_t c : codes)
        b.set(static_cast<std::size_t>(c));
    return b;
}

// A number shown or typed: 0 when it does not read or is not finite.
double finite(double v) {
    return std::isfinite(v) ? v : 0;
}

// The kind's title (word group "navigate").
std::string titleOf(int32_t kind) {
    switch (kind) {
    case 1002:
        return "load project";
    case 1003:
        return "go to coordinate";
    case 1004:
        return "view a file";
    case 1005:
        return "run script";
    case 1006:
        return "return to previous project";
    case 1007:
        return "save this project";
    case 1008:
        return "close the program";
    // Kind 1001 lands here together with any code not listed above.
    default:
        return "return to initial project view";
    }
}

} // namespace

// Builds the controls of all kinds once; setshort later shows those that the loaded kind needs.
// The controls get this form as their owner, so nothing deletes them here. layout runs last
// because it dereferences every control made before it.
Tshort2::Tshort2(TComponent* aowner) : TqvForm(aowner) {
    setVisible(false);
    setPosition(TPosition::poDesigned);
    setBorderStyle(TFormBorderStyle::bsNone);
    setFormStyle(TFormStyle::fsStayOnTop);
    setColor(dlgColour);
    // The same 400 by 204 size, scaled by gp, is used again in layout and execute; the three must
    // change together.
    setBounds(0, 0, gp(400), gp(204));

    nameedit = new TeditPlus(this);
    nameedit->setParent(this);
    nameedit->onChange = {this, &Tshort2::doChange};
    hintEdit = new TeditPlus(this);
    hintEdit->setParent(this);
    hintEdit->onChange = {this, &Tshort2::doChange};
    xedit = new Tedit(this);
    xedit->setParent(this);
    xedit->onChange = {this, &Tshort2::doChange};
    yedit = new Tedit(this);
    yedit->setParent(this);
    yedit->onChange = {this, &Tshort2::doChange};
    scaleBox = new TcomboBox(this);
    scaleBox->setParent(this);
    // The scale itself is the entry's ID, which setshort matches and rebuild writes. The handler
    // is attached after the filling, so adding entries does not reach doChange.
    for (const int32_t s : scales)
        scaleBox->add("1:" + std::to_string(s), s);
    scaleBox->onChange = {this, &Tshort2::doChange};

    // Makes a file button for one set of file types. All three share doFile, which tells them
    // apart by the sender.
    auto fileBut = [this](const std::bitset<256>& types, int32_t first, const std::string& group,
                          const std::string& caption) {
        auto* b = new r_pick::TopenFileButton(this, types, first, group);
        b->setParent(this);
        b->setCaption(word("navigate", caption));
        b->onResult = {this, &Tshort2::doFile};
        return b;
    };
    openBut = fileBut(typesOf({17}), 17, "projects", "Change project");
    viewbut =
        fileBut(typesOf({5, 24, 32, 33, 160, 162, 255}), 5, "projects", "Change file to view");
    scriptBut = fileBut(typesOf({205}), 205, "scripts", "Choose script");

    auto button = [this](const std::string& caption, plat::TNotifyEvent click) {
        auto* b = new Tbutton(this);
        b->setParent(this);
        b->setCaption(caption);
        b->onClick = click;
        return b;
    };
    upBut = button(word("navigate", "up"), {this, &Tshort2::doUp});
    downBut = button(word("navigate", "down"), {this, &Tshort2::doDown});
    delBut = button(word("navigate", "Delete"), {this, &Tshort2::doDelete});
    okBut = button("OK", {this, &Tshort2::doOk});

    onMouseMove = {this, &Tshort2::doMouseMove};
    onMouseUp = {this, &Tshort2::doMouseUp};
    layout();
}

// Detaches the handlers that point into this object before the base class is torn down.
Tshort2::~Tshort2() {
    onMouseMove = {};
    onMouseUp = {};
}

void Tshort2::layout() {
    const int32_t w = gp(400);
    topbox = {0, 0, w, gp(20)};
    crossBox = {w - gp(20), 0, w, gp(20)};
    nameedit->setBounds(gp(8), gp(40), gp(250), gp(22));
    hintEdit->setBounds(gp(8), gp(84), w - gp(16), gp(22));
    const int32_t col = gp(200);
    xedit->setBounds(col, gp(112), gp(80), gp(20));
    yedit->setBounds(col, gp(134), gp(80), gp(20));
    scaleBox->setBounds(col, gp(156), gp(80), gp(20));
    // The three file buttons share one place, since setshort shows at most one of them.
    for (r_pick::TopenFileButton* b : {openBut, viewbut, scriptBut})
        b->setBounds(gp(8), gp(114), b->width(), gp(22));
    const int32_t bottom = gp(204) - gp(26);
    // The row is placed from left to right: each button starts 4 scaled units after the one
    // before, so that one's bounds must be set first.
    upBut->setBounds(gp(8), bottom, upBut->width(), gp(22));
    downBut->setBounds(upBut->left() + upBut->width() + gp(4), bottom, downBut->width(), gp(22));
    delBut->setBounds(downBut->left() + downBut->width() + gp(4), bottom, delBut->width(), gp(22));
    // Aligned to the right margin and at least 60 scaled units wide, so a short caption still
    // gives a usable button.
    okBut->setBounds(w - gp(8) - std::max(okBut->width(), gp(60)), bottom,
                     std::max(okBut->width(), gp(60)), gp(22));
}

// Picks the button by shortType and returns null for kinds without a file. setshort and paint both
// use it, so a new file kind needs a case here as well as in rebuild.
r_pick::TopenFileButton* Tshort2::fileButton() const {
    switch (shortType) {
    case 1002:
        return openBut;
    case 1004:
        return viewbut;
    case 1005:
        return scriptBut;
    default:
        return nullptr;
    }
}

void Tshort2::setshort(const std::string& line) {
    // Writing the fields can raise their change events; while this flag is set doChange ignores
    // them, so a half-loaded form is not rebuilt over fshort. Every way out of the method has to
    // reset it.
    loading_ = true;
    // The line is kept as given, so a shortcut with a hint that the user does not touch comes back
    // unaltered from getshort.
    fshort = line;
    for (TControl* c :
         std::initializer_list<TControl*>{xedit, yedit, scaleBox, openBut, viewbut, scriptBut})
        c->setVisible(false);
    if (line.empty()) {
        for (TControl* c : std::initializer_list<TControl*>{nameedit, delBut, upBut, downBut})
            c->setVisible(false);
        loading_ = false;
        return;
    }
    const TshortParts parts = TshortMan::split(line);
    command_ = parts.command;
    // Must be set before fileButton and titleOf are asked, as both go by the kind.
    shortType = TshortMan::kindOf(parts.command);
    nameedit->setText(parts.caption);
    hintEdit->setText(parts.hint);
    fname.clear();
    if (r_pick::TopenFileButton* b = fileButton()) {
        b->setVisible(true);
        fname = pathOf(TshortMan::argumentsOf(parts.command));
    } else if (shortType == 1003) {
        xedit->setVisible(true);
        yedit->setVisible(true);
        scaleBox->setVisible(true);
        // Each getnext call takes the next argument off rest, so the order of the three calls is
        // the order in the command: x, y, scale.
        std::string rest = TshortMan::argumentsOf(parts.command);
        const double x = placeNumber(Tos::getnext(rest));
        const double y = placeNumber(Tos::getnext(rest));
        const double s = placeNumber(Tos::getnext(rest));
        xedit->settext(os ? os->DoubleToString(2, x) : Tos::DoubleToStringUK(2, x));
        yedit->settext(os ? os->DoubleToString(2, y) : Tos::DoubleToStringUK(2, y));
        int32_t at = -1;
        // A stored 2499.6 rounds to 2500 and selects that entry.
        const double rounded = std::round(s);
        for (int32_t i = 0; i < scaleBox->items().count(); ++i)
            if (static_cast<double>(scaleBox->getID(i)) == rounded)
                at = i;
        // A scale that is not offered, say 3000, falls back to the 10000 entry; the next edit then
        // writes 10000 into the line.
        if (at < 0)
            for (int32_t i = 0; i < scaleBox->items().count(); ++i)
                if (scaleBox->getID(i) == 10000)
                    at = i;
        scaleBox->setItemIndex(at);
    }
    typeStr = word("navigate", titleOf(shortType));
    // A line without a hint gets the kind's title as its hint, in fshort too, without waiting for
    // an edit. With caption "Quit", command "close" and kind 1008 the result is "Quit|close the
    // program=close", if translation and cleaning leave the words alone.
    if (!parts.hasHint || parts.hint.empty()) {
        hintEdit->setText(typeStr);
        fshort = TshortMan::cleanName(parts.caption, true) + "|" +
                 TshortMan::cleanName(typeStr, false) + "=" + parts.command;
    }
    for (TControl* c : std::initializer_list<TControl*>{nameedit, delBut, upBut, downBut})
        c->setVisible(true);
    enableMoves();
    loading_ = false;
    invalidate();
}

void Tshort2::enableMoves() {
    // With five entries last is 4: at index 4 down is disabled, at index 0 up is. move checks the
    // range again itself.
    const int32_t last = shortCuts ? shortCuts->count() - 1 : 0;
    upBut->setEnabled(index > 0);
    downBut->setEnabled(index < last);
}

// Composes the command from the kind's fields, then puts the cleaned caption and hint before it.
// The result replaces fshort as a whole, so whatever the fields do not hold is lost.
void Tshort2::rebuild() {
    std::string command;
    switch (shortType) {
    case 1002:
        command = "open," + fname;
        break;
    case 1004:
        command = "view," + fname;
        break;
    case 1005:
        command = "script," + fname;
        break;
    case 1003: {
        double x = 0;
        double y = 0;
        // Text that does not read as a number counts as 0, so a half-typed value still gives a
        // complete command.
        if (!os || !os->StrToDouble(xedit->gettext(), x))
            x = 0;
        if (!os || !os->StrToDouble(yedit->gettext(), y))
            y = 0;
        const int32_t i = scaleBox->itemIndex();
        const int32_t scale = i >= 0 ? scaleBox->getID(i) : 10000;
        // Commas separate the arguments, so the numbers go through the UK form instead of the
        // user's format shown in the boxes. finite keeps nan and infinity out of the line.
        command = "goto," + Tos::DoubleToStringUK(4, finite(x)) + "," +
                  Tos::DoubleToStringUK(4, finite(y)) + "," + std::to_string(scale);
        break;
    }
    case 1006:
    case 1007:
    case 1008:
    default:
        // Nothing to rebuild: the command stays as it was written (an unknown word included).
        command = command_;
        // Without a loaded command the kind's own word is used, for example "save" for 1007.
        if (command.empty())
            command = shortType == 1006   ? "previous"
                      : shortType == 1007 ? "save"
                      : shortType == 1008 ? "close"
                                          : "return";
        break;
    }
    // A shortcut is one line of a list, so line breaks in a command become spaces.
    for (char& c : command)
        if (c == '\r' || c == '\n')
            c = ' ';
    // An empty hint also drops the "|", giving caption=command; setshort fills in the kind's title
    // when such a line is loaded again.
    const std::string hint = hintEdit->getText();
    fshort = TshortMan::cleanName(nameedit->getText(), true) +
             (hint.empty() ? std::string() : "|" + TshortMan::cleanName(hint, false)) + "=" +
             command;
}

void Tshort2::doChange(plat::TObject*) {
    if (loading_)
        return;
    rebuild();
}

void Tshort2::doFile(plat::TObject* sender) {
    auto* b = dynamic_cast<r_pick::TopenFileButton*>(sender);
    // An empty name means there is no file to take over, and the shortcut stays as it was.
    if (!b || b->fname.empty())
        return;
    fname = b->fname;
    // Choosing a project replaces caption and hint with texts made from its file name; for a file
    // to view or a script they stay. The flag holds back doChange during both writes, so the
    // single rebuild below sees them complete.
    if (b == openBut) {
        loading_ = true;
        nameedit->setText(os ? os->ExtractFilePrefix(fname) : fname);
        hintEdit->setText(word("general", "load project") + ": " + fname);
        loading_ = false;
    }
    rebuild();
    // The file name is painted on the form itself, so a new one needs a repaint.
    invalidate();
}

// Swaps the entry with its neighbour and lets index follow it: from index 2, by -1 swaps entries 2
// and 1 and leaves index at 1. Without a list, or with either position outside it, nothing happens
// and onchange is not raised.
void Tshort2::move(int32_t by) {
    if (!shortCuts)
        return;
    const int32_t to = index + by;
    if (index < 0 || index >= shortCuts->count() || to < 0 || to >= shortCuts->count())
        return;
    shortCuts->exchange(index, to);
    index = to;
    enableMoves();
    // Raised after index and the buttons are up to date, so a handler sees the new state. Closing
    // the window later does not undo the move.
    onchange.raise(this);
}

void Tshort2::doUp(plat::TObject*) {
    move(-1);
}

void Tshort2::doDown(plat::TObject*) {
    move(1);
}

void Tshort2::doDelete(plat::TObject*) {
    // Removes nothing itself: it ends the modal loop, and execute hands mrNo to the caller.
    setModalResult(mrNo);
}

void Tshort2::doOk(plat::TObject*) {
    setModalResult(mrOk);
}

void Tshort2::doMouseMove(plat::TObject*, TShiftState, int32_t x, int32_t y) {
    setCursor(crossBox.contains({x, y}) ? crHandPoint : crDefault);
}

void Tshort2::doMouseUp(plat::TObject*, TMouseButton, TShiftState, int32_t x, int32_t y) {
    if (crossBox.contains({x, y}))
        setModalResult(mrCancel);
}

int32_t Tshort2::execute(int32_t x, int32_t y) {
    cx = x;
    cy = y;
    setBounds(x, y, gp(400), gp(204));
    const int32_t result = showModal();
    // Any other way of ending the window counts as closing it.
    return result == mrOk || result == mrNo ? result : mrCancel;
}

void Tshort2::paint() {
    TqvForm::paint();
    plat::gfx::Canvas& c = canvas();
    const TRect r = clientRect();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.pen().setColor(0);
    c.pen().setWidth(1);
    // The form has no border of its own, so this rectangle both fills the background and draws the
    // black outline.
    c.rectangle(r);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setName(os ? os->fontname() : std::string("Open Sans"));
    const int32_t std = os ? os->fontsize() : 8;
    // The kind's title and the close cross in the title strip.
    c.font().setStyle(plat::gfx::fsBold);
    c.font().setSize(os ? os->fontsize(12.0) : 12);
    c.font().setColor(0);
    c.textOut(gp(8), (topbox.height() - c.textHeight(typeStr)) / 2 + gp(2), typeStr);
    // drawCloseCross requires this output, but it is not used: the mouse handlers test crossBox,
    // which is 4 scaled units larger on each side than the drawn cross.
    TRect hit;
    TosDraw::drawCloseCross(c,
                            {crossBox.left + gp(4), crossBox.top + gp(4), crossBox.right - gp(4),
                             crossBox.bottom - gp(4)},
                            hit);
    // Set again after the cross, so the texts below do not depend on the brush state that drawing
    // left.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setStyle(0);
    c.font().setSize(std);
    c.font().setColor(0);
    // The labels are painted, not controls, and take their place from the control they describe,
    // so they follow changes in layout.
    auto above = [&](const TControl* ctl, const std::string& term) {
        const std::string s = word("navigate", term);
        c.textOut(ctl->left(), ctl->top() - c.textHeight(s) - gp(1), s);
    };
    // Centred on the control's height: a text 12 high beside a control 20 high starts 4 below its
    // top.
    auto leftOf = [&](const TControl* ctl, const std::string& term) {
        const std::string s = word("navigate", term);
        c.textOut(ctl->left() - c.textWidth(s) - gp(6),
                  ctl->top() + (ctl->height() - c.textHeight(s)) / 2, s);
    };
    auto rightOf = [&](const TControl* ctl, const std::string& term) {
        const std::string s = word("navigate", term);
        c.textOut(ctl->left() + ctl->width() + gp(6),
                  ctl->top() + (ctl->height() - c.textHeight(s)) / 2, s);
    };
    if (nameedit->visible()) {
        above(nameedit, "shortcut name");
        above(hintEdit, "shortcut hint");
    }
    if (xedit->visible()) {
        leftOf(xedit, "X ordinate");
        leftOf(yedit, "Y ordinate");
        leftOf(scaleBox, "scale");
        rightOf(xedit, "metres");
        rightOf(yedit, "metres");
    }
    if (const r_pick::TopenFileButton* b = fileButton(); b && b->visible() && !fname.empty()) {
        c.font().setColor(0xFF0000);
        // Shortened to the form's width less 8 scaled units, so a long path still fits on one
        // line.
        const std::string shown = Tos::shortenedFilename(c, r.width() - gp(8), fname);
        c.textOut(gp(8), b->top() + b->height() + gp(4), shown);
    }
}

} // namespace qv
