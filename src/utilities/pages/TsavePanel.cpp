/*
 * Lets the user choose what an import keeps and how it is read, then hands the work to callbacks.
 * setfeat fills a list of features, setcols builds column lists for a CSV importer, and setLL adds
 * the projection choice. The child controls report to doClick, which tells them apart by sender
 * and updates fsel, csv or the stored projection preference. An enabled updateBut marks the
 * preview as stale; pressing it raises onUpdate, and saving while it is stale does that first.
 * doResize places the controls and rereads the preference, so a projection choice has to be stored
 * before the next layout.
 */
#include "utilities/pages/TsavePanel.h"

#include "utilities/pages/pages_p.h"

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/TsidePage.h"
#include "controls/r_edit.h"
#include "coords/TlatLong2.h"
#include "coords/panels/TepsgPanel.h"
#include "coords/panels/r_LL.h"
#include "coords/r_coords.h"
#include "foundation/TQVini.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "objects/r_Dra.h"
#include "objects/r_csv.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>

namespace qv::r_utility {

namespace {

using pages::gp;
using pages::uword;

// 16711680 is 255 times 65536: blue fills the third byte, as TColor keeps red in the lowest.
constexpr TColor kBlue = 16711680;

// The setting is read afresh at each call, so a key entered later takes effect at the next
// setcols.
bool w3wKeySet() {
    return !r_base::settings().readString("settings", "w3w key", "").empty();
}

} // namespace

TsavePanel::TsavePanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = dlgColour;
    (void)r_LL::LL2();
    std::bitset<256> drawing;
    drawing.set(1);
    saveBut = new TsaveFileButton(this, drawing, 1, "save");
    saveBut->setParent(this);
    saveBut->setCaption(uword("Save result as"));
    saveBut->onResult = {this, &TsavePanel::doClick};
    listBox = new TlistBox(this);
    listBox->setParent(this);
    listBox->setMultiSelect(true);
    listBox->setcheckList(true);
    listBox->setVisible(false);
    listBox->onClick = {this, &TsavePanel::doClick};
    auto button = [this](const std::string& caption) {
        auto* b = new TQVbutton(this);
        b->setParent(this);
        b->setCaption(uword(caption));
        b->onClick = {this, &TsavePanel::doClick};
        b->setVisible(false);
        return b;
    };
    updateBut = button("Update preview");
    allBut = button("Select all");
    NoneBut = button("De-select all");
    projBox = new TcomboBox(this);
    projBox->setParent(this);
    // The second argument is the id that getselId returns and projType keeps; kEpsgEntry marks the
    // entry that needs the separate code of epsgBox.
    projBox->add(word("general", "GB National Grid"), 0);
    projBox->add(word("general", "Irish Grid"), 66);
    projBox->add(word("general", "Irish Grid (Transverse Mercator)"), 67);
    projBox->add(word("projection", "Netherlands RD New"), 70);
    projBox->add(word("projection", "France RGF93 / Lambert-93"), 500);
    projBox->add(word("projection", "WGS84 Psuedo-Mercator"), 69);
    projBox->add(word("general", "EPSG"), kEpsgEntry);
    projBox->add(word("general", "raw latitude and longitude"), 101);
    projBox->add(word("general", "undefined XY"), 99);
    projBox->onChange = {this, &TsavePanel::doClick};
    projBox->setVisible(false);
    epsgBox = new TepsgPanel(this, r_LL::LL2().getEpsg());
    epsgBox->setParent(this);
    epsgBox->onChange = {this, &TsavePanel::doClick};
    epsgBox->setVisible(false);
    setBounds(0, 0, gp(300), gp(60));
}

// The pop-out is told to let go only if it still shows this panel; by now it may hold another
// window.
TsavePanel::~TsavePanel() {
    markDestroying();
    if (sidePopOut && sidePopOut->fwin == this)
        sidePopOut->setwin(nullptr);
}

