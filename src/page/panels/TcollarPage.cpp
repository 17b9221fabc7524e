/*
 * Edits the frame and collar of a map box and reports or saves the ground extent inside it. setP
 * loads the controls from the box's map data, doClick writes a changed control back, and
 * updateButtons enables what the collar type uses. The painted information and the saved file both
 * get their extent from innerExtent, so they describe the same area. doResize fills the type list
 * and sets infoTop_, which painting relies on. The four compass words are the exception to the
 * binding: they live in the global settings.
 */
#include "page/panels/TcollarPage.h"

#include "controls/TQVbutton.h"
#include "controls/TcolourButton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/TpopUpMenu3.h"
#include "controls/TsliderLite.h"
#include "controls/r_edit.h"
#include "foundation/TQVini.h"
#include "foundation/Tunits.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "page/Tmapdata.h"
#include "page/Tpageitem.h"
#include "page/panels/r_mapPages_p.h"
#include "page/panels/r_printPanels_p.h"
#include "platform/sys/FileIO.h"

#include <algorithm>

namespace qv {

using map_pages::fixed;
using print_panels::gp;

namespace {

// Colours hold blue in the high byte and red in the low one.
constexpr TColor kBlue = 0xFF0000;
// These are the keys in the settings as well as the order of the four edits; the arrays of edits
// in the constructor and doClick must keep the same order, or a word is stored under another
// direction.
const char* const kWords[] = {"North", "East", "South", "West"};

} // namespace

TcollarPage::TcollarPage(plat::ui::TComponent* aowner) : TboxPage(aowner) {
    setBounds(0, 0, gp(290), gp(420));
    typeBox = new TcomboBox(this);
    typeBox->setParent(this);
    typeBox->onClick = {this, &TcollarPage::doClick};
    // A slider with decimals moves in steps of 0.1, one without in whole units. The logarithmic
    // ones need a minimum above zero, as zero has no logarithm.
    auto slider = [this](double min, double max, bool logarithmic, int32_t decimals,
                         const std::string& unit) {
        auto* s = new TsliderLite(this);
        s->setParent(this);
        s->min = min;
        s->max = max;
        s->logarithmic = logarithmic;
        s->setDec(decimals);
        s->fstep = decimals > 0 ? 0.1 : 1;
        s->units = unit;
        s->backColour = dlgColour;
        s->onChange = {this, &TcollarPage::doClick};
        return s;
    };
    lineBox = slider(0.1, 5, true, 1, "mm");
    framebox = slider(1.5, 10, false, 1, "mm");
    colourBut = new TcolourButton(this);
    colourBut->setParent(this);
    colourBut->setCaption(word("print", "Collar colour"));
    colourBut->onSelect = {this, &TcollarPage::doClick};
    collarbox = slider(3, 25, true, 1, "mm");
    opacityBox = slider(5, 100, true, 0, "%");
    boundsBut = new TQVbutton(this);
    boundsBut->setParent(this);
    boundsBut->setCaption(word("print", "Save current bounding box"));
    boundsBut->onClick = {this, &TcollarPage::doClick};
    Tedit** edits[] = {&Nedit, &Eedit, &Sedit, &Wedit};
    for (std::size_t i = 0; i < 4; ++i) {
        auto* e = new Tedit(this);
        e->setParent(this);
        // Loaded once here and not in setP, since the words do not depend on the box. The handler
        // is attached after the text is set, so filling in the edit cannot reach doClick.
        e->settext(r_base::settings().wd(kWords[i]));
        e->onChange = {this, &TcollarPage::doClick};
        *edits[i] = e;
    }
    onResize = {this, &TcollarPage::doResize};
}

void TcollarPage::setP(Tpageitem* item) {
    fp = item;
    Tmapdata* md = fp ? fp->mapData.get() : nullptr;
    // Without map data the controls are left as they were; doClick ignores them in that state.
    if (!md) {
        invalidate();
        return;
    }
    // The type list is filled by doResize, so a box bound before the first layout forces one;
    // otherwise there would be no entry to select.
    if (typeBox->count() == 0)
        doResize(this);
    typeBox->setselid(md->collarType);
    lineBox->setPos(md->linewidth);
    collarbox->setPos(md->collarwidth);
    framebox->setPos(md->framewidth);
    opacityBox->setPos(md->opacity);
    colourBut->setcoli(md->collarcolour);
    updateButtons();
    invalidate();
}

// The thresholds follow the order of the types in doResize: the line counts from type 1, the frame
// from 2, the collar's colour, width and opacity from 4, and the words for 5 alone. Type 3, the
// numbered frame, thus enables the line and frame sliders only. A missing box counts as type 0,
// which disables them all.
void TcollarPage::updateButtons() {
    const int32_t type = fp && fp->mapData ? fp->mapData->collarType : 0;
    lineBox->setEnable(type > 0);
    framebox->setEnable(type > 1);
    colourBut->setEnabled(type > 3);
    collarbox->setEnable(type > 3);
    opacityBox->setEnable(type > 3);
    for (Tedit* e : {Nedit, Eedit, Sedit, Wedit})
        e->setEnabled(type == 5);
}

// Three kinds of sender are told apart: a word goes to the settings, a collar control goes to the
// map data, and the button starts a save. The first two end in changed(); the save does not,
// because it alters nothing in the box.
void TcollarPage::doClick(plat::TObject* sender) {
    Tmapdata* md = fp ? fp->mapData.get() : nullptr;
    if (!md)
        return;
    const Tedit* words[] = {Nedit, Eedit, Sedit, Wedit};
    for (std::size_t i = 0; i < 4; ++i) {
        if (sender != words[i])
            continue;
        // Stored globally, so the new word holds for other map boxes too. Nothing painted on this
        // page depends on it, hence no repaint.
        r_base::settings().writestring("words", kWords[i], words[i]->gettext());
        changed();
        return;
    }
    if (sender == typeBox) {
        if (typeBox->getselId() < 0)
            return;
        md->collarType = typeBox->getselId();
        updateButtons();
    } else if (sender == lineBox) {
        md->linewidth = lineBox->getPos();
    } else if (sender == framebox) {
        md->framewidth = framebox->getPos();
    } else if (sender == collarbox) {
        md->collarwidth = collarbox->getPos();
    } else if (sender == opacityBox) {
        md->opacity = opacityBox->getPosi();
    } else if (sender == colourBut) {
        md->collarcolour = colourBut->getcolI();
    } else if (sender == boundsBut) {
        chooseBounds();
        return;
    } else {
        return;
    }
    // The information area is worked out from the box at each paint, so the page is repainted
    // after the box has taken the new value.
    invalidate();
    changed();
}

// ---- the information area

bool TcollarPage::innerSize(double& widthmm, double& heightmm) const {
    const Tmapdata* md = fp ? fp->mapData.get() : nullptr;
    if (!md)
        return false;
    // The margin comes off on both sides: a box 200 mm wide with a margin of 12 mm leaves 176 mm.
    const double margin = md->marginmm();
    widthmm = fp->fwidth - 2 * margin;
    heightmm = fp->fheight - 2 * margin;
    return true;
}

// Turns the inner size in millimetres into ground coordinates through the map data. The early
// return also guards the use of mapData, and it leaves the four results untouched.
bool TcollarPage::innerExtent(double& x1, double& y1, double& x2, double& y2) const {
    double w = 0, h = 0;
    if (!innerSize(w, h))
        return false;
    fp->mapData->getExtent(w, h, x1, y1, x2, y2);
    return true;
}

std::vector<std::string> TcollarPage::infoLines() const {
    double w = 0, h = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!innerSize(w, h) || !innerExtent(x1, y1, x2, y2))
        return {};
    // Paper millimetres times the scale give ground millimetres, and dividing by 1000 gives
    // metres: 176 mm at a scale of 2500 is 440 m. Without units the coordinates get two decimals.
    const double scale = fp->mapData->scale;
    const int32_t decimals = units ? units->appropriateDecPlaces(scale) : 2;
    return {
        word("print", "inner box") + ": " + fixed(2, w) + "mm x " + fixed(2, h) + "mm",
        word("print", "at current scale") + ": " + fixed(2, w * scale / 1000) + "m x " +
            fixed(2, h * scale / 1000) + "m",
        "min X = " + fixed(decimals, x1),
        "min Y = " + fixed(decimals, y1),
        "max X = " + fixed(decimals, x2),
        "max Y = " + fixed(decimals, y2),
    };
}

