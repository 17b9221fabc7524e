/*
 * Edits the descriptive attributes of one or several style entries at once. update() compares the
 * entries in fma with the first one and fills the controls, with updating_ set so that doClick()
 * ignores the events this causes. When the user changes a control, doClick() writes the value to
 * all entries, clears that control's mixed state and tells the owner through one of the
 * notification events. Which event is raised, and with which sender, tells the owner how much it
 * has to refresh.
 */
#include "editors/TstyleNamePage.h"

#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "editors/r_styleEdit2_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "styles/TmicroArray.h"
#include "styles/TmicroLibrary.h"

#include <algorithm>

namespace qv {

using r_styleEdit2::gp;
using r_styleEdit2::styles;

namespace {

constexpr int32_t kPriority = 20013;
constexpr int32_t kOnGround = 20004;

} // namespace

TstyleNamePage::TstyleNamePage(plat::ui::TComponent* aowner, TmicroStyle* style)
    : TQVcontrol(aowner), ms(style), fma(std::make_unique<TmicroArray>()) {
    colour = dlgColour;
    withBackground = true;
    const plat::TNotifyEvent click{this, &TstyleNamePage::doClick};
    nameedit = new TeditPlus(this);
    nameedit->setParent(this);
    nameedit->onChange = click;
    numedit = new Tedit(this);
    numedit->setParent(this);
    numedit->numeric = 1;
    numedit->onChange = click;
    for (TMemoPlus** m : {&namememo, &memo, &catmemo}) {
        *m = new TMemoPlus(this);
        (*m)->setParent(this);
        (*m)->onChange = click;
    }
    labelEdit = new Tedit(this);
    labelEdit->setParent(this);
    labelEdit->onChange = click;
    priorityEdit = new Tedit(this);
    priorityEdit->setParent(this);
    priorityEdit->numeric = 1;
    priorityEdit->onChange = click;
    sizeBox = new TcheckBox(this);
    sizeBox->setParent(this);
    sizeBox->setColour(dlgColour);
    sizeBox->setCaption(word("style", "dimensions as metres on the ground"));
    sizeBox->onClick = click;
    onResize = {this, &TstyleNamePage::doResize};
    setBounds(0, 0, gp(360), gp(420));
}

TstyleNamePage::~TstyleNamePage() {
    // The resize handler is dropped so that doResize() is not called through it while the page is
    // being taken down.
    markDestroying();
    onResize = {};
}

// While update() runs, onSizeChange is empty and this does nothing.
void TstyleNamePage::sizeChange(bool rowsMayChange) {
    if (onSizeChange)
        onSizeChange(rowsMayChange ? this : nullptr);
}

void TstyleNamePage::update() {
    // Showing the values raises no change of its own.
    updating_ = true;
    const plat::TNotifyEvent keep = onSizeChange;
    onSizeChange = {};
    // The destructor puts the handler and the flag back on every way out, including the early
    // return when there are no entries.
    struct Restore {
        TstyleNamePage& p;
        plat::TNotifyEvent keep;
        ~Restore() {
            p.onSizeChange = keep;
            p.updating_ = false;
        }
    } restore{*this, keep};
    const int32_t n = fma->getcount();
    const bool several = n > 1;
    // Texts are not compared, so with two or more entries these four count as mixed even when they
    // happen to be equal.
    nameMixed = legNameMixed = notesMixed = categoryMixed = several;
    bool labelMixed = false;
    bool numMixed = false;
    bool priorityMixed = false;
    bool groundMixed = false;
    const TmicroLibraryItem* first = fma->getItem(0);
    sizeBox->setVisible(!first || first->obtype != 20);
    // Without a first entry the controls keep their earlier contents, as there is nothing to
    // compare or show.
    if (!first) {
        invalidate();
        return;
    }
    for (int32_t i = 1; i < n; ++i) {
        const TmicroLibraryItem* e = fma->getItem(i);
        labelMixed = labelMixed || e->legLabel != first->legLabel;
        // A negative number counts as mixed even when the entries agree: two entries at -1 leave
        // the edit empty instead of showing -1.
        numMixed = numMixed || e->UserStyleNum != first->UserStyleNum || e->UserStyleNum < 0;
        priorityMixed = priorityMixed || e->getvalue(kPriority) != first->getvalue(kPriority);
        groundMixed = groundMixed || e->getvalue(kOnGround) != first->getvalue(kOnGround);
    }
    if (!several) {
        nameedit->setText(first->name);
        namememo->setbartext(first->legName);
        memo->setbartext(first->notes);
        catmemo->setbartext(first->category);
    } else {
        // The texts of several entries are not shown: a typed text replaces them all.
        for (TeditPlus* e : {static_cast<TeditPlus*>(nameedit), static_cast<TeditPlus*>(namememo),
                             static_cast<TeditPlus*>(memo), static_cast<TeditPlus*>(catmemo)})
            e->setText({});
    }
    labelEdit->settext(labelMixed ? std::string() : first->legLabel);
    labelEdit->setVarious(labelMixed);
    numedit->settext(numMixed ? std::string() : std::to_string(first->UserStyleNum));
    numedit->setVarious(numMixed);
    priorityEdit->settext(priorityMixed ? std::string()
                                        : std::to_string(first->getvalue(kPriority)));
    priorityEdit->setVarious(priorityMixed);
    // The click handler is taken off while the state is set, so that showing a value is not taken
    // for a click. Mixed entries show the box unticked and marked as various.
    const plat::TNotifyEvent boxClick = sizeBox->onClick;
    sizeBox->onClick = {};
    sizeBox->setchecked(!groundMixed && first->getvalue(kOnGround) > 0);
    sizeBox->setVarious(groundMixed);
    sizeBox->onClick = boxClick;
    invalidate();
}

void TstyleNamePage::doClick(plat::TObject* sender) {
    if (updating_)
        return;
    auto each = [this](auto&& f) {
        for (int32_t i = 0; i < fma->getcount(); ++i)
            if (TmicroLibraryItem* e = fma->getItem(i))
                f(*e);
    };
    const auto changed = [this](plat::TObject* from) {
        if (onchanged)
            onchanged(from);
    };
    if (sender == nameedit) {
        const std::string t = nameedit->getText();
        each([&t](TmicroLibraryItem& e) { e.name = t; });
        nameMixed = false;
        changed(this);
    } else if (sender == priorityEdit) {
        const int32_t v = Tos::StrToInt(priorityEdit->gettext());
        bool crossed = false;
        each([&](TmicroLibraryItem& e) {
            // Only a change between zero or less and a positive value may alter the row heights: 0
            // to 3 counts, 3 to 5 does not. The old value must be read before setvalue()
            // overwrites it, and one such entry is enough.
            crossed = crossed || ((e.getvalue(kPriority) > 0) != (v > 0));
            e.setvalue(kPriority, v);
        });
        priorityEdit->setVarious(false);
        sizeChange(crossed);
    } else if (sender == namememo || sender == memo) {
        const std::string t = static_cast<TMemoPlus*>(sender)->getbartext();
        const bool legend = sender == namememo;
        // One branch serves both memos, and the sender decides whether the legend name or the
        // notes are written.
        each([&](TmicroLibraryItem& e) { (legend ? e.legName : e.notes) = t; });
        (legend ? legNameMixed : notesMixed) = false;
        // A new text can wrap to a different number of lines, so the heights are always reported
        // as possibly changed.
        sizeChange(true);
    } else if (sender == labelEdit) {
        const std::string t = labelEdit->gettext();
        each([&t](TmicroLibraryItem& e) { e.legLabel = t; });
        labelEdit->setVarious(false);
        changed(this);
    } else if (sender == numedit) {
        const int32_t v = Tos::StrToInt(numedit->gettext());
        // Style numbers run from 0 to 99999.
        if (v < 0 || v > 99999)
            return;
        each([v](TmicroLibraryItem& e) { e.UserStyleNum = v; });
        numedit->setVarious(false);
        changed(this);
    } else if (sender == catmemo) {
        const std::string t = catmemo->getbartext();
        bool crossed = false;
        each([&](TmicroLibraryItem& e) {
            // What matters for the row height is whether a category appears or disappears, not
            // what it says.
            crossed = crossed || (e.category.empty() != t.empty());
            e.category = t;
        });
        categoryMixed = false;
        sizeChange(crossed);
    } else if (sender == sizeBox) {
        const int32_t v = sizeBox->checked() ? 1 : 0;
        each([v](TmicroLibraryItem& e) { e.setvalue(kOnGround, v); });
        sizeBox->setVarious(false);
        // Listeners for the units hear of the change before the general one. The box as sender
        // sets this change apart from the others, which pass the page.
        if (onUnitsChanged)
            onUnitsChanged(this);
        changed(sizeBox);
    }
}

void TstyleNamePage::doResize(plat::TObject*) {
    // Hiding both edits here also suppresses their captions, since paint() skips controls that are
    // not visible.
    nameedit->setVisible(false);
    numedit->setVisible(false);
    const int32_t l = gp(4);
    // On a page narrower than its margins the width stops at 0 instead of going negative.
    const int32_t w = std::max(0, width() - gp(8));
    namememo->setBounds(l, gp(16), w, gp(50));
    memo->setBounds(l, gp(86), w, gp(100));
    labelEdit->setBounds(l, gp(206), w, gp(20));
    catmemo->setBounds(l, gp(246), w, gp(100));
    priorityEdit->setBounds(width() - gp(4) - gp(65), gp(356), gp(65), gp(20));
    sizeBox->setBounds(l, gp(380), w, gp(16));
}

void TstyleNamePage::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    // The caption font must be set before the text height is measured, because all caption
    // positions depend on it.
    r_styleEdit2::captionFont(c);
    const int32_t th = c.textHeight("Ag");
    const auto above = [&](const plat::ui::TControl* k, const std::string& text) {
        if (k->visible())
            c.textOut(k->left(), k->top() - th - 1, text);
    };
    // The caption ends gp(6) before the control and is centred on its height: in a control 20
    // high, text 14 high starts 3 below the top.
    const auto leftOf = [&](const plat::ui::TControl* k, const std::string& text) {
        if (k->visible())
            c.textOut(k->left() - c.textWidth(text) - gp(6), k->top() + (k->height() - th) / 2,
                      text);
    };
    above(nameedit, styles("style name"));
    above(namememo, styles("alternative name in legend"));
    above(memo, styles("style description for legend"));
    above(labelEdit, styles("label for legend"));
    above(catmemo, styles("optional user-defined categories"));
    leftOf(numedit, styles("optional style number") + " (0..99999)");
    leftOf(priorityEdit, styles("drawing order (zero first)"));
}

} // namespace qv