// Moves the free notification from the old pop-out to the new one, so that notification can clear
// the pointer if the pop-out is destroyed first. The destructor and doClick rely on that when they
// test sidePopOut.
void TsavePanel::setPopOut(TsidePopOut* popOut) {
    if (sidePopOut)
        sidePopOut->removeFreeNotification(this);
    sidePopOut = popOut;
    if (popOut)
        popOut->freeNotification(this);
}

void TsavePanel::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation == plat::ui::TOperation::opRemove && component == sidePopOut)
        sidePopOut = nullptr;
}

void TsavePanel::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

// The entries are null while no column lists exist, so callers test each one before use.
std::array<TcomboBox*, 9> TsavePanel::columnLists() const {
    return {xBox, EWbox, yBox, NSbox, formatBox, zBox, capBox, styleBox, w3wBox};
}

// The pointers must go back to null, because setcols, doResize and paint take a non-null xBox to
// mean that the whole set exists.
void TsavePanel::freeColumnLists() {
    for (TcomboBox** box :
         {&xBox, &EWbox, &yBox, &NSbox, &formatBox, &zBox, &capBox, &styleBox, &w3wBox}) {
        delete *box;
        *box = nullptr;
    }
}

void TsavePanel::setcols(const plat::TStringList* fields) {
    // Only the pointer is kept, and columnChosen reads through it later, so the list must stay
    // alive until the next setcols.
    ffields = fields;
    if (!fields) {
        freeColumnLists();
        return;
    }
    if (!xBox) {
        for (TcomboBox** box :
             {&xBox, &EWbox, &yBox, &NSbox, &formatBox, &zBox, &capBox, &styleBox, &w3wBox}) {
            *box = new TcomboBox(this);
            (*box)->setParent(this);
            (*box)->onChange = {this, &TsavePanel::doClick};
        }
    }
    const std::string none = word("general", "none");
    // Entry 0 is "none", so field i sits at index i + 1. With the fields "lon" and "lat", a chosen
    // "lat" matches at i = 1 and selects index 2. A name that is not among the fields leaves
    // "none" selected, and of duplicate names the first wins.
    auto fill = [&](TcomboBox* box, const std::string& chosen) {
        box->clear();
        box->add(none, -1);
        for (int i = 0; i < fields->count(); ++i)
            box->add((*fields)[i], i);
        box->setIndex(0);
        if (!chosen.empty())
            for (int i = 0; i < fields->count(); ++i)
                if ((*fields)[i] == chosen) {
                    box->setIndex(i + 1);
                    break;
                }
    };
    const TGobCsv* c = csv.get();
    fill(xBox, c ? c->xfield : "");
    fill(EWbox, c ? c->EWfield : "");
    fill(yBox, c ? c->yField : "");
    fill(NSbox, c ? c->NSfield : "");
    fill(zBox, c ? c->zField : "");
    fill(capBox, c ? c->captionField : "");
    fill(styleBox, c ? c->styleNumField : "");
    fill(w3wBox, c ? c->w3wField : "");
    w3wBox->setEnabled(w3wKeySet());
    enableCoordinateLists();
    doResize();
    // The formats are filled in only when the lists are new, so a second setcols refills the field
    // lists but keeps the format the user picked.
    if (formatBox->count() == 0) {
        const char* formats[] = {"n.nnnn",     "dmm.mmmm",   "dmmss.ss",
                                 "d:mm:ss.ss", "d-mm-ss.ss", "d mm ss.ss"};
        for (int32_t i = 0; i < 6; ++i)
            formatBox->add(formats[i], i);
        formatBox->setselid(c ? static_cast<int32_t>(c->numFormat) : 0);
        setLL(false);
    }
    updateBut->setEnabled(false);
}

// A chosen three-word field replaces the coordinates, so the x, y, east/west, north/south and
// format lists are disabled while one is selected. The z, caption and style lists stay as they
// are.
void TsavePanel::enableCoordinateLists() {
    if (!xBox || !w3wBox->enabled())
        return;
    const bool coordinates = w3wBox->getIndex() <= 0;
    for (TcomboBox* b : {xBox, yBox, EWbox, NSbox, formatBox})
        b->setEnabled(coordinates);
}