void TcollarPage::updateBox() {
    const std::vector<std::string> lines = infoLines();
    plat::gfx::Canvas& c = canvas();
    c.font().setColor(kBlue);
    int32_t y = infoTop_;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The extent starts 30 pixels below the first line.
        if (i == 2)
            y = infoTop_ + gp(30);
        c.textOut(gp(4), y, lines[i]);
        y += gp(14);
    }
}

// ---- the bounding box files

void TcollarPage::chooseBounds() {
    // Stays 0 when the menu is dismissed, which the test after the menu turns into a quiet return.
    int32_t id = 0;
    TpopUpMenu3 menu(nullptr);
    menu.add(word("print", "as DRA file"), idDrawing);
    menu.add(word("print", "as text file"), idText);
    // A set callback replaces the menu entirely, and the same holds for the file dialog below, so
    // the whole save can run without either being shown.
    if (onPopUp) {
        id = onPopUp(*menu.root);
    } else if (menu.PopUpRight(*boundsBut) && menu.fsel) {
        id = menu.fsel->id;
    }
    if (id != idDrawing && id != idText)
        return;
    std::string file;
    if (onPickFile) {
        file = onPickFile(id);
    } else {
        // The dialog is placed from the button's top right corner, converted to screen coordinates
        // because the button only knows its own.
        const plat::TPoint at = boundsBut->clientToScreen({boundsBut->width(), 0});
        Tpick picker;
        if (picker.Save(at.x, at.y, id, "print"))
            file = picker.getFname();
    }
    if (file.empty())
        return;
    // The confirmation is reached only once the file has been written; a failed write has already
    // been reported by saveBounds.
    if (!saveBounds(id, file))
        return;
    if (onDone)
        onDone();
    else
        r_edit::done();
}

