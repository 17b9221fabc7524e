/*
 * Edits the six texts around a map's edge and the one font they share. setP loads the map data
 * into the edits and the font panel, and doClick writes changes back, choosing the text field by
 * the edit's index. A token picked from the list goes into the edit that changed last, remembered
 * in lastEdit. The layout fills the token list the first time it runs.
 */
#include "page/panels/TedgePage.h"

#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "page/Tmapdata.h"
#include "page/Tpageitem.h"
#include "page/TtokenMan.h"
#include "page/panels/TfontPanel.h"
#include "page/panels/r_mapPages_p.h"
#include "page/panels/r_printPanels_p.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"

namespace qv {

using print_panels::gp;

namespace {

const char* const kCaptions[] = {"top left text",    "top centre text",    "top right text",
                                 "bottom left text", "bottom centre text", "bottom right text"};

// Pointers to members let one loop serve all six texts. The order must match kCaptions, since edit
// number i takes both its caption and its field from position i.
std::string Tmapdata::*const kTexts[] = {&Tmapdata::tltext, &Tmapdata::tmtext, &Tmapdata::trtext,
                                         &Tmapdata::bltext, &Tmapdata::bmtext, &Tmapdata::brtext};

} // namespace

TedgePage::TedgePage(plat::ui::TComponent* aowner) : TboxPage(aowner) {
    setBounds(0, 0, gp(290), gp(420));
    fontPanel = new TfontPanel(this);
    fontPanel->setParent(this);
    fontPanel->onchange = {this, &TedgePage::doClick};
    tokenBox = new TcomboBox(this);
    tokenBox->setParent(this);
    tokenBox->setEnabled(false);
    tokenBox->onClick = {this, &TedgePage::doClick};
    for (std::size_t i = 0; i < edit.size(); ++i) {
        auto* e = new Tedit(this);
        e->setParent(this);
        // The long delay means a change may arrive when the page has already let go of its box,
        // which is why doClick looks up the map data first.
        e->delay = 1000;
        e->tag = static_cast<intptr_t>(i);
        e->onChange = {this, &TedgePage::doClick};
        edit[i] = e;
    }
    onResize = {this, &TedgePage::doResize};
}

void TedgePage::setP(Tpageitem* item) {
    fp = item;
    Tmapdata* md = fp ? fp->mapData.get() : nullptr;
    if (md) {
        for (std::size_t i = 0; i < edit.size(); ++i)
            edit[i]->settext(md->*kTexts[i]);
        // An empty name is shown as the system font. Any later change in the font panel stores the
        // name shown, so the box then holds that font explicitly and no longer an empty name.
        fontPanel->fontname = md->marginFont.empty() ? Tmapdata::systemFontName() : md->marginFont;
        fontPanel->size = md->marginTextSize;
        fontPanel->colour = md->marginTextColour;
        fontPanel->bold = md->marginBold;
        fontPanel->italic = md->marginItalic;
        fontPanel->doResize();
    }
    invalidate();
}

void TedgePage::doClick(plat::TObject* sender) {
    Tmapdata* md = fp ? fp->mapData.get() : nullptr;
    if (!md)
        return;
    for (std::size_t i = 0; i < edit.size(); ++i) {
        if (sender != edit[i])
            continue;
        // Set when an edit's text changes, not when it gains the focus, so an edit that was merely
        // clicked does not become the target for tokens.
        lastEdit = edit[i];
        md->*kTexts[static_cast<std::size_t>(edit[i]->tag)] = edit[i]->gettext();
        tokenBox->setEnabled(true);
        changed();
        return;
    }
    if (sender == fontPanel) {
        md->marginTextSize = fontPanel->size;
        md->marginBold = fontPanel->bold;
        md->marginItalic = fontPanel->italic;
        md->marginTextColour = fontPanel->colour;
        md->marginFont = fontPanel->fontname;
        changed();
    } else if (sender == tokenBox) {
        insertToken();
    }
}

// Index 0 is the heading of the list and a negative index means no choice, so tokens start at 1.
// The token travels through the clipboard, which replaces whatever the user had there. Going back
// to the heading afterwards leaves the list ready for another pick.
void TedgePage::insertToken() {
    if (tokenBox->getIndex() <= 0 || !lastEdit)
        return;
    const std::string token = tokenBox->gettext();
    plat::ui::clipboard().setAsText(token);
    lastEdit->pasteFromClipboard();
    tokenBox->setIndex(0);
    if (lastEdit->canFocus())
        lastEdit->setFocus();
    changed();
}

void TedgePage::doResize(plat::TObject*) {
    const int32_t w = width();
    fontPanel->setBounds(0, gp(4), w, fontPanel->getheight());
    // The font panel decides its own height, so it is placed first and the rest is stacked below
    // it.
    const int32_t listTop = fontPanel->top() + fontPanel->height();
    tokenBox->setBounds(gp(4), listTop, w - gp(8), gp(20));
    int32_t y = listTop + gp(40);
    for (Tedit* e : edit) {
        e->setBounds(gp(4), y, w - gp(8), gp(20));
        // Rows are 37 apart and the edits 20 high, leaving 17 for the caption that paint puts with
        // each edit.
        y += gp(37);
    }
    if (tokenBox->count() == 0) {
        tokenBox->add(word("print", "available tokens"), 0);
        if (tokenman) {
            const plat::TStringList& all = tokenman->getAll();
            for (int32_t i = 0; i < all.count(); ++i) {
                const std::string& line = all.strings(i);
                // Keeps the part before the equals sign: "scale=500" is listed as "<scale>". With
                // no equals sign find gives npos, and substr then takes the whole line. Ids are
                // shifted by one because the heading has 0.
                const std::size_t eq = line.find('=');
                tokenBox->add("<" + line.substr(0, eq) + ">", i + 1);
            }
        }
        tokenBox->setIndex(0);
        // More than one entry means there are tokens besides the heading.
        tokenBox->setEnabled(tokenBox->count() > 1 || lastEdit);
    }
}

void TedgePage::paint() {
    TboxPage::paint();
    plat::gfx::Canvas& c = canvas();
    map_pages::captionFont(c);
    if (!fontman)
        return;
    for (std::size_t i = 0; i < edit.size(); ++i)
        fontman->CaptionT(c, edit[i], word("print", kCaptions[i]));
}

} // namespace qv