// Appends the type word unless the entry already contains it, compared without regard to ASCII
// case. With the type word "Line", "Roads" becomes "Roads (Line)", while "roads line" stays
// unchanged.
std::string TsavePanel::gpkgLine(const std::string& entry, int32_t obType) {
    const std::string singular = r_Dra::ObTypeStr(obType);
    if (!singular.empty() &&
        plat::asciiLower(entry).find(plat::asciiLower(singular)) != std::string::npos)
        return entry;
    return entry + " (" + singular + ")";
}

void TsavePanel::setfeat(const plat::TStringList* features) {
    // A list whose single entry is an empty string counts as no features.
    const bool empty =
        !features || features->count() == 0 || (features->count() == 1 && (*features)[0].empty());
    listBox->clear();
    lineTags_.clear();
    lineEntries_.clear();
    listBox->setVisible(!empty);
    for (TQVbutton* b : {updateBut, allBut, NoneBut})
        b->setVisible(!empty);
    if (!empty) {
        fsel.clear();
        for (int i = 0; i < features->count(); ++i) {
            const std::string& text = (*features)[i];
            const intptr_t id = features->tag(i);
            // fsel starts with all the entries, matching the selectAll below, which is why
            // updateBut can be disabled at the end.
            fsel.setTag(fsel.add(text), id);
            const std::string line = ftype == 211 ? gpkgLine(text, static_cast<int32_t>(id)) : text;
            listBox->add(line, static_cast<int32_t>(id));
            // Both vectors must stay parallel to the lines of listBox, since doClick looks them up
            // by line index. The raw text is kept because the line shown may have a type word
            // added.
            lineTags_.push_back(id);
            lineEntries_.push_back(text);
        }
        listBox->selectAll();
        listBox->setHeight(std::min(listBox->getNheight(), gp(250)));
        // Comes back to doClick after the delay with scrollEvent_ as sender, which scrolls the
        // list to its first line.
        if (os)
            (void)os->delay(100, {this, &TsavePanel::doClick}, &scrollEvent_);
        updateBut->setEnabled(false);
    }
    UpdateHeight();
    doResize();
    invalidate();
}

// Turning this on shows projBox but not epsgBox, whose visibility also depends on the EPSG entry
// being chosen; readPreference and the projBox branch of doClick settle that.
void TsavePanel::setLL(bool value) {
    fisLL = value;
    projBox->setVisible(value);
    if (!value)
        epsgBox->setVisible(false);
    UpdateHeight();
}

// Measures from the lowest control in use, so the controls must have been placed by doResize for
// the result to fit. In unscaled units, w3wBox at top 232 with height 20 gives 256, and the
// projection controls raise that to 352.
void TsavePanel::UpdateHeight() {
    int32_t h = 0;
    if (listBox->visible())
        h = listBox->top() + listBox->height() + gp(28);
    else if (w3wBox)
        h = w3wBox->top() + w3wBox->height() + gp(4);
    else
        h = gp(60);
    if (fisLL)
        h += gp(96);
    setHeight(h);
}

// Type and code are stored together as one string, which readPreference takes apart again.
void TsavePanel::updateProj() {
    r_base::settings().writestring("preferences", "projection", projString(projType, epsgcode));
}

// Overwrites projType and epsgcode from the settings at each layout, so a value set on the members
// alone is lost unless updateProj has stored it.
void TsavePanel::readPreference() {
    int32_t proj = 0, epsg = 27700;
    (void)projCode(r_base::settings().readString("preferences", "projection", "UK National Grid"),
                   proj, epsg);
    projType = proj;
    epsgcode = epsg;
    epsgBox->setCode(epsgcode);
    projBox->setselid(projType);
    epsgBox->setVisible(fisLL && projType == kEpsgEntry);
}