bool TcollarPage::saveBounds(int32_t type, const std::string& fileName) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!innerExtent(x1, y1, x2, y2))
        return false;
    std::string error;
    bool ok = false;
    if (type == idDrawing) {
        TgobArray g;
        // The first corner is repeated as the fifth point to close the ring. The order runs from
        // the minimum corner along y, then x, then back.
        g.add(obPolygon, TpolyXyValues{{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}}});
        TwriteDra writer;
        ok = writer.write(g, fileName);
        error = writer.err;
    } else {
        // Every type other than idDrawing ends up here, so a new file type needs its own branch.
        // Values have three decimals and lines end in CR LF.
        const std::string text = "minX = " + Tos::DoubleToStrUK(3, x1) + "\r\n" +
                                 "minY = " + Tos::DoubleToStrUK(3, y1) + "\r\n" +
                                 "maxX = " + Tos::DoubleToStrUK(3, x2) + "\r\n" +
                                 "maxY = " + Tos::DoubleToStrUK(3, y2) + "\r\n";
        ok = plat::writeFileAtomic(fileName, text, &error);
    }
    // Both writers leave their reason in error; it is added after a colon only when there is one.
    if (!ok)
        message(word("general", "Cannot write") + " " + fileName +
                (error.empty() ? std::string() : ": " + error));
    return ok;
}

void TcollarPage::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

// ---- layout and drawing

void TcollarPage::doResize(plat::TObject*) {
    const int32_t w = width();
    typeBox->setBounds(gp(4), gp(20), w - gp(8), gp(20));
    if (typeBox->count() == 0) {
        // The position in this array is the id stored as collarType, and updateButtons compares
        // against those numbers. Reordering or inserting an entry would change the meaning of
        // boxes that already hold a type.
        const char* const types[] = {"no border",    "single line border",
                                     "simple frame", "numbered frame",
                                     "full frame",   "full frame with lat/long"};
        for (int32_t i = 0; i < 6; ++i)
            typeBox->add(word("print", types[i]), i);
        if (fp && fp->mapData)
            typeBox->setselid(fp->mapData->collarType);
    }
    const int32_t sliderL = w - gp(6) - gp(180);
    // Sum of the type list's top, its height and a gap, 64 in all. Before scaling, the rows then
    // fall at 64, 84, 108, 132 and 152, which puts infoTop_ at 182, the button at 242 and the
    // first word edit at 272.
    int32_t y = gp(20 + 20 + 24);
    lineBox->setBounds(sliderL, y, gp(180), gp(16));
    y += gp(20);
    framebox->setBounds(sliderL, y, gp(180), gp(16));
    y += gp(24);
    colourBut->setBounds(gp(4), y);
    y += gp(24);
    collarbox->setBounds(sliderL, y, gp(180), gp(16));
    y += gp(20);
    opacityBox->setBounds(sliderL, y, gp(180), gp(16));
    infoTop_ = y + gp(30);
    // Placed by its right edge, so its left edge is known only after this call; the word edits
    // below line up with it and must come later.
    boundsBut->setBoundsR(w - gp(6), infoTop_ + gp(60));
    y = infoTop_ + gp(90);
    for (Tedit* e : {Nedit, Eedit, Sedit, Wedit}) {
        e->setBounds(boundsBut->left(), y, gp(80), gp(20));
        y += gp(24);
    }
}

void TcollarPage::paint() {
    TboxPage::paint();
    plat::gfx::Canvas& c = canvas();
    map_pages::captionFont(c);
    if (fontman) {
        fontman->CaptionT(c, typeBox, word("print", "collar type"));
        fontman->CaptionL(c, lineBox, word("print", "border"));
        fontman->CaptionL(c, framebox, word("print", "frame"));
        fontman->CaptionL(c, collarbox, word("print", "collar"));
        fontman->CaptionL(c, opacityBox, word("print", "opacity"));
        const char* const captions[] = {"word for North", "word for East", "word for South",
                                        "word for West"};
        const Tedit* edits[] = {Nedit, Eedit, Sedit, Wedit};
        for (std::size_t i = 0; i < 4; ++i)
            fontman->CaptionL(c, edits[i], word("print", captions[i]));
    }
    // Drawn last because it turns the canvas font blue, which would colour captions drawn after
    // it. It needs no fontman and so stands outside the test.
    updateBox();
}

} // namespace qv
