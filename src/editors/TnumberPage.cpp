/*
 * Renumbers or reorders the styles of one object type within a style set. setType chooses the type
 * and resets the range, and count finds how many styles it has and whether numbers repeat. doClick
 * keeps start, finish and first in step with the edits and hands the work to TmicroNum when a
 * button is pressed. A serial number is a style's place within its type, counted from 0, and isn't
 * its style number. Without a library the page shows its controls but changes nothing.
 */
#include "editors/TnumberPage.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "editors/r_styleEdit2_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroNum.h"
#include "styles/TmicroStyle.h"

#include <algorithm>

namespace qv {

using r_styleEdit2::gp;

namespace {

std::string style(const std::string& term) {
    return word("style", term);
}

} // namespace

TnumberPage::TnumberPage(plat::ui::TComponent* aowner, TmicroStyle* astyle) : TQVcontrol(aowner) {
    // The set comes from the style and stays null without one, so each use of flibrary tests it
    // first.
    flibrary = astyle ? astyle->microLibrary.get() : nullptr;
    colour = dlgColour;
    withBackground = true;
    const plat::TNotifyEvent click{this, &TnumberPage::doClick};
    for (Tedit** e : {&startEdit, &finishEdit, &firstEdit}) {
        *e = new Tedit(this);
        (*e)->setParent(this);
        (*e)->numeric = 1;
        (*e)->settext("0");
        (*e)->onChange = click;
    }
    applyBut = new Tbutton(this);
    applyBut->setParent(this);
    applyBut->setCaption(style("Renumber styles in the serial range"));
    applyBut->onClick = click;
    orderBut = new Tbutton(this);
    orderBut->setParent(this);
    orderBut->setCaption(style("Reorder styles by style number"));
    orderBut->onClick = click;
    onResize = {this, &TnumberPage::doResize};
    setBounds(0, 0, gp(420), gp(240));
}

TnumberPage::~TnumberPage() {
    markDestroying();
    // doResize places the edits and buttons, so it is cut off before the children go.
    onResize = {};
}

void TnumberPage::count() {
    if (!microNum || !flibrary)
        return;
    duplicates = TmicroNum::duplicatesExist(*flibrary, fObType);
    const int32_t n = TmicroNum::typeCount(*flibrary, fObType);
    for (plat::ui::TControl* c :
         std::initializer_list<plat::ui::TControl*>{applyBut, startEdit, finishEdit, firstEdit})
        c->setEnabled(n > 0);
    // Serial numbers start at 0: 12 styles give a last one of 11. With no styles the result is 0
    // instead of -1, and the controls above are disabled. limit keeps this bound while finish
    // follows the edit.
    finish = std::max(n - 1, 0);
    limit = finish;
}

void TnumberPage::setType(int32_t type) {
    fObType = type;
    if (microNum && flibrary) {
        count();
        start = 0;
        first = 0;
        startEdit->settext("0");
        firstEdit->settext("0");
        finishEdit->settext(std::to_string(finish));
    }
    invalidate();
}

void TnumberPage::reenter() {
    count();
    repaint();
}

void TnumberPage::doClick(plat::TObject* sender) {
    int32_t v = 0;
    if (sender == startEdit || sender == finishEdit) {
        Tedit* e = static_cast<Tedit*>(sender);
        // A value outside 0 to limit, or text that doesn't parse, leaves the old one in force.
        // With a limit of 11, typing 12 changes nothing.
        if (Tos::StrToInt(e->gettext(), v) && v <= limit && v >= 0)
            (sender == startEdit ? start : finish) = v;
        applyBut->setEnabled(finish >= start);
        // The caption beside firstEdit quotes the start edit's text, so it has to be painted
        // again.
        invalidate();
    } else if (sender == firstEdit) {
        if (Tos::StrToInt(firstEdit->gettext(), v) && v >= 0)
            first = v;
    } else if (sender == applyBut) {
        if (!flibrary || finish < start)
            return;
        // Both ends belong to the range: start 3 and finish 7 make 7 - 3 + 1 = 5 styles.
        TmicroNum::renumber(*flibrary, fObType, finish - start + 1, first, start);
        if (microNum)
            microNum->setLib(flibrary);
        if (onChanged)
            onChanged(this);
        // Read again after the renumbering, because paint shows its warning by this flag.
        duplicates = TmicroNum::duplicatesExist(*flibrary, fObType);
        if (!duplicates)
            flibrary->fDuplicates = false;
        invalidate();
    } else if (sender == orderBut) {
        if (!flibrary)
            return;
        TmicroNum::reorder(*flibrary, fObType);
        if (onReorder)
            onReorder(this);
    }
}

void TnumberPage::doResize(plat::TObject*) {
    // Taking gp as 1:1, the edits span 190 to 240 and the buttons 4 to 240, so their right edges
    // line up.
    const int32_t left = gp(190);
    const int32_t w = gp(50);
    const int32_t h = gp(20);
    startEdit->setBounds(left, gp(4), w, h);
    finishEdit->setBounds(left, gp(32), w, h);
    firstEdit->setBounds(left, gp(88), w, h);
    const int32_t right = left + w;
    applyBut->setBounds(gp(4), gp(60), right - gp(4), h);
    orderBut->setBounds(gp(4), gp(88) + gp(68), right - gp(4), h);
}

void TnumberPage::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    r_styleEdit2::captionFont(c);
    const auto leftOf = [&c](const Tedit* e, const std::string& text) {
        const int32_t th = c.textHeight("Ag");
        c.textOut(e->left() - c.textWidth(text) - gp(6), e->top() + (e->height() - th) / 2, text);
    };
    leftOf(startEdit, style("start serial number #:"));
    leftOf(finishEdit, style("finish serial number #:"));
    leftOf(firstEdit, style("start style number:"));
    const int32_t th = c.textHeight("Ag");
    c.textOut(firstEdit->left() + firstEdit->width() + gp(6),
              firstEdit->top() + (firstEdit->height() - th) / 2,
              style("for serial number") + " #" + startEdit->gettext());
    if (duplicates) {
        // Types other than polygon, line and point fall through to the text wording.
        const char* text = fObType == 6   ? "Duplicate polygon style numbers found"
                           : fObType == 2 ? "Duplicate line style numbers found"
                           : fObType == 1 ? "Duplicate point style numbers found"
                                          : "Duplicate text style numbers found";
        const std::string s = word("styles", text);
        c.font().setColor(0x0000FF);
        c.textOut(applyBut->left() + applyBut->width() - c.textWidth(s),
                  applyBut->top() + applyBut->height() + gp(8), s);
    }
}

} // namespace qv