// Tests fsel rather than the highlighted lines, so a click in the list has no effect here until
// the preview is updated.
bool TsavePanel::isSelected(const std::string& text) const {
    return fsel.indexOf(text) >= 0;
}

// Several entries may share an id; one match is enough.
bool TsavePanel::isSelectedId(int32_t id) const {
    for (int i = 0; i < fsel.count(); ++i)
        if (fsel.tag(i) == id)
            return true;
    return false;
}

void TsavePanel::columnChosen(TcomboBox* box) {
    if (!csv || !ffields)
        return;
    // Undoes the shift made by "none" in setcols: index 2 means field 1, and index 0 gives an
    // empty name, which clears the column.
    const int32_t i = box->getIndex();
    const std::string field = i > 0 && i <= ffields->count() ? (*ffields)[i - 1] : std::string();
    if (box == xBox)
        csv->xfield = field;
    else if (box == EWbox)
        csv->EWfield = field;
    else if (box == yBox)
        csv->yField = field;
    else if (box == NSbox)
        csv->NSfield = field;
    else if (box == zBox)
        csv->zField = field;
    else if (box == capBox)
        csv->captionField = field;
    else if (box == styleBox)
        csv->styleNumField = field;
    else if (box == w3wBox)
        csv->w3wField = field;
    updateBut->setEnabled(true);
}

void TsavePanel::doClick(plat::TObject* sender) {
    if (!sender)
        return;
    if (sender == &scrollEvent_) {
        if (listBox->count() > 0)
            listBox->setTopIndex(0);
    } else if (sender == saveBut) {
        fname = saveBut->fname;
        if (fname.empty())
            return;
        // A selection the preview does not show yet counts for the file.
        if (updateBut->enabled() && updateBut->visible())
            doClick(updateBut);
        invalidate();
        // Cleared before the call, so a handler that does not set saved, or a missing handler,
        // ends in the failure message.
        saved = false;
        failure.clear();
        if (onResult)
            onResult(this);
        if (saved) {
            if (onDone)
                onDone();
            else
                r_edit::done();
        } else {
            message(word("general", "The file could not be written") + ": " + fname +
                    (failure.empty() ? "" : " (" + failure + ")"));
        }
    } else if (sender == listBox) {
        updateBut->setEnabled(true);
    } else if (sender == allBut) {
        // The preview goes stale only if the selection really changes.
        if (listBox->selCount() < listBox->count()) {
            listBox->selectAll();
            updateBut->setEnabled(true);
        }
    } else if (sender == NoneBut) {
        if (listBox->selCount() > 0) {
            listBox->clearSelection();
            updateBut->setEnabled(true);
        }
    } else if (sender == updateBut) {
        // Rebuilds fsel from the selected lines; with none selected it ends up empty. onUpdate
        // runs after this, so its handler can already query isSelected.
        fsel.clear();
        // The entries themselves: a GeoPackage line may carry its type word besides.
        for (int32_t i = 0; i < listBox->count(); ++i)
            if (listBox->selected(i))
                fsel.setTag(fsel.add(lineEntries_[static_cast<size_t>(i)]),
                            lineTags_[static_cast<size_t>(i)]);
        if (onUpdate)
            onUpdate(updateBut);
        updateBut->setEnabled(false);
    } else if (sender == projBox) {
        projType = projBox->getselId();
        epsgBox->setVisible(projType == kEpsgEntry);
        invalidate();
        updateProj();
    } else if (sender == epsgBox) {
        epsgcode = epsgBox->epsgCode();
        updateProj();
    } else if (formatBox && sender == formatBox) {
        // Index 0 is the plain decimal format; the other five are degree notations, which call for
        // a target projection.
        setLL(formatBox->getIndex() > 0);
        if (csv)
            csv->numFormat = static_cast<uint32_t>(std::max(formatBox->getselId(), 0));
        UpdateHeight();
        if (sidePopOut)
            sidePopOut->refreshSize();
        updateBut->setEnabled(true);
    } else {
        // formatBox is left out because its entries are formats, not field names that columnChosen
        // could store.
        for (TcomboBox* box : columnLists())
            if (box && sender == box && box != formatBox) {
                columnChosen(box);
                if (box == w3wBox)
                    enableCoordinateLists();
            }
    }
}

