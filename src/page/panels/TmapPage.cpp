/*
 * Edits which map a map box shows, its centre and scale, its preview and its outline as a location
 * map. setP hooks the box's events, fills the fields from its map data and then runs doClick for
 * the chosen option of each pair, which settles what is enabled and redraws. User changes arrive
 * in doClick and changes made outside the page in doChangeCentre, and both work on the map data of
 * fp. Gazetteer choices go from showGazMenu through gazChosen, and for long lists pickLocation, to
 * applyPosition. hooked_ records the box whose events point here, and must be dropped when that
 * box is freed.
 */
#include "page/panels/TmapPage.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcolourButton.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/TmenuItem3.h"
#include "controls/TpopUpMenu3.h"
#include "controls/TstrEdit.h"
#include "controls/r_edit.h"
#include "foundation/Tview.h"
#include "navigation/Tgaz.h"
#include "navigation/TgazDlg.h"
#include "navigation/TnavMan.h"
#include "page/Tfurniture.h"
#include "page/Tmapdata.h"
#include "page/Tpageitem.h"
#include "page/TtokenMan.h"
#include "page/panels/TarrowPage.h"
#include "page/panels/TtemplatePanel.h"
#include "page/panels/TtemplateView.h"
#include "page/panels/r_mapPages_p.h"
#include "page/panels/r_printPanels_p.h"
#include "platform/sys/TStringList.h"
#include "project/TmapCore.h"
#include "project/Tproject.h"

#include <algorithm>
#include <bitset>
#include <cmath>

