/*
 * Holds two text editing pages for a box, one for plain text in a single font and one for rich
 * text, and builds the token list that both offer. setP binds a box and shows its text; after that
 * a control's change event goes to doClick, which writes into the bound box's own data and calls
 * changed(). The plain page loads at once, while the rich page loads through a delayed event that
 * comes back to its doClick, so there the sender decides between loading and storing. With no box
 * bound, or one without the matching data, events store nothing.
 */
#include "page/panels/TtextPage.h"

#include "controls/TcomboBox.h"
#include "controls/TeditPlus.h"
#include "controls/Tmemo.h"
#include "controls/TsliderLite.h"
#include "controls/r_RtfEdit.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "page/Tpageitem.h"
#include "page/TrtfDraw.h"
#include "page/TtextBox.h"
#include "page/TtokenMan.h"
#include "page/panels/TfinishingPages.h"
#include "page/panels/TfontPanel.h"
#include "page/panels/r_printPanels_p.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/RichEdit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qv {

using plat::gfx::Canvas;
using print_panels::gp;

// The heading sits at index 0, and TtextPage::doClick relies on that when it ignores an index of 0
// or less. Without a token manager the heading is the whole list.
std::vector<std::string> tokenEntries() {
    std::vector<std::string> out{word("print", "available project and system tokens")};
    if (!tokenman)
        return out;
    const plat::TStringList& all = tokenman->getAll();
    for (int32_t i = 0; i < all.count(); ++i) {
        const std::string& line = all[i];
        // "site=North" gives "<site>". A line without "=" is taken whole, since substr then runs
        // to its end, and a line that starts with "=" has no name and is left out.
        const std::string name = line.substr(0, line.find('='));
        if (!name.empty())
            out.push_back("<" + name + ">");
    }
    return out;
}

// ---- the plain text page

TtextPage::TtextPage(plat::ui::TComponent* aowner) : TboxPage(aowner) {
    setBounds(0, 0, gp(290), gp(420));
    fontPanel = new TfontPanel(this);
    fontPanel->setParent(this);
    fontPanel->withJustify = true;
    fontPanel->withVjustify = true;
    fontPanel->onchange = {this, &TtextPage::doClick};
    tokenBox = new TcomboBox(this);
    tokenBox->setParent(this);
    tokenBox->onClick = {this, &TtextPage::doClick};
    auto slider = [this](double min, double max) {
        auto* s = new TsliderLite(this);
        s->setParent(this);
        s->min = min;
        s->max = max;
        s->setDec(0);
        s->units = "%";
        s->backColour = dlgColour;
        s->onChange = {this, &TtextPage::doClick};
        return s;
    };
    // The ranges are percentages that setP and doClick convert: line spacing runs from 1 to 2 (0
    // to 100 on the slider) and character spacing from 0 to 50 (100 to 150).
    spaceBox = slider(0, 100);
    charBox = slider(100, 150);
    memo = new TMemoPlus(this);
    memo->setParent(this);
    memo->delay = 1000;
    memo->onChange = {this, &TtextPage::doClick};
    // Set last because doResize uses all the controls without checking that they exist.
    onResize = {this, &TtextPage::doResize};
}

// A null box, or one without text data, leaves the controls showing what they had; doClick checks
// for the same case, so later changes to them go nowhere.
void TtextPage::setP(Tpageitem* item) {
    fp = item;
    if (!fp || !fp->textData)
        return;
    const Ttextdata& d = *fp->textData;
    memo->setbartext(d.text);
    fontPanel->colour = d.colour;
    fontPanel->size = d.size;
    fontPanel->bold = d.bold;
    fontPanel->italic = d.italic;
    fontPanel->hJustify = d.hjustify;
    fontPanel->vjustify = d.vjustify;
    fontPanel->fontname = d.fontname;
    fontPanel->doResize();
    // A line spacing of 1.25 puts the slider at 25, and a character spacing of 0 puts the other at
    // 100. doClick holds the inverse of both sums, so change them together.
    spaceBox->setPos((d.linespacing - 1) * 100);
    charBox->setPos(d.charSpacing + 100);
    invalidate();
}

void TtextPage::doClick(plat::TObject* sender) {
    if (sender == tokenBox) {
        // A token goes in at the memo's caret through the clipboard; the memo's own change
        // then stores the text.
        if (tokenBox->getIndex() <= 0)
            return;
        // This replaces whatever text the clipboard held. The box data is not touched here: the
        // paste alters the memo, whose change event comes back to this method with the memo as
        // sender.
        plat::ui::clipboard().setAsText(tokenBox->gettext());
        memo->memo->pasteFromClipboard();
        // Back to the heading, which counts as no choice.
        tokenBox->setIndex(0);
        if (memo->memo->canFocus())
            memo->memo->setFocus();
        return;
    }
    if (!fp || !fp->textData)
        return;
    Ttextdata& d = *fp->textData;
    if (sender == fontPanel) {
        d.colour = fontPanel->colour;
        // A size of 1 or less keeps the size already stored in the box.
        if (fontPanel->size > 1)
            d.size = fontPanel->size;
        d.bold = fontPanel->bold;
        d.italic = fontPanel->italic;
        d.hjustify = fontPanel->hJustify;
        d.vjustify = fontPanel->vjustify;
        d.fontname = fontPanel->fontname;
    } else if (sender == memo) {
        d.text = memo->getbartext();
    } else if (sender == spaceBox) {
        d.linespacing = 1 + spaceBox->getPos() / 100;
    } else if (sender == charBox) {
        d.charSpacing = charBox->getPosi() - 100;
    } else {
        // An unknown sender must not reach changed(), as nothing was stored.
        return;
    }
    changed();
}