void TsavePanel::resize() {
    TQVcontrol::resize();
    doResize();
}

void TsavePanel::doResize() {
    if (!saveBut || !projBox)
        return;
    const int32_t m = gp(4);
    // The lower bound keeps widths positive when the panel is very narrow.
    const int32_t full = std::max(gp(40), width() - 2 * m);
    saveBut->setBounds(m, gp(4), gp(120), gp(20));
    updateBut->setBounds(std::max(m, width() - m - gp(110)), gp(4), gp(110), gp(20));
    int32_t y = gp(4) + gp(60);
    if (listBox->visible()) {
        listBox->setBounds(m, y, full, listBox->height());
        y += listBox->height() + gp(20);
    }
    readPreference();
    if (xBox) {
        listBox->setVisible(false);
        int32_t row = gp(40);
        // w3wBox must stay last, because UpdateHeight takes it as the bottom row.
        for (TcomboBox* b : {xBox, EWbox, yBox, NSbox, formatBox, capBox, styleBox, zBox, w3wBox}) {
            b->setBounds(gp(150), row, std::max(gp(40), width() - m - gp(150)), gp(20));
            row += gp(24);
        }
        // In unscaled units, nine rows of 24 from 40 leave row at 256, so y becomes 276. The last
        // list ends at 252, which leaves 24 for the caption of projBox.
        y = row - gp(24) + gp(44);
    } else if (listBox->count() > 0) {
        listBox->setVisible(true);
        allBut->setBounds(m, listBox->top() + listBox->height() + gp(4), gp(90), gp(20));
        NoneBut->setBounds(allBut->left() + allBut->width() + gp(4), allBut->top(), gp(90), gp(20));
    }
    projBox->setBounds(m, y, full, gp(20));
    epsgBox->setBounds(m, y + gp(40), full, gp(20));
    updateBut->setVisible(listBox->count() > 0 || xBox != nullptr);
}

// Draws the captions on the panel itself, in the gaps that doResize leaves around the controls.
void TsavePanel::paint() {
    TQVcontrol::paint();
    if (!fontman)
        return;
    plat::gfx::Canvas& c = canvas();
    // A clear brush keeps the text from filling its background; the solid style is put back at the
    // end.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    if (!fname.empty()) {
        // The file name goes in the strip just below the save button, shortened to the width
        // available there.
        const int32_t w = width() - gp(8);
        const TRect box{saveBut->left(), saveBut->top() + saveBut->height(), saveBut->left() + w,
                        saveBut->top() + 2 * saveBut->height()};
        c.font().setColor(kBlue);
        fontman->CaptionB(c, box, Tos::shortenedFilename(c, w, fname));
        c.font().setColor(0);
    }
    if (listBox->visible())
        fontman->CaptionT(c, listBox, uword("selected features"));
    if (projBox->visible())
        fontman->CaptionT(c, projBox, uword("desired projection"));
    if (epsgBox->visible())
        fontman->CaptionT(c, epsgBox, uword("EPSG code"));
    if (xBox) {
        const std::pair<TcomboBox*, const char*> labels[] = {{xBox, "x field"},
                                                             {EWbox, "east/west field"},
                                                             {yBox, "y field"},
                                                             {NSbox, "north/south field"},
                                                             {formatBox, "numeric format"},
                                                             {zBox, "z field"},
                                                             {capBox, "caption field"},
                                                             {styleBox, "style number field"},
                                                             {w3wBox, "\"what3words\" field"}};
        for (const auto& [box, text] : labels)
            fontman->CaptionL(c, box, uword(text));
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv::r_utility