namespace qv {

using map_pages::readNumber;
using map_pages::upTo;
using print_panels::gp;

namespace {

// TColor holds blue in its high byte, so this is pure blue and not red.
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kGrey = 0x808080;
// Used both as the one type in the open button's set and as its type number, so the two cannot
// drift apart.
constexpr int32_t kProjectType = 17;

// A scale a box can be drawn at: finite and above 0.
bool usableScale(double s) {
    return std::isfinite(s) && s > 0;
}

std::bitset<256> projectTypes() {
    std::bitset<256> b;
    b.set(kProjectType);
    return b;
}

} // namespace

// The three helpers send each control's event to doClick, which tells the controls apart by
// sender. They set the starting caption, text or tick before attaching the handler, so that setup
// is not taken for a user's change.
TmapPage::TmapPage(plat::ui::TComponent* aowner) : TboxPage(aowner) {
    setBounds(0, 0, gp(290), gp(420));
    auto check = [this](const std::string& caption, bool checked) {
        auto* c = new TcheckBox(this);
        c->setParent(this);
        c->setCaption(caption);
        c->setchecked(checked);
        c->onClick = {this, &TmapPage::doClick};
        return c;
    };
    auto edit = [this](const std::string& text, int32_t delay) {
        auto* e = new Tedit(this);
        e->setParent(this);
        e->delay = delay;
        e->settext(text);
        e->onChange = {this, &TmapPage::doClick};
        return e;
    };
    auto button = [this](const std::string& caption) {
        auto* b = new TQVbutton(this);
        b->setParent(this);
        b->setCaption(caption);
        b->onClick = {this, &TmapPage::doClick};
        return b;
    };
    projectBox = check(word("print", "Show current main map"), true);
    fileBox = check(word("print", "Show project from a file"), false);
    openBut = new TopenFileButton(this, projectTypes(), kProjectType, "project");
    openBut->setParent(this);
    openBut->setCaption(word("general", "Choose project"));
    openBut->onResult = {this, &TmapPage::doClick};
    // Matches the starting choice above: a file can be picked only while the file option is
    // ticked.
    openBut->setEnabled(false);
    defaultBox = check(word("print", "Use current main map centre"), true);
    specifyBox = check(word("print", "Specify centre"), false);
    xedit = edit("0", 1000);
    yedit = edit("0", 1000);
    xedit->setEnabled(false);
    yedit->setEnabled(false);
    scaleBox = check(word("print", "Use current main map scale"), false);
    scaleSpecifyBox = check(word("print", "Specify scale"), false);
    scaleEdit = edit("50000", 1000);
    scaleEdit->setEnabled(false);
    gazBut = button(word("navigate", "Go to gazetteer location"));
    gazBut->setEnabled(false);
    saveGazBut = button(word("navigate", "Save location to gazetteer"));
    saveGazBut->setEnabled(false);
    previewBox = check(word("print", "Preview map"), false);
    previewBut = button(word("print", "Refresh preview"));
    previewBut->setEnabled(false);
    locBox = check(word("print", "As location map"), false);
    colourBut = new TcolourButton(this);
    colourBut->setParent(this);
    colourBut->setCaption(word("print", "Colour"));
    colourBut->onSelect = {this, &TmapPage::doClick};
    widEdit = edit("0.5", 1000);
    // Attached last because doResize places the controls, and the setBounds at the top runs before
    // they exist.
    onResize = {this, &TmapPage::doResize};
}

// The bound box is not touched here: the page goes with the side panel and the design view,
// the only raisers of the box's events, and the box itself may already be gone.
TmapPage::~TmapPage() = default;

// ---- binding

void TmapPage::unhook() {
    // The events of the box bound before would otherwise keep reaching this page.
    if (!hooked_)
        return;
    // Two of the events sit in the map data and one on the box, so a box that has lost its map
    // data still gets its own event cleared.
    if (Tmapdata* md = hooked_->mapData.get()) {
        md->onSpecifyCentre = {};
        md->onChangeCentre = {};
    }
    hooked_->onChangeBox = {};
    hooked_ = nullptr;
}

// Only compares addresses and forgets the box. Calling unhook here would write to freed memory.
// hooked_ is dropped before the base class runs, so nothing that follows can reach the box through
// it.
void TmapPage::release(const std::vector<Tpageitem*>& freed) {
    if (hooked_ && std::find(freed.begin(), freed.end(), hooked_) != freed.end())
        hooked_ = nullptr;
    TboxPage::release(freed);
}

// True only for a bound box without a file name whose furniture has a main map view. Callers use
// fp->furniture->projectView straight after a true result without testing it again, so each of
// these conditions must stay.
bool TmapPage::followsMainMap() const {
    Tfurniture* f = fp ? fp->furniture : nullptr;
    return fp && fp->filename.empty() && f && f->projectView;
}

// Binding the same box again keeps its hooks and simply refreshes the page. Without map data the
// page hooks nothing, and the fields keep their text.
void TmapPage::setP(Tpageitem* item) {
    if (item != hooked_)
        unhook();
    fp = item;
    Tmapdata* md = fp ? fp->mapData.get() : nullptr;
    if (!md) {
        invalidate();
        return;
    }
    md->onSpecifyCentre = {this, &TmapPage::doSpecifyCentre};
    md->onChangeCentre = {this, &TmapPage::doChangeCentre};
    fp->onChangeBox = {this, &TmapPage::doChangeBox};
    hooked_ = fp;
    Tfurniture* f = fp->furniture;
    // A box with useCurrent off shows its own stored values. Otherwise centre and scale are
    // settled separately: the specified value if there is one, else the original value when the
    // box does not follow the main map, else the main map's value, which is also copied into the
    // map data.
    if (!md->useCurrent) {
        xedit->settext(upTo(2, md->centrex));
        yedit->settext(upTo(2, md->centrey));
        scaleEdit->settext(upTo(2, md->scale));
    } else {
        if (md->specifyCentre) {
            xedit->settext(upTo(2, md->centrex));
            yedit->settext(upTo(2, md->centrey));
        } else if (!followsMainMap()) {
            xedit->settext(upTo(2, md->originalX));
            yedit->settext(upTo(2, md->originalY));
        } else {
            md->centrex = f->projectView->centrex;
            md->centrey = f->projectView->centrey;
            xedit->settext(upTo(2, md->centrex));
            yedit->settext(upTo(2, md->centrey));
        }
        if (md->specifyScale) {
            scaleEdit->settext(upTo(2, md->scale));
        } else if (!followsMainMap()) {
            scaleEdit->settext(upTo(2, md->originalScale));
        } else {
            md->scale = f->projectView->scale();
            scaleEdit->settext(upTo(2, md->scale));
        }
    }
    previewBox->setchecked(md->showPreview);
    locBox->setchecked(md->asLocation);
    colourBut->setcoli(md->locColour);
    widEdit->settext(upTo(2, md->locWidth));
    colourBut->setEnabled(md->asLocation);
    widEdit->setEnabled(md->asLocation);
    // The file option is set by hand here. Passing fileBox to doClick, as is done for projectBox
    // below, would clear the file name just bound.
    if (!fp->filename.empty()) {
        fileBox->setchecked(true);
        projectBox->setchecked(false);
        openBut->setEnabled(true);
        enablePreviewBox();
    } else {
        projectBox->setchecked(true);
        doClick(projectBox);
    }
    if (md->specifyCentre) {
        specifyBox->setchecked(true);
        doClick(specifyBox);
    } else {
        defaultBox->setchecked(true);
        doClick(defaultBox);
    }
    // Has to follow the centre step: the specifyBox branch of doClick enables scaleEdit, and the
    // scaleBox branch must be able to disable it again. The preview button is likewise left in the
    // state this last call gives it.
    if (md->specifyScale) {
        scaleSpecifyBox->setchecked(true);
        doClick(scaleSpecifyBox);
    } else {
        scaleBox->setchecked(true);
        doClick(scaleBox);
    }
    invalidate();
}

// Passing the page itself as sender rewrites both centre fields and leaves the option boxes alone,
// which a null sender would tick.
void TmapPage::reenter() {
    doChangeCentre(this);
    gazBut->setEnabled(hasGazetteers());
}

// True as soon as the project's list has an entry or one system list has a line. Empty system
// lists do not count.
bool TmapPage::hasGazetteers() const {
    if (const plat::TStringList* own = projectGaz(); own && own->count() > 0)
        return true;
    for (int32_t i = 0; sysGaz && i < sysGaz->count(); ++i)
        if (!sysGaz->getgaz(i).empty())
            return true;
    return false;
}

// Prefers the project reached through tp and falls back to the global one; null when neither
// exists. The list belongs to the project, so the pointer must not be kept beyond it.
plat::TStringList* TmapPage::projectGaz() const {
    if (tp && tp->fproject)
        return &tp->fproject->gaz;
    return project ? &project->gaz : nullptr;
}

// ---- drawing the box

void TmapPage::redrawBox() {
    if (!fp || !fp->mapData)
        return;
    // Done even when there is no design view to draw on.
    fp->mapData->lastmp = 0;
    Tfurniture* f = fp->furniture;
    if (tv && f) {
        f->DrawMapItem(*tv->view, *fp);
        tv->invalidate();
    }
}

// Redraws the boxes marked as location maps. They are collected first and drawn afterwards, which
// keeps drawing out of the walk over the tree, and the view is invalidated once for them all.
void TmapPage::redrawLocations() {
    Tfurniture* f = fp ? fp->furniture : nullptr;
    if (!f || !f->root || !tv)
        return;
    std::vector<Tpageitem*> locations;
    f->root->walk([&](Tpageitem& it) {
        if (it.ftype == piMap && it.mapData && it.mapData->asLocation)
            locations.push_back(&it);
        return true;
    });
    for (Tpageitem* it : locations)
        f->DrawMapItem(*tv->view, *it);
    if (!locations.empty())
        tv->invalidate();
}

// The button needs the preview box both visible and ticked. Handlers that call doChangeCentre must
// call this afterwards, since that method disables the button.
void TmapPage::previewRule() {
    previewBut->setEnabled(previewBox->visible() && previewBox->checked());
}

// On a template page a preview can be chosen only for a box with its own project file.
void TmapPage::enablePreviewBox() {
    previewBox->setEnabled(!astemplate || (fp && !fp->filename.empty()));
}

// Brings the typed fields into the map data, then redraws. Each field is taken by itself, so an
// unreadable y still lets a new x through.
void TmapPage::refresh() {
    Tmapdata* md = fp ? fp->mapData.get() : nullptr;
    if (!md)
        return;
    md->lastmp = 0;
    if (md->specifyCentre) {
        // A text that does not read leaves the value; a scale must be one the box can draw at.
        double v = 0;
        if (readNumber(xedit->gettext(), v))
            md->centrex = v;
        if (readNumber(yedit->gettext(), v))
            md->centrey = v;
        if (readNumber(scaleEdit->gettext(), v) && usableScale(v))
            md->scale = v;
    }
    Tfurniture* f = fp->furniture;
    if (f && tv) {
        // The main map's own box has the design view redraw its furniture when tp is set; other
        // boxes are drawn through the furniture directly.
        const bool mainBox = f->mainMap() && f->mainMap()->p == fp;
        if (tp && mainBox)
            tv->drawFurniture(true);
        else
            f->Draw(*tv->view, false);
    }
    redrawLocations();
    if (tv)
        tv->invalidate();
    // The picture is now up to date, so the button waits for a later change to enable it again.
    previewBut->setEnabled(false);
}

// ---- the events of the box

void TmapPage::doSpecifyCentre(plat::TObject*) {
    // Changes the flag and the two boxes directly instead of going through doClick, so the box's
    // own event does not set off another redraw.
    previewBut->setEnabled(false);
    specifyBox->setchecked(true);
    defaultBox->setchecked(false);
    if (fp && fp->mapData)
        fp->mapData->specifyCentre = true;
}

void TmapPage::doChangeBox(plat::TObject*) {}

// Needs a bound box with map data, as neither is tested here. The navigation manager may be
// shared, so its project list is swapped for this page's during the lookup and put back
// afterwards. Without a global manager a temporary one serves.
std::string TmapPage::lookUpName() const {
    const Tmapdata& md = *fp->mapData;
    TnavMan local;
    TnavMan* nm = navman ? navman : &local;
    plat::TStringList* kept = nm->projectGaz;
    nm->projectGaz = projectGaz();
    const std::string found = nm->NamedLocation(md.centrex, md.centrey, md.scale);
    nm->projectGaz = kept;
    return found;
}

// The sender decides what is rewritten: null means the box was changed in the design view, an edit
// means the user is typing in it, and anything else refreshes both centre fields.
void TmapPage::doChangeCentre(plat::TObject* sender) {
    Tmapdata* md = fp ? fp->mapData.get() : nullptr;
    if (!md)
        return;
    if (sender == nullptr) {
        // The design view's scale menu: both centre and scale are now the box's own.
        specifyBox->setchecked(true);
        scaleSpecifyBox->setchecked(true);
        defaultBox->setchecked(false);
        scaleBox->setchecked(false);
        md->specifyCentre = true;
        md->specifyScale = true;
    }
    // The field being typed in is skipped, so its text is not replaced by the formatted number
    // under the user's hands.
    if (sender != xedit)
        xedit->settext(upTo(2, md->centrex));
    if (sender != yedit)
        yedit->settext(upTo(2, md->centrey));
    if (sender == nullptr)
        scaleEdit->settext(upTo(0, md->scale));
    xedit->setEnabled(specifyBox->checked());
    yedit->setEnabled(specifyBox->checked());
    scaleEdit->setEnabled(scaleSpecifyBox->checked());
    // An arrow in use is tied to the centre. The arrow page updates its head only if it shows this
    // same box, but its change event is raised either way.
    if (fp->arrowUsed) {
        fp->arrowx = md->centrex;
        fp->arrowy = md->centrey;
        if (auto* ap = tp ? dynamic_cast<TarrowPage*>(tp->arrowPage) : nullptr) {
            if (ap->fp == fp)
                ap->showHead();
            ap->onChange.raise(ap);
        }
    }
    previewBut->setEnabled(false);
    const std::string found = lookUpName();
    // Compared before locationGiven overwrites gazName. The text boxes are updated only when the
    // name really changed.
    const bool renamed = found != gazName;
    locationGiven(found);
    // Saving is offered only where no gazetteer name was found for this position.
    saveGazBut->setEnabled(found.empty());
    if (renamed && tv)
        tv->updateTextBoxes();
    colourBut->setEnabled(locBox->checked());
    widEdit->setEnabled(locBox->checked());
    invalidate();
}

// ---- the controls

void TmapPage::doClick(plat::TObject* sender) {
    // A delayed change that arrives after its box was let go of has nothing to change.
    Tmapdata* md = fp ? fp->mapData.get() : nullptr;
    if (!md)
        return;
    Tfurniture* f = fp->furniture;
    double v = 0;
    // In each pair of options the branch sets both boxes itself, so clicking the one already
    // ticked cannot leave the pair with neither chosen.
    if (sender == projectBox) {
        projectBox->setchecked(true);
        fileBox->setchecked(false);
        openBut->setEnabled(false);
        fp->filename.clear();
        if (md->mapCore)
            md->mapCore->setname("");
        enablePreviewBox();
        // With no main map there is nothing to preview, so this redraw runs with the preview off.
        // The line after it restores the setting from the check box.
        if (!f || !f->projectView)
            md->showPreview = false;
        redrawBox();
        md->showPreview = previewBox->checked();
        if (tv)
            tv->invalidate();
        invalidate();
    } else if (sender == fileBox) {
        fileBox->setchecked(true);
        projectBox->setchecked(false);
        // Until a file is picked the box has no name, so choosing this option drops the previous
        // file.
        fp->filename.clear();
        if (md->mapCore)
            md->mapCore->setname("");
        redrawBox();
        openBut->setEnabled(true);
        if (tv)
            tv->invalidate();
        invalidate();
    } else if (sender == openBut) {
        if (openBut->fname.empty())
            return;
        double x = 0, y = 0, s = 0;
        // The file is read before anything is stored, so one that cannot be read leaves the box
        // exactly as it was.
        if (!Tmapdata::getProjectCentre(openBut->fname, x, y, s)) {
            message(word("general", "Cannot read") + " " + openBut->fname);
            return;
        }
        fp->filename = openBut->fname;
        if (md->mapCore)
            md->mapCore->setname(fp->filename);
        md->centrex = x;
        md->centrey = y;
        // A file without a usable scale keeps the box's present one, which then also becomes the
        // original scale.
        if (usableScale(s))
            md->scale = s;
        // These are the values the default centre and scale options return to while the box shows
        // a file.
        md->originalX = md->centrex;
        md->originalY = md->centrey;
        md->originalScale = md->scale;
        xedit->settext(upTo(2, md->centrex));
        yedit->settext(upTo(2, md->centrey));
        scaleEdit->settext(upTo(2, md->scale));
        defaultBox->setchecked(false);
        specifyBox->setchecked(true);
        xedit->setEnabled(true);
        yedit->setEnabled(true);
        scaleEdit->setEnabled(true);
        enablePreviewBox();
        md->specifyCentre = true;
        invalidate();
        if (previewBox->checked())
            refresh();
    } else if (sender == defaultBox) {
        defaultBox->setchecked(true);
        md->specifyCentre = false;
        specifyBox->setchecked(false);
        xedit->setEnabled(false);
        yedit->setEnabled(false);
        if (!followsMainMap()) {
            xedit->settext(upTo(2, md->originalX));
            yedit->settext(upTo(2, md->originalY));
        } else {
            // The centre held by tp is preferred to the view's own. It is also written back to the
            // main view, so the view and the box agree.
            const double x = tp ? tp->mapViewX : f->projectView->centrex;
            const double y = tp ? tp->mapViewY : f->projectView->centrey;
            f->projectView->centrex = x;
            f->projectView->centrey = y;
            md->centrex = x;
            md->centrey = y;
            xedit->settext(upTo(2, x));
            yedit->settext(upTo(2, y));
        }
        invalidate();
        redrawBox();
        previewBut->setEnabled(true);
    } else if (sender == specifyBox) {
        specifyBox->setchecked(true);
        md->specifyCentre = true;
        defaultBox->setchecked(false);
        xedit->setEnabled(true);
        yedit->setEnabled(true);
        scaleEdit->setEnabled(true);
        previewRule();
        invalidate();
    } else if (sender == scaleBox) {
        scaleBox->setchecked(true);
        md->specifyScale = false;
        scaleSpecifyBox->setchecked(false);
        scaleEdit->setEnabled(false);
        if (!followsMainMap()) {
            scaleEdit->settext(upTo(2, md->originalScale));
        } else {
            // Tries the scale held by tp, then the main view's. If neither is usable, the box
            // keeps its scale and the field shows that.
            const double s =
                tp && usableScale(tp->mapScale) ? tp->mapScale : f->projectView->scale();
            if (usableScale(s))
                md->scale = s;
            scaleEdit->settext(upTo(2, md->scale));
        }
        invalidate();
        redrawBox();
        redrawLocations();
        previewBut->setEnabled(false);
    } else if (sender == scaleSpecifyBox) {
        scaleSpecifyBox->setchecked(true);
        md->specifyScale = true;
        scaleBox->setchecked(false);
        scaleEdit->setEnabled(true);
        previewRule();
        invalidate();
    } else if (sender == previewBox) {
        md->showPreview = previewBox->checked();
        previewBut->setEnabled(true);
        refresh();
    } else if (sender == previewBut) {
        refresh();
    } else if (sender == locBox) {
        md->asLocation = locBox->checked();
        colourBut->setEnabled(md->asLocation);
        widEdit->setEnabled(md->asLocation);
        colourBut->setcoli(md->locColour);
        if (previewBox->checked())
            refresh();
    } else if (sender == xedit || sender == yedit) {
        if (!readNumber(static_cast<Tedit*>(sender)->gettext(), v))
            return;
        (sender == xedit ? md->centrex : md->centrey) = v;
        doChangeCentre(sender);
        // Comes after doChangeCentre, which has just disabled the button.
        previewRule();
    } else if (sender == scaleEdit) {
        if (!readNumber(scaleEdit->gettext(), v) || !usableScale(v))
            return;
        md->scale = v;
        doChangeCentre(sender);
        previewRule();
        // With the preview off the location boxes are redrawn now; with it on they wait for the
        // refresh button.
        if (!previewBut->enabled())
            redrawLocations();
    } else if (sender == gazBut) {
        showGazMenu();
    } else if (sender == saveGazBut) {
        saveLocation();
    } else if (sender == colourBut) {
        md->locColour = colourBut->getcolI();
        if (tv && f) {
            f->DrawMapItem(*tv->view, *fp);
            tv->invalidate();
        }
    } else if (sender == widEdit) {
        // An unreadable width, or one of 0 or less, leaves the stored width and the drawing alone.
        if (!readNumber(widEdit->gettext(), v) || v <= 0)
            return;
        md->locWidth = v;
        if (tv && f) {
            f->DrawMapItem(*tv->view, *fp);
            tv->invalidate();
        }
    }
}

// ---- gazetteer locations

void TmapPage::buildGazMenu(TmenuItem3& root) {
    // Entries are numbered from idEntry by their place in the list and whole lists from
    // idProjectGaz, and gazChosen relies on those ranges to tell them apart. A line that does not
    // parse is skipped but still uses up its number.
    root.clear();
    auto addEntries = [](TmenuItem3& under, const std::vector<std::string>& lines, bool more) {
        const int32_t n = std::min<int32_t>(static_cast<int32_t>(lines.size()), menuEntries);
        for (int32_t i = 0; i < n; ++i) {
            r_gaz::TgazLine p;
            const std::string& line = lines[static_cast<std::size_t>(i)];
            if (!r_gaz::parseLine(line, p))
                continue;
            TmenuItem3* mi = under.add(p.name, idEntry + i);
            // Keeps what follows the first "=": "Camp=400000,300000,25000" leaves
            // "400000,300000,25000". gazChosen puts the "=" back in front to parse it.
            mi->hint = line.substr(line.find('=') + 1);
        }
        // Only the project's list asks for this item. It opens the full list in pickLocation when
        // the menu could not hold every line.
        if (more && static_cast<int32_t>(lines.size()) > menuEntries) {
            under.add("-", 0);
            under.add(word("navigate", "more locations") + "...", idMore);
        }
    };
    // Project entries go straight into the menu unless there are system lists too, in which case
    // they get a submenu of their own.
    const bool withSystem = sysGaz && sysGaz->count() > 0;
    if (const plat::TStringList* own = projectGaz(); own && own->count() > 0) {
        std::vector<std::string> lines;
        for (int32_t i = 0; i < own->count(); ++i)
            lines.push_back(own->strings(i));
        TmenuItem3* under = &root;
        if (withSystem)
            under = root.add(word("navigate", "project gazetteer"), idProjectGaz);
        addEntries(*under, lines, true);
    }
    for (int32_t g = 0; withSystem && g < sysGaz->count(); ++g) {
        TmenuItem3* mi = root.add(sysGaz->getname(g), idProjectGaz + g);
        const std::vector<std::string>& lines = sysGaz->getgaz(g);
        // A list of 20 lines or more is left without children, and gazChosen takes that as the
        // sign to open the picking dialog. One of 19 gets a submenu.
        if (static_cast<int32_t>(lines.size()) < 20)
            addEntries(*mi, lines, false);
    }
}

// The chosen item belongs to the menu on this stack frame, so it has to be dealt with before the
// method returns.
void TmapPage::showGazMenu() {
    TpopUpMenu3 menu(nullptr);
    TmenuItem3& root = *menu.root;
    buildGazMenu(root);
    TmenuItem3* chosen = nullptr;
    if (onPopUp) {
        chosen = onPopUp(root);
    } else {
        const plat::TPoint at = gazBut->clientToScreen({gazBut->width(), 0});
        if (menu.PopUp(at.x, at.y))
            chosen = menu.fsel;
    }
    if (chosen)
        gazChosen(*chosen);
}

// Fills the fields only. The map data takes the position when applyPosition reads them back.
void TmapPage::showPosition(double x, double y, double scale) {
    xedit->settext(upTo(2, x));
    yedit->settext(upTo(2, y));
    scaleEdit->settext(upTo(2, scale));
}

// Keeps the name shown on the page and the one held by the token manager the same.
void TmapPage::locationGiven(const std::string& location) {
    gazName = location;
    if (tokenman)
        tokenman->namedLocation = location;
}

void TmapPage::gazChosen(const TmenuItem3& item) {
    if (!fp || !fp->mapData)
        return;
    // Numbers from idMore to 299 stand for lists and the "more" item; those outside are single
    // entries.
    if (item.id < idMore || item.id > 299) {
        // An entry: its hint holds x, y and scale.
        r_gaz::TgazLine p;
        if (!r_gaz::parseLine("=" + item.hint, p) || !usableScale(p.scale))
            return;
        showPosition(p.x, p.y, p.scale);
        locationGiven(item.caption);
        // Comes after locationGiven, so the token manager already holds the new name when the
        // furniture is drawn.
        if (tv)
            tv->drawFurniture(true);
        if (previewBox->checked())
            applyPosition();
        invalidate();
        saveGazBut->setEnabled(false);
        return;
    }
    // A list that has a submenu needs no dialog, as its entries can be chosen there.
    if (item.id == idMore || item.items.empty())
        pickLocation(item.id);
}

// Collects the lines for the number given, then lets the user pick one. An unknown list gives no
// lines, and a cancelled choice leaves the line empty, which ends the method with nothing changed.
void TmapPage::pickLocation(int32_t listId) {
    std::vector<std::string> lines;
    if (listId == idMore) {
        if (const plat::TStringList* own = projectGaz())
            for (int32_t i = 0; i < own->count(); ++i)
                lines.push_back(own->strings(i));
    } else if (sysGaz && listId - idProjectGaz < sysGaz->count()) {
        lines = sysGaz->getgaz(listId - idProjectGaz);
    }
    std::string line;
    if (onPickLocation) {
        line = onPickLocation(lines);
    } else {
        const plat::TPoint at = gazBut->clientToScreen({gazBut->width(), 0});
        TgazDlg dlg(at.x, at.y, nullptr, 6);
        dlg.setAbove(true);
        dlg.setList(lines);
        // The result is an index into the lines passed in, checked at both ends before use.
        if (dlg.showModal() == plat::ui::mrOk && dlg.resultid >= 0 &&
            dlg.resultid < static_cast<int32_t>(lines.size()))
            line = lines[static_cast<std::size_t>(dlg.resultid)];
    }
    r_gaz::TgazLine p;
    if (line.empty() || !r_gaz::parseLine(line, p) || !usableScale(p.scale))
        return;
    showPosition(p.x, p.y, p.scale);
    locationGiven(p.name);
    if (previewBox->checked())
        applyPosition();
    invalidate();
    saveGazBut->setEnabled(false);
}

// Takes all three fields or none, unlike refresh, so a position is never half applied. The caller
// must have made sure of a bound box with map data.
void TmapPage::applyPosition() {
    Tmapdata& md = *fp->mapData;
    double x = 0, y = 0, s = 0;
    if (!readNumber(xedit->gettext(), x) || !readNumber(yedit->gettext(), y) ||
        !readNumber(scaleEdit->gettext(), s) || !usableScale(s))
        return;
    md.centrex = x;
    md.centrey = y;
    md.scale = s;
    Tfurniture* f = fp->furniture;
    // While the box uses the main map's centre, moving the box alone would part the two, so the
    // main view is given the same position and marked as changed.
    if (defaultBox->checked() && f && f->projectView) {
        // The main map follows the box.
        f->projectView->centrex = x;
        f->projectView->centrey = y;
        f->projectView->setscale(s);
        f->projectView->changed = true;
    }
    refresh();
    redrawLocations();
}

// Adds the box's present centre and scale to the project's list under a name the user gives.
// Without a project list, or with the name cancelled or empty, nothing is added.
void TmapPage::saveLocation() {
    if (!fp || !fp->mapData)
        return;
    plat::TStringList* own = projectGaz();
    if (!own)
        return;
    std::string given;
    const bool ok = onAskName ? onAskName(given) : TstrEdit().execute(given, *saveGazBut);
    if (!ok || given.empty())
        return;
    // A name that would not read back as the same entry.
    if (given.find_first_of("=,\r\n") != std::string::npos) {
        message(word("navigate", "A location's name cannot hold \"=\", \",\" or a line break."));
        return;
    }
    const Tmapdata& md = *fp->mapData;
    gazName = given;
    // Written as name=x,y,scale, the order in which entries are read back. Commas divide the
    // numbers, so none may contain one.
    own->add(given + "=" + Tos::DoubleToStrUK(6, md.centrex) + "," +
             Tos::DoubleToStrUK(6, md.centrey) + "," + Tos::DoubleToStrUK(6, md.scale));
    own->sort();
    invalidate();
    if (onDone)
        onDone();
    else
        r_edit::done();
}

void TmapPage::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

// ---- layout and drawing

void TmapPage::doResize(plat::TObject*) {
    // Works down the page with y as the top of each group. Controls on the right share one edge,
    // gp(32) in from the side.
    const int32_t w = width();
    const int32_t left = gp(30);
    auto checkAt = [&](TcheckBox* c, int32_t y) { c->setBounds(left, y, c->getNwidth(), gp(18)); };
    int32_t y = gp(8);
    checkAt(projectBox, y);
    checkAt(fileBox, y + gp(20));
    openBut->setBounds(left + gp(18), y + gp(42));
    // Leaves room under the open button for the file name that paint writes there.
    y += gp(42 + 44);
    checkAt(defaultBox, y);
    checkAt(specifyBox, y + gp(20));
    // Uses the preview button's width so that the edits line up with it, but at least gp(90).
    const int32_t editW = std::max(previewBut->width(), gp(90));
    const int32_t editL = w - gp(32) - editW;
    xedit->setBounds(editL, y + gp(44), editW, gp(20));
    yedit->setBounds(editL, y + gp(68), editW, gp(20));
    y += gp(100);
    checkAt(scaleBox, y);
    checkAt(scaleSpecifyBox, y + gp(20));
    scaleEdit->setBounds(editL, y + gp(20), editW, gp(20));
    y += gp(52);
    gazBut->setBoundsR(w - gp(32), y);
    saveGazBut->setBoundsR(w - gp(32), y + gp(24));
    // The extra space takes the gazetteer name painted under the save button.
    y += gp(48 + 40);
    checkAt(previewBox, y);
    previewBut->setBoundsR(w - gp(32), y);
    y += gp(24);
    checkAt(locBox, y);
    y += gp(24);
    widEdit->setBounds(gp(110), y, gp(50), gp(20));
    colourBut->setBoundsR(w - gp(32), y);
}

void TmapPage::paint() {
    TboxPage::paint();
    plat::gfx::Canvas& c = canvas();
    map_pages::captionFont(c);
    const int32_t w = width();
    // Numbers and captions are placed from the controls' current positions, so the layout is
    // decided in doResize alone.
    c.textOut(gp(8), projectBox->top(), "1. ");
    c.textOut(gp(8), fileBox->top(), "2. ");
    c.textOut(gp(8), defaultBox->top(), "1. ");
    c.textOut(gp(8), specifyBox->top(), "2. ");
    c.textOut(gp(8), scaleBox->top(), "1. ");
    c.textOut(gp(8), scaleSpecifyBox->top(), "2. ");
    if (fontman) {
        fontman->CaptionL(c, xedit, word("general", "centre x"));
        fontman->CaptionL(c, yedit, word("general", "centre y"));
        fontman->CaptionL(c, scaleEdit, word("general", "scale"));
        fontman->CaptionL(c, widEdit, word("print", "Box's line width"));
        fontman->CaptionR(c, widEdit, "mm");
    }
    c.pen().setColor(kGrey);
    c.pen().setStyle(plat::gfx::TPenStyle::psDot);
    // Dotted lines divide the source, centre, scale and remaining groups.
    for (const int32_t y : {defaultBox->top() - gp(4), yedit->top() + yedit->height() + gp(4),
                            scaleEdit->top() + scaleEdit->height() + gp(4)}) {
        c.moveTo(0, y);
        c.lineTo(w, y);
    }
    // Put back so that later drawing on this canvas is not dotted.
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    if (fp && !fp->filename.empty()) {
        // The name is greyed whenever the open button is disabled.
        c.font().setColor(openBut->enabled() ? kBlue : kGrey);
        const std::string shown = Tos::shortenedFilename(c, w - gp(8), fp->filename);
        c.textOut(openBut->left(), openBut->top() + openBut->height() + gp(2), shown);
    }
    if (!gazName.empty()) {
        c.font().setColor(kBlue);
        // Ends at the same right edge as the buttons, whatever the name's length.
        c.textOut(w - gp(32) - c.textWidth(gazName),
                  saveGazBut->top() + saveGazBut->height() + gp(2), gazName);
    }
}

} // namespace qv
