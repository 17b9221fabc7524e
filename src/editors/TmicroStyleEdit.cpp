/*
 * Edits a style through pages that are made lazily on a strip of tabs. A source enters by setmli,
 * setMa or setgob, which record it, let setObType enable the tabs for its object type and then let
 * rebindPages hand it to the pages that already exist. A chosen tab arrives in doClick, which
 * makes a sub-strip or asks pageOf for the page, binds it and gives it a preview background. The
 * source fields must be set before setObType runs, since it reads values through them. letGo has
 * to come before bound entries are freed, because pages hold their own pointers to them.
 */
#include "editors/TmicroStyleEdit.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/Ttabs.h"
#include "editors/TlabelPage.h"
#include "editors/TpolyPage.h"
#include "editors/TsimpleLinePage.h"
#include "editors/TstyleNamePage.h"
#include "editors/TsymbolPage.h"
#include "editors/r_styleEdit2_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Folders.h"
#include "styles/TmicroArray.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroNum.h"
#include "styles/TmicroStyle.h"

#include <algorithm>
#include <filesystem>

namespace qv {

using r_styleEdit2::gp;
using r_styleEdit2::styles;

namespace {

constexpr int32_t kFillType = 601;
constexpr int32_t kOnGround = 20004;

// These fill types draw hatch lines and so open the Hatch tab; types 9 and 10 open the fill symbol
// and dots tabs in enableFillTabs.
bool hatchFill(int32_t f) {
    return f >= 2 && f <= 7;
}

} // namespace

TmicroStyleEdit::TmicroStyleEdit(plat::ui::TComponent* aowner, bool aasStyleSet, TmicroStyle* style)
    : TQVcontrol(aowner), asStyleSet(aasStyleSet), ms(style) {
    colour = dlgColour;
    withBackground = true;
    const std::string picture = plat::folders().programDir + "previewBack.bmp";
    std::error_code ec;
    // The error_code overload reports a failed lookup without throwing. A missing, unreadable or
    // empty picture leaves previewbm null, and previewFor then hands out null backgrounds.
    if (std::filesystem::is_regular_file(picture, ec)) {
        plat::gfx::Bitmap read;
        if (plat::gfx::loadBmp(picture, read) && read.width() > 0 && read.height() > 0) {
            previewbm = std::make_unique<TcanvasBitmap>(read.width(), read.height());
            previewbm->canvas().draw(0, 0, read);
        }
    }
    const plat::TNotifyEvent click{this, &TmicroStyleEdit::doClick};
    tabs = new Ttabs(this);
    tabs->setParent(this);
    tabs->backcolour = dlgColour;
    tabs->colour = dlgColour;
    const auto tab = [this](const char* caption, int32_t id) {
        return tabs->add(styles(caption), id);
    };
    // Two tabs carry the caption "Symbol"; the code tells tabs apart by these pointers, not by
    // caption.
    fillT = tab("Fill", 1);
    hatchT = tab("Hatch", 2);
    fillSymbolT = tab("Symbol", 3);
    dotsT = tab("Dots", 4);
    lineT = tab("Line", 5);
    pointT = tab("Point", 6);
    lineSymbolT = tab("Symbol", 7);
    edgesT = tab("Edges", 8);
    labelT = tab("Label", 9);
    textT = tab("Text", 10);
    attributesT = tab("Attributes", 11);
    if (asStyleSet) {
        namePage = new TstyleNamePage(this, style);
        namePage->onchanged = click;
        namePage->onUnitsChanged = {this, &TmicroStyleEdit::doUnitsChanged};
        // The attributes page is made here and not in pageOf, so doClick has nothing to do when
        // its tab is chosen.
        attributesT->setPage(namePage);
        nameEdit = new TeditPlus(this);
        nameEdit->setParent(this);
        nameEdit->onChange = click;
        numEdit = new Tedit(this);
        numEdit->setParent(this);
        numEdit->numeric = 1;
        numEdit->delay = 400;
        // The text is set before onChange is connected, so this first value isn't taken for
        // typing.
        numEdit->settext("0");
        numEdit->onChange = click;
    } else {
        // Without asStyleSet, namePage, nameEdit and numEdit stay null; code that uses them has to
        // test asStyleSet or the pointer first.
        attributesT->enabled = false;
    }
    tabs->onTab = click;
    onResize = {this, &TmicroStyleEdit::doResize};
    setBounds(0, 0, gp(440), gp(560));
}

TmicroStyleEdit::~TmicroStyleEdit() {
    markDestroying();
    onResize = {};
    // The pages and sub-strips are the editor's own and go before the strips that show them:
    // the tabs forget them first.
    for (Ttabs* strip : {tabs, hatchTabs, fillSymbolTabs, lineSymbolTabs, edgeTabs})
        if (strip) {
            // The event goes first, so that a tab change during the teardown can't run doClick and
            // make a new page.
            strip->onTab = {};
            for (auto& t : strip->list)
                t->fpage = nullptr;
        }
}

// Reads a property from the current source: the single entry, else the first entry of an array,
// else the map object, whose values are read through ms. For several entries the tabs therefore
// follow the first one. Without a source the answer is 0.
int32_t TmicroStyleEdit::getvalue(int32_t code) const {
    if (mli)
        return mli->getvalue(code);
    if (microArray && microArray->getcount() > 0)
        return microArray->getItem(0)->getvalue(code);
    if (gob && ms)
        return ms->getvalue(*gob, code);
    return 0;
}

void TmicroStyleEdit::tabEnabled(Ttab* tab, bool on) {
    if (tab)
        tab->enabled = on;
}

// At most one of the three tabs is enabled: fill type 3 gives Hatch, 9 Symbol, 10 Dots, and a type
// such as 1 gives none of them.
void TmicroStyleEdit::enableFillTabs(int32_t fillType) {
    tabEnabled(hatchT, hatchFill(fillType));
    tabEnabled(fillSymbolT, fillType == 9);
    tabEnabled(dotsT, fillType == 10);
}

// Enables the tabs for an object type: 1 is a point, 2 a line, 6 a polygon and 20 a text. Any
// other type leaves the tabs as they are, apart from the attributes tab.
void TmicroStyleEdit::setObType(int32_t type) {
    const int32_t old = obType;
    obType = type;
    tabs->suppressProcessmessages = true;
    // oneEntry looks at mli, so the attributes tab is off for several entries and for a map
    // object.
    tabEnabled(attributesT, asStyleSet && oneEntry());
    Ttab* first = nullptr;
    // The line page, when it exists, enables the line symbols again as it shows the source;
    // settled at once so that the strip never sees a shown symbol tab disabled.
    const bool lineSymbols = linePage && getvalue(10012) == 1;
    switch (type) {
    case 1:
        for (Ttab* t : {fillT, hatchT, dotsT, lineT, fillSymbolT, lineSymbolT, edgesT, textT})
            tabEnabled(t, false);
        tabEnabled(pointT, true);
        tabEnabled(labelT, true);
        first = pointT;
        break;
    case 2:
        for (Ttab* t : {fillT, hatchT, dotsT, fillSymbolT, pointT, textT})
            tabEnabled(t, false);
        tabEnabled(lineSymbolT, lineSymbols);
        // Lines and polygons share this tab and its page; only the caption changes, to "Border"
        // for a polygon.
        tabs->setname(tabs->indexOf(lineT), styles("Line"));
        for (Ttab* t : {lineT, edgesT, labelT})
            tabEnabled(t, true);
        first = lineT;
        break;
    case 6:
        tabEnabled(fillT, true);
        // This reads the fill type of the new source, which is why the callers store the source
        // before they call.
        enableFillTabs(getvalue(kFillType));
        tabs->setname(tabs->indexOf(lineT), styles("Border"));
        tabEnabled(lineT, true);
        for (Ttab* t : {pointT, edgesT, textT})
            tabEnabled(t, false);
        tabEnabled(lineSymbolT, lineSymbols);
        tabEnabled(labelT, true);
        first = fillT;
        break;
    case 20:
        for (Ttab* t :
             {fillT, hatchT, fillSymbolT, dotsT, lineT, pointT, lineSymbolT, edgesT, labelT})
            tabEnabled(t, false);
        tabEnabled(textT, true);
        first = textT;
        break;
    default:
        break;
    }
    // The selection moves only when the type changes or nothing is selected. Going from one
    // polygon style to the next thus keeps, for example, the Border tab open.
    if (first && (type != old || !tabs->selected()))
        tabs->setSel(first);
    tabs->redrawtabs();
    tabs->suppressProcessmessages = false;
}

// Chooses the source in the same order as getvalue. An array of one entry needs no case of its
// own, because setMa passes that entry to setmli. With no source at all the page gets a null
// object.
void TmicroStyleEdit::bind(TstylePropertyPage& page) {
    page.ms = ms;
    if (mli)
        page.setmli(mli);
    else if (microArray && microArray->getcount() > 1)
        page.setMicroArray(microArray);
    else
        page.setgob(gob);
}

// Gives the new source to the existing pages of the current type. Pages not made yet are null and
// skipped; doClick binds them when their tab is first chosen. Pages of other types aren't touched
// and keep what they were last bound to.
void TmicroStyleEdit::rebindPages() {
    std::vector<TstylePropertyPage*> pages;
    switch (obType) {
    case 1:
        pages = {pointPage};
        break;
    case 2:
        pages = {linePage, centrePage, rightPage, leftPage, lineSymbolPage, lineSymbol2Page};
        break;
    case 6:
        pages = {polyPage,        linePage,       hatchPage,       hatch2Page, lineSymbolPage,
                 lineSymbol2Page, fillSymbolPage, fillSymbol2Page, dotPage};
        break;
    case 20:
        pages = {textPage};
        break;
    default:
        break;
    }
    if (obType != 20)
        pages.push_back(labelPage);
    for (TstylePropertyPage* p : pages)
        if (p) {
            bind(*p);
            // The tab is needed only for previewFor, which decides by tab. The sub-tab pointers
            // are set by now, since a page on a sub-tab can't exist before its strip.
            Ttab* tab = p == polyPage          ? fillT
                        : p == linePage        ? lineT
                        : p == hatchPage       ? hatch1T_
                        : p == hatch2Page      ? hatch2T_
                        : p == centrePage      ? centreT_
                        : p == rightPage       ? rightT_
                        : p == leftPage        ? leftT_
                        : p == pointPage       ? pointT
                        : p == lineSymbolPage  ? lineSym1T_
                        : p == lineSymbol2Page ? lineSym2T_
                        : p == fillSymbolPage  ? fillSym1T_
                        : p == fillSymbol2Page ? fillSym2T_
                        : p == labelPage       ? labelT
                        : p == dotPage         ? dotsT
                                               : textT;
            previewFor(*p, tab);
        }
}

void TmicroStyleEdit::setmli(TmicroLibraryItem* entry) {
    mli = entry;
    gob = nullptr;
    // An array of several entries is no longer the source; the one entry may be its only one.
    if (microArray && microArray->getcount() > 1)
        microArray = nullptr;
    // Null means that there is nothing to edit, so the pages are unbound as well. obType keeps its
    // value, and a later source of the same type finds the selected tab unchanged.
    if (!entry) {
        letGo();
        return;
    }
    setObType(entry->obtype);
    if (numEdit)
        numEdit->settext(std::to_string(entry->UserStyleNum));
    rebindPages();
    invalidate();
}

void TmicroStyleEdit::setMa(TmicroArray* entries) {
    microArray = entries;
    if (!entries || entries->getcount() == 0)
        return;
    if (namePage) {
        // The host may pass the name page's own array. Clearing it before the copy would then
        // empty the very source that is being set, so the copy is made only from another array.
        if (namePage->fma.get() != entries) {
            namePage->fma->clear();
            for (TmicroLibraryItem* e : entries->a)
                namePage->fma->add(e);
        }
        namePage->update();
        nameEdit->setText(namePage->nameedit->getText());
    }
    // One entry is edited as a single source, which also brings back the attributes tab and the
    // previews; setmli leaves an array of one in microArray.
    if (entries->getcount() == 1) {
        setmli(entries->getItem(0));
        return;
    }
    mli = nullptr;
    gob = nullptr;
    setObType(entries->getItem(0)->obtype);
    // Several entries can have different numbers, so the edit is left blank instead of showing the
    // first one's.
    if (numEdit)
        numEdit->settext({});
    rebindPages();
    invalidate();
}

void TmicroStyleEdit::setgob(Tgob* object) {
    gob = object;
    mli = nullptr;
    microArray = nullptr;
    if (!object)
        return;
    setObType(object->fobtype);
    rebindPages();
}

void TmicroStyleEdit::letGo() {
    mli = nullptr;
    microArray = nullptr;
    gob = nullptr;
    // All pages are listed, not just those of the current type, because a page of an earlier type
    // may still hold an entry. A new page member has to be added here and in rebindPages.
    for (TstylePropertyPage* p : std::initializer_list<TstylePropertyPage*>{
             polyPage, dotPage, linePage, hatchPage, hatch2Page, centrePage, rightPage, leftPage,
             pointPage, lineSymbolPage, lineSymbol2Page, fillSymbolPage, fillSymbol2Page, labelPage,
             textPage})
        if (p)
            p->setmli(nullptr);
    if (namePage) {
        namePage->fma->clear();
        namePage->update();
    }
}

// Sets the picture behind a page's preview. Dots and points get none; fill, hatch and fill symbol
// pages get it even for several entries. The label page needs a single entry of a line or polygon,
// and the remaining pages a single entry, so a map object gets none there.
void TmicroStyleEdit::previewFor(TstylePropertyPage& page, Ttab* tab) {
    TcanvasBitmap* picture = previewbm.get();
    const bool one = oneEntry();
    if (tab == dotsT || tab == pointT)
        page.bm = nullptr;
    else if (tab == fillT || tab == hatch1T_ || tab == hatch2T_ || tab == fillSym1T_ ||
             tab == fillSym2T_)
        page.bm = picture;
    else if (tab == labelT)
        page.bm = one && (obType == 2 || obType == 6) ? picture : nullptr;
    else
        page.bm = one ? picture : nullptr;
}

// Fills a second strip and puts it on the parent tab as its page. The caller has to store the new
// tab pointers before it selects one, because pageOf recognises sub-tabs by those pointers.
Ttabs* TmicroStyleEdit::makeSubTabs(Ttab* parent, std::initializer_list<const char*> names) {
    auto* sub = new Ttabs(this);
    sub->backcolour = dlgColour;
    sub->colour = dlgColour;
    int32_t id = 1;
    for (const char* n : names)
        sub->add(styles(n), id++);
    parent->setPage(sub);
    sub->onTab = {this, &TmicroStyleEdit::doClick};
    return sub;
}

TstylePropertyPage* TmicroStyleEdit::pageOf(Ttab* tab) {
    // Shared finish for a new page. The host's onchange is copied at this moment, so the host has
    // to set it before the first page is made; a later assignment doesn't reach existing pages.
    // Binding is left to doClick.
    const auto place = [this](TstylePropertyPage* p, Ttab* t) {
        p->ms = ms;
        p->onchange = onchange;
        t->setPage(p);
        return p;
    };
    // The page member is passed by reference, so that the new page is stored in it and found again
    // on the next choice. group tells the page which set of properties it edits, which lets one
    // class serve borders, hatches and edges.
    const auto line = [&](TsimpleLinePage*& p, int32_t group, Ttab* t) -> TstylePropertyPage* {
        if (!p) {
            p = new TsimpleLinePage(this, group);
            p->asStyleset = asStyleSet;
            if (group == 10000)
                p->symbolTab = lineSymbolT;
            place(p, t);
        }
        return p;
    };
    const auto symbol = [&](TsymbolPage*& p, int32_t group, Ttab* t) -> TstylePropertyPage* {
        if (!p)
            place(p = new TsymbolPage(this, group), t);
        return p;
    };
    if (tab == fillT) {
        if (!polyPage) {
            polyPage = new TpolyPage(this);
            polyPage->onFillChange = {this, &TmicroStyleEdit::doClick};
            place(polyPage, fillT);
        }
        return polyPage;
    }
    if (tab == dotsT) {
        if (!dotPage)
            place(dotPage = new TdotPage(this), dotsT);
        return dotPage;
    }
    if (tab == lineT)
        return line(linePage, 10000, lineT);
    // Sub-tab pointers are null until their strip is made. Without the test for tab, a null tab
    // would match one of them and make a page with no tab to put it on.
    if (tab && tab == hatch1T_)
        return line(hatchPage, 2000, tab);
    if (tab && tab == hatch2T_)
        return line(hatch2Page, 3000, tab);
    if (tab && tab == centreT_)
        return line(centrePage, 14000, tab);
    if (tab && tab == rightT_)
        return line(rightPage, 12000, tab);
    if (tab && tab == leftT_)
        return line(leftPage, 13000, tab);
    if (tab == pointT)
        return symbol(pointPage, 8101, tab);
    if (tab && tab == lineSym1T_)
        return symbol(lineSymbolPage, 18101, tab);
    if (tab && tab == lineSym2T_)
        return symbol(lineSymbol2Page, 19101, tab);
    if (tab && tab == fillSym1T_)
        return symbol(fillSymbolPage, 4101, tab);
    if (tab && tab == fillSym2T_)
        return symbol(fillSymbol2Page, 5101, tab);
    // Labels and texts share one page class and differ in the number it is given; the style set
    // flag is passed on for labels alone.
    if (tab == labelT || tab == textT) {
        TlabelPage*& p = tab == labelT ? labelPage : textPage;
        if (!p) {
            p = new TlabelPage(this, tab == labelT ? 1201 : 7201);
            p->asStyleSet = tab == labelT && asStyleSet;
            place(p, tab);
        }
        return p;
    }
    return nullptr;
}

// Receives the events of tabs, edits and pages and tells them apart by sender. A tab that holds a
// sub-strip only selects within it; the strip's own onTab then comes back here with the sub-tab,
// and that second pass makes and binds the page.
void TmicroStyleEdit::doClick(plat::TObject* sender) {
    if (auto* tab = dynamic_cast<Ttab*>(sender)) {
        if (tab == hatchT || tab == lineSymbolT || tab == edgesT) {
            Ttabs*& sub = tab == hatchT        ? hatchTabs
                          : tab == lineSymbolT ? lineSymbolTabs
                                               : edgeTabs;
            if (!sub) {
                if (tab == hatchT) {
                    sub = makeSubTabs(tab, {"Hatch line", "Second hatch line"});
                    hatch1T_ = sub->gettab(0);
                    hatch2T_ = sub->gettab(1);
                } else if (tab == lineSymbolT) {
                    sub = makeSubTabs(tab, {"Symbol", "Second symbol"});
                    lineSym1T_ = sub->gettab(0);
                    lineSym2T_ = sub->gettab(1);
                } else {
                    sub = makeSubTabs(tab, {"Centre-line", "Left", "Right"});
                    centreT_ = sub->gettab(0);
                    leftT_ = sub->gettab(1);
                    rightT_ = sub->gettab(2);
                }
                sub->setBounds(0, 0, tab->tabs()->width(), tab->tabs()->height());
            }
            // These strips return to their first sub-tab on each choice of the parent, whereas the
            // fill symbol strip keeps its selection and has the shown page re-entered.
            sub->setSel(sub->gettab(0));
            return;
        }
        if (tab == fillSymbolT) {
            if (!fillSymbolTabs) {
                fillSymbolTabs = makeSubTabs(tab, {"Symbol", "Second symbol"});
                fillSym1T_ = fillSymbolTabs->gettab(0);
                fillSym2T_ = fillSymbolTabs->gettab(1);
                fillSymbolTabs->setBounds(0, 0, tab->tabs()->width(), tab->tabs()->height());
                fillSymbolTabs->setSel(fillSym1T_);
            } else if (Ttab* s = fillSymbolTabs->selected()) {
                if (auto* p = dynamic_cast<TsymbolPage*>(s->page()))
                    p->reenter();
            }
            return;
        }
        if (tab == attributesT)
            return;
        TstylePropertyPage* page = pageOf(tab);
        if (!page)
            return;
        if (tab == fillT) {
            // The fill page is bound here only when it has no source, as on its first choice;
            // otherwise rebindPages has bound it already and updatevalues is enough to refresh it.
            if (!polyPage->mli && !polyPage->gob && !polyPage->microArray)
                bind(*polyPage);
            previewFor(*polyPage, tab);
            polyPage->updatevalues();
            return;
        }
        bind(*page);
        previewFor(*page, tab);
        return;
    }
    if (asStyleSet && sender == nameEdit) {
        // The name is typed in either of two edits, so the other one is kept equal. It goes to all
        // entries being edited, after which their names are no longer mixed.
        namePage->nameedit->setText(nameEdit->getText());
        for (TmicroLibraryItem* e : namePage->fma->a)
            e->name = nameEdit->getText();
        namePage->nameMixed = false;
        if (onNameChange)
            onNameChange(namePage);
        return;
    }
    if (asStyleSet && sender == numEdit) {
        int32_t v = 0;
        // Text that doesn't parse, such as a half-typed number, changes no entry and raises no
        // event.
        if (!Tos::StrToInt(numEdit->gettext(), v))
            return;
        if (v >= 0 && v < 100000)
            for (TmicroLibraryItem* e : namePage->fma->a)
                e->UserStyleNum = v;
        if (onNameChange)
            onNameChange(namePage);
        // The number book gets the set again because its numbers have just changed; the repaint
        // after it lets paint look at fDuplicates anew.
        if (microNum && ms && ms->microLibrary)
            microNum->setLib(ms->microLibrary.get());
        invalidate();
        return;
    }
    if (polyPage && sender == polyPage) {
        // A new fill type can open or close the hatch, symbol and dots tabs, so they are settled
        // again at once.
        enableFillTabs(getvalue(kFillType));
        tabs->redrawtabs();
        return;
    }
    // A change from the size box counts as a property change and raises onchange with the editor
    // as sender, while the name page itself leads to onNameChange.
    if (namePage && sender == namePage->sizeBox) {
        if (onchange)
            onchange(this);
        return;
    }
    if (namePage && sender == namePage) {
        if (onNameChange)
            onNameChange(namePage);
    }
}

// Passes the unit choice to the line pages and the point page that exist, reading it back from the
// source and not from the sender.
void TmicroStyleEdit::doUnitsChanged(plat::TObject*) {
    const bool on = getvalue(kOnGround) == 1;
    for (TsimpleLinePage* p : {linePage, hatchPage, hatch2Page, centrePage, rightPage, leftPage})
        if (p)
            p->doUnits(on);
    if (pointPage)
        pointPage->doUnits(on);
}

void TmicroStyleEdit::doResize(plat::TObject*) {
    if (asStyleSet) {
        const int32_t column = gp(90);
        // Taking gp as 1:1, a width of 440 gives 440 - 90 - 4 = 346, so the name edit ends 4 short
        // of the right edge; in a narrow editor it stops shrinking at 40.
        const int32_t w = std::max(gp(40), width() - column - gp(4));
        nameEdit->setBounds(column, gp(4), w, gp(22));
        numEdit->setBounds(column, gp(30), gp(60), gp(22));
        const int32_t top = gp(56);
        tabs->setBounds(0, top, width(), std::max(0, height() - top));
    } else {
        tabs->setBounds(0, 0, width(), height());
    }
}

void TmicroStyleEdit::paint() {
    TQVcontrol::paint();
    if (!asStyleSet)
        return;
    plat::gfx::Canvas& c = canvas();
    r_styleEdit2::captionFont(c);
    // One height, measured after the font is chosen, serves all captions, so that letters with or
    // without descenders don't shift them.
    const int32_t th = c.textHeight("Ag");
    const auto leftOf = [&](const plat::ui::TControl* k, const std::string& text) {
        c.textOut(k->left() - c.textWidth(text) - gp(6), k->top() + (k->height() - th) / 2, text);
    };
    leftOf(nameEdit, styles("style name"));
    leftOf(numEdit, styles("style number"));
    c.textOut(numEdit->left() + numEdit->width() + gp(6),
              numEdit->top() + (numEdit->height() - th) / 2, styles("(0..9999)"));
    const TmicroLibrary* set = ms ? ms->microLibrary.get() : nullptr;
    if (set && set->fDuplicates) {
        c.font().setColor(0x0000FF);
        c.font().setSize(os ? os->fontsize(8) : 8);
        const int32_t h = c.textHeight("Ag");
        const int32_t right = width() - gp(4);
        const std::string l1 = "Duplicate style";
        const std::string l2 = "numbers found";
        // The two lines are set around the top of the number edit: with a top of 30 and a text
        // height of 12 they start at 24 and 36.
        c.textOut(right - c.textWidth(l1), numEdit->top() - h / 2, l1);
        c.textOut(right - c.textWidth(l2), numEdit->top() - h / 2 + h, l2);
    }
}

} // namespace qv