// Stacks the controls downwards, each placed from the one above, so the order of the calls
// matters. With gp leaving numbers as they are and a font panel 100 high, the token box lands at
// 116, the sliders at 142 and 160, and the memo at 188 with the height that is left, at least 1.
void TtextPage::doResize(plat::TObject* /*sender*/) {
    const int32_t w = clientWidth();
    fontPanel->setBounds(gp(4), gp(16), std::max(w - gp(8), 1), fontPanel->getheight());
    const int32_t tokenTop = fontPanel->top() + fontPanel->height();
    tokenBox->setBounds(gp(4), tokenTop, std::max(w - gp(8), 1), gp(20));
    // The list is filled on the first resize rather than in the constructor, and later resizes
    // keep it.
    if (tokenBox->count() == 0) {
        const std::vector<std::string> entries = tokenEntries();
        for (std::size_t i = 0; i < entries.size(); ++i)
            tokenBox->add(entries[i], static_cast<int32_t>(i));
        tokenBox->setIndex(0);
    }
    const int32_t sliderLeft = w - gp(24) - gp(80);
    spaceBox->setBounds(sliderLeft, tokenTop + gp(26), gp(80), gp(12));
    charBox->setBounds(sliderLeft, spaceBox->top() + gp(18), gp(80), gp(12));
    const int32_t memoTop = charBox->top() + gp(28);
    memo->setBounds(gp(4), memoTop, std::max(w - gp(8), 1),
                    std::max(clientHeight() - memoTop - gp(4), 1));
}

void TtextPage::paint() {
    TQVcontrol::paint();
    paintPageFace(*this);
    Canvas& c = canvas();
    const auto above = [&c](const plat::ui::TControl& ctl, const std::string& text) {
        captionAbove(c, ctl, text);
    };
    above(*fontPanel, word("style", "font"));
    print_panels::captionLeftOf(c, *spaceBox, word("style", "line spacing"));
    print_panels::captionLeftOf(c, *charBox, word("style", "character spacing"));
    above(*memo, word("style", "text"));
}

// ---- the rich text page

TrtfPage::TrtfPage(plat::ui::TComponent* aowner) : TboxPage(aowner) {
    setBounds(0, 0, gp(290), gp(420));
    rte = new TRtfEdit(this);
    rte->setParent(this);
    onResize = {this, &TrtfPage::doResize};
}

// fp already points at the new box when the editor is emptied, so the handler has to be off by
// then: otherwise the empty text could be stored as the new box's content.
void TrtfPage::setP(Tpageitem* item) {
    fp = item;
    // Nothing reaches a box until its own text is in the editor.
    rte->onChange = {};
    loading_ = true;
    rte->rtfedit->setText("");
    rte->rtfedit->setReadOnly(true);
    // The box is not passed along. doClick reads fp when the delay ends, so it loads the box bound
    // last, even if the page was bound again in the meantime.
    if (os)
        (void)os->delay(400, {this, &TrtfPage::doClick});
}

// Loads or stores depending on the sender, and keeps exceptions from leaving the event handler.
// step records how far the work got, for the log: 1 to 3 belong to loading, 4 and 5 to storing. If
// loading fails before its end, loading_ stays true and onChange unset, so a half-loaded editor
// cannot overwrite the box.
void TrtfPage::doClick(plat::TObject* sender) {
    const bool delayed = dynamic_cast<TDelayedEvent*>(sender) != nullptr;
    std::string step = "0";
    try {
        if (delayed) {
            if (!fp || !fp->rtfData)
                return;
            step = "1";
            const std::string text = fp->rtfData->gettext();
            step = "2";
            rte->rtfedit->setReadOnly(false);
            // The handler is connected after this call, so filling the editor is not taken for an
            // edit and written back.
            rte->settext(text);
            loading_ = false;
            step = "3";
            rte->onChange = {this, &TrtfPage::doClick};
            return;
        }
        if (sender != rte || loading_ || !fp || !fp->rtfData)
            return;
        step = "4";
        fp->rtfData->settext(rte->gettext());
        step = "5";
        changed();
    } catch (const std::exception&) {
        log((delayed ? "Trtfpage.doClick error " : "Trtfpage error ") + step);
    }
}

void TrtfPage::doResize(plat::TObject* /*sender*/) {
    if (rte->ftokens.empty())
        rte->ftokens = tokenEntries();
    rte->setBounds(0, 0, std::max(clientWidth() - gp(4), 1), clientHeight());
}

void TrtfPage::paint() {
    TQVcontrol::paint();
    paintPageFace(*this);
}

} // namespace qv
