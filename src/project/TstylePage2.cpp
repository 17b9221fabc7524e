/*
 * Builds the page's controls, fills them from the layer's TstyleChoice and writes the user's
 * choices back into it. setLayer loads the two field lists, then the radio boxes, then the picked
 * style; after that the controls report to doClick, which tells by the sender what to store and
 * which delegates to raise. obType links the tabs, the style picker and the helpers that pick one
 * of the four one-style slots. The clickable style file area passes from paint (setBox) through
 * doMouseMove (hit) to doClick.
 */
#include "project/TstylePage2.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/TpopUpMenu3.h"
#include "controls/TquickmenuMonitor.h"
#include "controls/Ttabs.h"
#include "data/Tdata.h"
#include "data/TdataLinkLite.h"
#include "editors/TstylePick2.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Trecent.h"
#include "project/TstyleChoice.h"
#include "project/r_styleField.h"
#include "storage/Tcolumns.h"
#include "styles/TmicroLibrary.h"

#include <algorithm>

namespace qv {

using namespace plat::ui;

namespace {

// The file type of style sets in the file picker.
constexpr int32_t kStyleSetFileType = 104;

// Scales a design size through os; without os the size is only rounded, so the layout still works
// unscaled.
int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
// Returns a reference, so callers both read and assign the slot. A type other than line, point or
// text lands on the polygon slot.
uint32_t& oneUid(TstyleChoice& sc, int32_t obtype) {
    switch (obtype) {
    case obLine:
        return sc.oneLine;
    case obPoint:
        return sc.onePoint;
    case obText:
        return sc.oneText;
    default:
        return sc.onePoly;
    }
}

// Must map types as oneUid does: the id and the entry of one type are written as a pair, and
// differing cases would split them over two types.
TmicroLibraryItem*& oneMli(TstyleChoice& sc, int32_t obtype) {
    switch (obtype) {
    case obLine:
        return sc.mliLine;
    case obPoint:
        return sc.mliPoint;
    case obText:
        return sc.mliText;
    default:
        return sc.mliPoly;
    }
}

bool projectHasStyles() {
    return r_microLibrary::projectStyles != nullptr;
}

} // namespace

TstylePage2::TstylePage2(TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = 0xFFFFFF;
    setBut = new Tbutton(this);
    setBut->setParent(this);
    setBut->setCaption(word("layers", "Change style set"));
    setBut->hasrightarrow = true;
    setBut->onClick = {this, &TstylePage2::doClick};
    // The four boxes are separate controls that know nothing of each other; check and
    // updateButtons keep just one of them on.
    auto box = [this](const char* caption) {
        auto* b = new TcheckBox(this);
        b->setParent(this);
        b->asRadio = true;
        b->setColour(colour);
        b->setCaption(word("layers", caption));
        b->setCursor(crHandPoint);
        b->onClick = {this, &TstylePage2::doClick};
        return b;
    };
    defBox = box("Use each objects default style number");
    oneBox = box("Apply one style to each object type in the layer");
    numBox = box("Choose style number by data field");
    nameBox = box("Choose style name by data field");
    defBox->setchecked(true);
    tabs = new Ttabs(this);
    tabs->setParent(this);
    tabs->backcolour = dlgColour;
    // Each tab's id is its object type, which doClick copies straight into obType.
    tabs->add(word("style", "polygon"), obPolygon);
    tabs->add(word("style", "line"), obLine);
    tabs->add(word("style", "point"), obPoint);
    tabs->add(word("style", "text"), obText);
    tabs->setid(obPolygon);
    tabs->onTab = {this, &TstylePage2::doClick};
    stylePick = new TstylePick2(this);
    stylePick->setParent(this);
    stylePick->onResult = {this, &TstylePage2::doClick};
    numCombo = new TcomboBox(this);
    numCombo->setParent(this);
    numCombo->onClick = {this, &TstylePage2::doClick};
    nameCombo = new TcomboBox(this);
    nameCombo->setParent(this);
    nameCombo->onClick = {this, &TstylePage2::doClick};
    onMouseUp = {this, &TstylePage2::doMouseUp};
    onMouseMove = {this, &TstylePage2::doMouseMove};
    onResize = {this, &TstylePage2::doResize};
    // The size is set last because doResize places all the controls, so they must exist before a
    // resize can be reported.
    setBounds(0, 0, gp(420), gp(420));
}

TstylePage2::~TstylePage2() = default;

// Null without a layer or without its style choice, so callers test the result. The layer owns the
// object; ask again after setLayer instead of keeping the pointer.
TstyleChoice* TstylePage2::choice() const {
    return flayer ? flayer->styleChoice.get() : nullptr;
}

// Prefers the columns of the layer's first file and falls back on those of fg; null when neither
// is there, which doData treats as no columns.
Tcolumns* TstylePage2::fileColumns() const {
    if (!flayer)
        return nullptr;
    if (!flayer->a.empty() && flayer->a[0] && flayer->a[0]->fcolumns)
        return flayer->a[0]->fcolumns;
    return flayer->fg ? &flayer->fg->getColumns() : nullptr;
}

// Both lists are given the same wanted id because options 2 and 3 share the one fieldid. A null
// layer leaves the lists empty and the two updates return at once.
void TstylePage2::setLayer(Tlayer* layer) {
    flayer = layer;
    const TstyleChoice* sc = choice();
    const int32_t wanted = sc ? sc->fieldid : TstyleChoice::kFieldStyleNumber;
    doData(*numCombo, wanted);
    doData(*nameCombo, wanted);
    // updateButtons goes first, as it settles the option that updatestyles branches on.
    updateButtons();
    updatestyles();
}

// Fills a list whose item ids are field identifiers as fieldid stores them, so a selection can be
// saved without translation. Both combos must be filled here alike, since doClick copies a list
// position from one to the other.
void TstylePage2::doData(TcomboBox& combo, int32_t wanted) {
    combo.clear();
    if (!flayer)
        return;
    // These two ids are negative and so cannot clash with column indexes, which start at 0.
    if (flayer->ftype == 1) {
        combo.add(word("data", "default caption"), TstyleChoice::kFieldCaption);
        combo.add(word("data", "default id"), TstyleChoice::kFieldId);
    }
    const Tcolumns* cols = fileColumns();
    const int32_t columns = cols ? cols->getcount() : 0;
    for (int32_t i = 0; i < columns; ++i)
        combo.add(cols->getitem(i)->name, i);
    // Linked columns are numbered from 1000 to keep them apart from the layer's own: the third
    // linked column gets id 1002.
    if (const TdataLinkLite* link = flayer->dataLink.get(); link && link->hasTable())
        if (const Tcolumns* linked = link->data->getcolumns())
            for (int32_t i = 0; i < linked->getcount(); ++i)
                combo.add(word("data", "external") + ": " + linked->getitem(i)->name, 1000 + i);
    // The selection is emptied first, so the check after setselid can tell a missing id from an
    // earlier selection.
    combo.setIndex(-1);
    combo.setselid(wanted);
    // A wanted id that is not listed gives way to column 0, or to the caption when the layer has
    // no columns of its own. With the default -2 and five columns, the list shows column 0. Only
    // the display changes here; fieldid keeps its value until the user picks a list entry or ticks
    // one of the two field options.
    if (combo.getselId() != wanted || combo.getIndex() < 0)
        combo.setselid(columns == 0 ? TstyleChoice::kFieldCaption : 0);
}

void TstylePage2::updateButtons() {
    TstyleChoice* sc = choice();
    if (!sc)
        return;
    if (sc->option == 0 || sc->option == 5)
        sc->option = 1;
    defBox->setchecked(sc->option == 4);
    oneBox->setchecked(sc->option == 1);
    numBox->setchecked(sc->option == 2);
    nameBox->setchecked(sc->option == 3);
    // Has to follow the setchecked calls: updateTabs takes its state from oneBox, not from the
    // option.
    updateTabs();
    numCombo->setEnabled(sc->option == 2);
    nameCombo->setEnabled(sc->option == 3);
}

// Tabs and picker work only while one style per type is chosen. The grayed flags are plain fields,
// so the tabs need the explicit redraw to show them.
void TstylePage2::updateTabs() {
    const bool on = oneBox->checked();
    tabs->setEnabled(on);
    for (int32_t i = 0; i < tabs->getcount(); ++i)
        tabs->gettab(i)->grayed = !on;
    stylePick->setEnabled(on);
    tabs->redraw();
}

// Puts the current type's slot back to its default id and finds the matching entry in the set in
// force. It uses choice() without a test, so call it only when there is a style choice; without a
// set the entry becomes null.
void TstylePage2::defaultStyle() {
    TstyleChoice& sc = *choice();
    TmicroLibrary* set = sc.getms();
    oneUid(sc, obType) = r_styleField::defaultUid(obType);
    oneMli(sc, obType) = set ? set->getItem(set->find(r_styleField::defaultUid(obType))) : nullptr;
}

// Brings the current type's slot in line with the option and the set in force, then shows it in
// the picker. It can change the stored id, not just the display.
void TstylePage2::updatestyles() {
    TstyleChoice* sc = choice();
    if (!sc)
        return;
    TmicroLibrary* set = sc->getms();
    if (sc->option == 1) {
        // The entry is looked up again by id because the pointer kept from before may belong to a
        // set that chooseSet has since replaced. An id unknown to the present set is overwritten
        // by the type's default.
        const int32_t index = set ? set->find(oneUid(*sc, obType)) : -1;
        if (index >= 0)
            oneMli(*sc, obType) = set->getItem(index);
        else
            defaultStyle();
    } else {
        // Under the other options the slot of the current type goes back to its default, replacing
        // a style picked earlier under option 1. The slots of the other three types are left
        // alone.
        defaultStyle();
    }
    // The picker needs the type and the set before the selection, because the selected entry
    // belongs to that set.
    stylePick->fObType = obType;
    stylePick->ml = set;
    stylePick->setselected(oneMli(*sc, obType));
    stylePick->refresh();
}

// Changes only what the controls show; doClick stores the option. updateTabs comes last since it
// reads oneBox.
void TstylePage2::check(TcheckBox* on) {
    for (TcheckBox* b : {defBox, oneBox, numBox, nameBox})
        b->setchecked(b == on);
    numCombo->setEnabled(on == numBox);
    nameCombo->setEnabled(on == nameBox);
    updateTabs();
}

std::vector<std::pair<std::string, int32_t>> TstylePage2::setMenu() const {
    std::vector<std::pair<std::string, int32_t>> out;
    out.emplace_back(projectHasStyles() ? word("styles", "Use project style set")
                                        : word("styles", "Use system style set"),
                     kUseDefaultId);
    out.emplace_back(word("styles", "Browse for style file"), kBrowseId);
    if (recent) {
        const std::vector<std::string>& files = recent->getGroup("stylesets");
        // The separator appears only with recent files below it, and its id 0 matches no branch of
        // chooseSet.
        if (!files.empty())
            out.emplace_back("-", 0);
        // Ids end at 99, the highest that chooseSet accepts. Counting from 3, index 96 gets id 99,
        // so at most 97 recent files are listed.
        for (size_t i = 0; i < files.size() && kRecentId + static_cast<int32_t>(i) <= 99; ++i)
            out.emplace_back(files[i], kRecentId + static_cast<int32_t>(i));
    }
    return out;
}

void TstylePage2::chooseSet(int32_t id, const std::string& path) {
    TstyleChoice* sc = choice();
    if (!sc)
        return;
    if (id == kUseDefaultId) {
        sc->setFile("");
    } else if (id == kBrowseId) {
        // An empty path means the user cancelled: the set stays and no event is raised.
        if (path.empty())
            return;
        sc->setFile(path);
    } else if (id >= kRecentId && id <= 99) {
        sc->setFile(path);
        if (recent && !path.empty())
            recent->add("stylesets", path);
    } else {
        return;
    }
    // The picker and the kept entry are renewed before the listeners run, so these find the choice
    // already matching the new set.
    updatestyles();
    invalidate();
    onStyleSetChange.raise(flayer);
    onChange.raise(this);
}

void TstylePage2::popSetMenu() {
    TpopUpMenu3 menu(this);
    for (const auto& [caption, id] : setMenu()) {
        TmenuItem3* item = menu.add(caption, id);
        // The hint carries the full path of a recent file, which is read back from the chosen item
        // below.
        if (item && id >= kRecentId)
            item->hint = caption;
    }
    if (!menu.PopUpRight(*setBut) || !menu.fsel)
        return;
    const int32_t id = menu.fsel->id;
    if (id == kBrowseId) {
        std::string file;
        if (onPickStyleFile) {
            file = onPickStyleFile();
        } else {
            Tpick picker;
            if (picker.Open(setBut, "stylesets",
                            TpickTypes{}.set(static_cast<size_t>(kStyleSetFileType))))
                file = picker.getFname();
        }
        chooseSet(id, file);
    } else {
        // For the default set the hint plays no part, since chooseSet looks only at the id.
        chooseSet(id, menu.fsel->hint);
    }
}

// Common handler of the page's controls. Without a style choice the boxes and lists still follow
// the click and the events are still raised; only the storing is left out.
void TstylePage2::doClick(plat::TObject* sender) {
    TstyleChoice* sc = choice();
    // The sender is the tab itself, recognised by its class. Changing tabs only changes which type
    // is shown, so onChange is not raised.
    if (const auto* tab = dynamic_cast<Ttab*>(sender)) {
        obType = tab->id;
        updatestyles();
    } else if (sender == setBut) {
        popSetMenu();
    } else if (sender == defBox || sender == oneBox || sender == numBox || sender == nameBox) {
        check(dynamic_cast<TcheckBox*>(sender));
        if (sc) {
            if (sender == defBox) {
                sc->option = 4;
            } else if (sender == oneBox) {
                sc->option = 1;
            } else if (sender == numBox) {
                sc->option = 2;
                // The shown field is stored along with the option, because doData may have fallen
                // back to another entry than the stored one. If fieldid is -2 and the list shows
                // column 0, ticking this box stores 0.
                sc->fieldid = numCombo->getselId();
            } else {
                sc->option = 3;
                sc->fieldid = nameCombo->getselId();
            }
        }
        onChange.raise(this);
        onStyleChoice.raise(this);
        invalidate();
    } else if (sender == stylePick) {
        if (sc && stylePick->fselected) {
            // The id is what updatestyles later searches by, the entry what it shows; they are
            // stored together so that they agree.
            oneUid(*sc, obType) = stylePick->fselected->uid;
            oneMli(*sc, obType) = stylePick->fselected;
        }
        onChange.raise(this);
    } else if (sender == numCombo || sender == nameCombo) {
        auto* combo = dynamic_cast<TcomboBox*>(sender);
        TcomboBox* other = combo == numCombo ? nameCombo : numCombo;
        if (sc)
            sc->fieldid = combo->getselId();
        // Copying the position is right only because doData gave both lists the same entries in
        // the same order.
        other->setIndex(combo->getIndex());
        onChange.raise(this);
    } else if (sender == this && hit == 1) {
        onStyleSetEdit.raise(flayer);
    }
}

// The click's own position is not looked at; doClick relies on hit as the last mouse move left it.
void TstylePage2::doMouseUp(plat::TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
    doClick(this);
}

void TstylePage2::doMouseMove(plat::TObject*, TShiftState, int32_t x, int32_t y) {
    // The right and bottom edges lie outside, so a box from 100 to 200 takes x from 100 to 199.
    // Without a style file setBox is empty and hit stays 0.
    hit = setBox.width() > 0 && x >= setBox.left && x < setBox.right && y >= setBox.top &&
                  y < setBox.bottom
              ? 1
              : 0;
    setCursor(hit == 1 ? crHandPoint : crDefault);
    setHint(hit == 1 ? word("styles", "edit style set") : std::string());
    setShowHint(hit == 1);
    if (QuickMenuMonitor)
        QuickMenuMonitor->clear();
}

// Tests the file name just as paint does, so a name is shown exactly when its frame is drawn and
// can be clicked. The path is returned in full; paint shortens it.
std::string TstylePage2::setText() const {
    const TstyleChoice* sc = choice();
    if (sc && !sc->fstylefile.empty())
        return sc->fstylefile;
    return projectHasStyles() ? word("layers", "currently using the project style set")
                              : word("layers", "using system style set");
}

// Places each control from the one above it, so the order of the calls matters. Unscaled, the
// button is at 8, the first box at 62, the second at 82, the tabs at 98, the picker at 118 and the
// third box at 172.
void TstylePage2::doResize(plat::TObject*) {
    const int32_t w = clientWidth();
    setBut->setBounds(gp(8), gp(8), std::max(setBut->width(), gp(120)), gp(22));
    const int32_t boxLeft = gp(24);
    const int32_t boxWidth = std::max(gp(40), w - boxLeft - gp(4));
    const int32_t first = setBut->top() + gp(54);
    defBox->setBounds(boxLeft, first, boxWidth, gp(16));
    oneBox->setBounds(boxLeft, first + gp(20), boxWidth, gp(16));
    // The right column is 280 wide with a margin of 4: for a client width of 420 it starts at 136.
    const int32_t right = w - gp(4) - gp(280);
    tabs->setBounds(right, oneBox->top() + gp(16), gp(280), tabs->gettabheight());
    stylePick->setBounds(right, tabs->top() + gp(20), gp(280), gp(44));
    numBox->setBounds(boxLeft, stylePick->top() + gp(54), boxWidth, gp(16));
    numCombo->setBounds(right, numBox->top() + gp(16), gp(280), numCombo->height());
    nameBox->setBounds(boxLeft, numCombo->top() + gp(30), boxWidth, gp(16));
    nameCombo->setBounds(right, nameBox->top() + gp(16), gp(280), nameCombo->height());
    // Refreshes the picker at its new size; with no layer set it returns at once.
    updatestyles();
}

void TstylePage2::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const TstyleChoice* sc = choice();
    // The style set in use, beside its button.
    std::string text = setText();
    const int32_t textLeft = setBut->left() + setBut->width() + gp(8);
    // Only a file name is shortened, to the room left of an 8 pixel margin; the two fixed texts
    // are drawn whole.
    if (sc && !sc->fstylefile.empty() && os)
        text = Tos::shortenedFilename(c, std::max(0, clientWidth() - textLeft - gp(8)), text);
    c.font().setColor(setBut->enabled() ? 0xFF0000 : 0x808080);
    c.textOut(textLeft, setBut->top() + (setBut->height() - c.textHeight(text)) / 2, text);
    // Cleared on each paint, so no clickable area is left behind once the layer has no style file.
    setBox = TRect{};
    if (sc && !sc->fstylefile.empty()) {
        setBox = TRect{setBut->left() + setBut->width() + gp(4), setBut->top() + 1,
                       clientWidth() - gp(4), setBut->top() + setBut->height() - 1};
        c.pen().setColor(0xFF0000);
        c.pen().setStyle(plat::gfx::TPenStyle::psDot);
        c.rectangle(setBox);
        c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    }
    c.font().setColor(0);
    const std::string choose = word("layers", "choose style");
    c.textOut(stylePick->left() - c.textWidth(choose) - gp(6),
              stylePick->top() + (stylePick->height() - c.textHeight(choose)) / 2, choose);
    const std::string field = word("layers", "choose data field");
    for (const TcomboBox* combo : {numCombo, nameCombo})
        c.textOut(combo->left() - c.textWidth(field) - gp(6),
                  combo->top() + (combo->height() - c.textHeight(field)) / 2, field);
    const int32_t lineY = setBut->top() + setBut->height() + gp(8);
    c.pen().setColor(0xC0C0C0);
    c.moveTo(0, lineY);
    c.lineTo(clientWidth(), lineY);
    c.font().setStyle(plat::gfx::fsBold);
    c.textOut(gp(8), lineY + gp(12),
              word("styles", "Choose how styles are assigned to objects") + ":");
    c.font().setStyle(0);
    // The printed numbers follow the order on the page, not the option values: 1 stands for option
    // 4, 2 for option 1, 3 for option 2 and 4 for option 3. A dotted line parts each box from the
    // one above, so the first has none.
    int32_t n = 1;
    for (const TcheckBox* b : {defBox, oneBox, numBox, nameBox}) {
        const std::string number = std::to_string(n) + ". ";
        c.textOut(b->left() - c.textWidth(number), b->top(), number);
        if (n > 1) {
            c.pen().setStyle(plat::gfx::TPenStyle::psDot);
            c.moveTo(b->left(), b->top() - gp(4));
            c.lineTo(clientWidth(), b->top() - gp(4));
            c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
        }
        ++n;
    }
}

} // namespace qv
