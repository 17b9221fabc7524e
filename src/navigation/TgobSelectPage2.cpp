/*
 * Turns hand-picked objects, criteria rows and an invert switch into one selection, which
 * refreshSelection() writes into the array fg points to before it raises the change events. A menu
 * click passes through doMenuClick() to command(), which picks the action. Editing a row only
 * enables the refresh button, while the invert box, deleting a row, selecting all and loading a
 * file recompute at once. The owner must supply queryObjects, as loading, saving and selecting all
 * do nothing without it. The vertical offsets in layout(), getNheight() and paint() describe the
 * same page and have to change together.
 */
#include "navigation/TgobSelectPage2.h"

#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/Tpickdate2.h"
#include "controls/TrecentLink.h"
#include "controls/Tsidemenu.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "navigation/TgobSelectItem.h"
#include "navigation/r_navigate_p.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TgobFilter.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Colors.h"
#include "project/Tlayers.h"
#include "view/TtoolOptions.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

namespace qv {

using namespace r_navigate_detail;

namespace {

constexpr int32_t criteriaFileType = 208;
// The file picker and the recent links share this name, so update() can list the files saved or
// loaded here.
const std::string criteriaGroup = "criteria";
const std::string rangeKey = "select buffer range";

// The error_code overload makes a path that cannot be examined count as absent instead of
// throwing.
bool fileThere(const std::string& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}

} // namespace

TgobSelectPage2::TgobSelectPage2(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), fmanual(std::make_unique<TgobArray>()),
      ownResult_(std::make_unique<TgobArray>()) {
    // Both arrays only refer to objects held elsewhere, so emptying them must not free anything.
    fmanual->owned = false;
    ownResult_->owned = false;
    // Gives fg a target from the start, because refreshSelection() and countLine2() use it without
    // a null test.
    fg = ownResult_.get();
    filter = std::make_unique<TgobFilter>(nullptr);
    sm = new Tsidemenu(this);
    sm->setParent(this);
    sm->onClick = {this, &TgobSelectPage2::doMenuClick};
    const std::string t = "select";
    (void)sm->add(word(t, "clear criteria"), cmdClear);
    (void)sm->add(word(t, "change query layer"), cmdLayer);
    (void)sm->add(word(t, "set line query range"), cmdRange);
    (void)sm->add(word(t, "add criterion"), cmdAdd);
    (void)sm->add(word(t, "select all"), cmdSelectAll);
    (void)sm->add(word(t, "save criteria to file"), cmdSave);
    (void)sm->add(word(t, "load previously saved criteria"), cmdLoad);
    invertBox = new TcheckBox(this);
    invertBox->setCaption(word(t, "invert selection"));
    invertBox->onClick = {this, &TgobSelectPage2::doInvert};
    refreshBut = new Tbutton(this);
    refreshBut->setCaption(word(t, "refresh map"));
    refreshBut->onClick = {this, &TgobSelectPage2::doRefresh};
    // Hidden while there are no rows; layout() shows it as soon as one exists.
    refreshBut->hide();
    // Connected after the three child controls exist, because layout() uses them without a null
    // test.
    onResize = {this, &TgobSelectPage2::doResize};
    setBounds(left(), top(), gp(260), gp(200));
    sm->enable(cmdClear, false);
    sm->enable(cmdSave, false);
    showRange();
}

TgobSelectPage2::~TgobSelectPage2() = default;

void TgobSelectPage2::raise(const plat::TNotifyEvent& event) {
    if (event)
        event(this);
}

void TgobSelectPage2::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

// An empty string means cancelled. Callers may pass the result straight on, since saveCriteria()
// and loadCriteria() both return false for an empty name.
std::string TgobSelectPage2::pick(bool save) {
    if (onPickFile)
        return onPickFile(save);
    Tpick picker;
    const bool ok = save ? picker.Save(sm->fx, sm->fy, criteriaFileType, criteriaGroup)
                         : picker.Open(sm->fx, sm->fy, criteriaFileType, criteriaGroup);
    return ok ? picker.getFname() : std::string();
}

// Leaves fg as it was and raises no event, so callers follow it with refreshSelection() and
// onSizeChange.
void TgobSelectPage2::clear() {
    for (TgobSelectItem* row : a)
        delete row;
    // The vector holds plain pointers that now dangle, so it must be empty before layout() walks
    // it.
    a.clear();
    filter->fg = queryObjects;
    filter->a.clear();
    invertBox->setchecked(false);
    refreshBut->setEnabled(false);
    refreshBut->hide();
    sm->enable(cmdClear, false);
    sm->enable(cmdSave, false);
    layout();
}

// Empties fg in place instead of replacing it, because other sections may hold the same array.
// Raises no event.
void TgobSelectPage2::forgetObjects() {
    layername.clear();
    fmanual->setlengthOfArray(0);
    fg->setlengthOfArray(0);
    queryObjects = nullptr;
    filter->fg = nullptr;
    filter->a.clear();
    filter->selected.clear();
    filter->selG->setlengthOfArray(0);
    invalidate();
}

void TgobSelectPage2::update() {
    if (Tsidemenuitem* entry = sm->find(cmdLayer)) {
        entry->leftText = layername;
        entry->menu->clear();
        // The live layer is offered only while it holds objects.
        if (live && live->getcount() > 0)
            (void)entry->menu->add(word("general", "live layer"), liveLayerId);
        queryLayers.clear();
        if (layers)
            layers->doNeedQueryLayers(&queryLayers);
        // Adding firstLayerId keeps layer ids clear of liveLayerId: list id 0 becomes 100, one
        // above 99. command() accepts exactly 99 and anything from 100 up.
        for (int32_t i = 0; i < queryLayers.count(); ++i)
            (void)entry->menu->add(queryLayers[i], Tos::ListID(queryLayers, i) + firstLayerId);
        entry->invalidate();
    }
    if (Tsidemenuitem* entry = sm->find(cmdLoad)) {
        TrecentLink* recent = r_recentLink::existing();
        const std::vector<std::string> files =
            recent ? recent->getGroup(criteriaGroup) : std::vector<std::string>();
        // With no recent files the sub-menu is left as it stands.
        if (!files.empty()) {
            entry->menu->clear();
            // command() tells the choices apart by id: cmdLoad opens the picker, while 1 marks a
            // recent file whose caption is its path.
            TmenuItem3* browse = entry->menu->add(word("general", "browse"), cmdLoad);
            browse->bold = true;
            browse->endOfGroup = true;
            for (const std::string& f : files)
                (void)entry->menu->add(f, 1);
        }
    }
}

int32_t TgobSelectPage2::manualCount() const {
    return fmanual->getcount();
}

int32_t TgobSelectPage2::queryCount() const {
    return queryObjects ? queryObjects->getcount() : 0;
}

// Without a query layer, or with no rows and invert off, the result is simply the manual
// selection. Otherwise the filter searches the layer, restricted to the manual objects if there
// are any. The result is then copied into fg, and only after that are the events raised.
void TgobSelectPage2::refreshSelection() {
    TgobArray* q = queryObjects;
    // The filter is reused between runs, so the previous criteria and results have to go first or
    // they would mix with the new ones.
    filter->fg = q;
    filter->a.clear();
    filter->selected.clear();
    filter->selG->setlengthOfArray(0);
    const int32_t manual = manualCount();
    // Every state to 0 once; the manual objects alone are then marked 4 for the filter, and only
    // they need clearing afterwards.
    if (q) {
        // A read that fails here is logged and the method carries on, so the manual selection
        // still reaches fg.
        try {
            for (int32_t i = 0; i < q->getcount(); ++i)
                if (Tgob* gob = q->getItem(i))
                    gob->state = 0;
        } catch (const std::exception& e) {
            log(std::string("refreshselection failed dp: ") + e.what());
        }
    }
    for (int32_t k = 0; k < manual; ++k)
        if (Tgob* gob = fmanual->slot(k))
            gob->state = 4;
    TgobArray* found = fmanual.get();
    if (q && (!a.empty() || invertBox->checked())) {
        filter->selectionOnly = manual > 0;
        // A manual row stands for the picked objects and adds no criterion; those objects take
        // part through state 4 and selectionOnly.
        for (TgobSelectItem* row : a)
            if (!row->isManual())
                row->apply(filter->add(row->colIndex));
        // Invert gives the complement of what the same criteria select without it; with no
        // criterion and no manual selection that is every object.
        filter->invert = invertBox->checked() && !(filter->a.empty() && manual == 0);
        try {
            (void)filter->search();
        } catch (const std::exception& e) {
            // A lazy reader that fails ends the search with what it found so far.
            log(std::string("refreshselection failed search: ") + e.what());
        }
        found = filter->selG.get();
    }
    // Also reached after a failed search, since the exception was caught above, so the temporary
    // marks do not outlive this call.
    for (int32_t k = 0; k < manual; ++k)
        if (Tgob* gob = fmanual->slot(k))
            gob->state = 0;
    // If fg already is the result array, emptying it first would lose the result.
    if (found != fg) {
        fg->setlengthOfArray(0);
        for (int32_t k = 0; k < found->getcount(); ++k)
            if (Tgob* gob = found->slot(k))
                (void)fg->addKeeping(gob);
    }
    // The selection now matches the rows, so the button stays disabled until a row is added or
    // changed.
    refreshBut->setEnabled(false);
    enableEntries();
    invalidate();
    // Raised last, so that handlers find fg complete and the marks removed.
    raise(onChange);
    raise(onRefreshMap);
    raise(onSelChange);
}

void TgobSelectPage2::enableEntries() {
    sm->enable(cmdSave, !a.empty());
    sm->enable(cmdClear, !a.empty());
}

// The new row does not affect the selection until the next refreshSelection(); the enabled button
// signals that.
TgobSelectItem* TgobSelectPage2::addCriterion() {
    auto* row = new TgobSelectItem(this);
    // This is a plain pointer, so code that deletes a row must also take it out of the vector, as
    // clear(), deleteRow() and loadCriteria() do.
    a.push_back(row);
    row->setG(queryObjects);
    row->onDelete = {this, &TgobSelectPage2::doRowDelete};
    row->onChangeAtt = {this, &TgobSelectPage2::doRowAtt};
    row->onChange = {this, &TgobSelectPage2::doRowChange};
    layout();
    refreshBut->setEnabled(true);
    enableEntries();
    if (!loading_)
        raise(onSizeChange);
    return row;
}

// A null pointer or a row not in the list is ignored, which covers a failed cast in doRowDelete().
void TgobSelectPage2::deleteRow(TgobSelectItem* row) {
    const auto at = std::find(a.begin(), a.end(), row);
    if (at == a.end())
        return;
    a.erase(at);
    // Deleting the manual row also drops the objects it stands for. The test has to come before
    // the row is freed.
    if (row->isManual())
        fmanual->setlengthOfArray(0);
    delete row;
    layout();
    refreshSelection();
    raise(onSizeChange);
}

// Works by making every object a manual pick, so existing criteria rows and invert still apply to
// the outcome.
void TgobSelectPage2::selectAll() {
    TgobArray* q = queryObjects;
    if (!q || q->getcount() == 0)
        return;
    // Replaces earlier picks, so no object is entered twice.
    fmanual->setlengthOfArray(0);
    for (int32_t i = 0; i < q->getcount(); ++i)
        if (Tgob* gob = q->getItem(i))
            (void)fmanual->addKeeping(gob);
    refreshSelection();
}

double TgobSelectPage2::lineRange() const {
    return selectLineRange(ini);
}

// Negative, infinite and NaN values are not stored. The number is written in the UK format
// whatever format the display uses, and showRange() then reads the setting back, so a refused
// value leaves the old one showing.
void TgobSelectPage2::setLineRange(double metres) {
    if (ini && std::isfinite(metres) && metres >= 0)
        ini->writestring("options", rangeKey, Tos::DoubleToStrUK(2, metres));
    showRange();
}

void TgobSelectPage2::showRange() {
    if (Tsidemenuitem* entry = sm->find(cmdRange)) {
        entry->leftText =
            (os ? os->DoubleToStr(2, lineRange()) : Tos::DoubleToStrUK(2, lineRange())) + "m";
        entry->invalidate();
    }
}

bool TgobSelectPage2::saveCriteria(const std::string& file) {
    if (file.empty() || !queryObjects)
        return false;
    const std::unique_ptr<TQVini> out = TQVini::createEmpty();
    if (invertBox->checked())
        out->writestring("settings", "invert", "yes");
    // Numbering starts at 1, so three rows give "criterion 1" to "criterion 3". Loading tests only
    // the prefix and takes the sections in the order sections() returns them.
    for (std::size_t k = 0; k < a.size(); ++k)
        a[k]->savetoIni(*out, "criterion " + std::to_string(k + 1));
    if (!out->saveAs(file)) {
        message("\"" + file + "\" " + word("select", "could not be written"));
        return false;
    }
    out->changed = false;
    if (TrecentLink* recent = r_recentLink::existing())
        recent->add(criteriaGroup, file);
    return true;
}

bool TgobSelectPage2::loadCriteria(const std::string& file) {
    if (file.empty() || !queryObjects || queryObjects->getcount() == 0)
        return false;
    // Read-only: a load never writes the file.
    const TQVini in(file, true);
    if (!in.valid) {
        message("\"" + file + "\" " + word("select", "is not a criteria file") +
                (in.readError.empty() ? std::string() : " (" + in.readError + ")"));
        return false;
    }
    // Done only once the file has proved valid, so a bad file leaves the present rows alone.
    clear();
    loading_ = true;
    std::vector<std::string> refused;
    int32_t skipped = 0;
    for (const TQVini::Tsection& section : in.sections()) {
        // Passes over sections that do not start with the prefix, such as "settings".
        if (section.name.rfind("criterion ", 0) != 0)
            continue;
        // Refused rows are taken out again and do not count towards the limit. With 103 usable
        // sections, 100 are loaded and 3 are counted for the message.
        if (static_cast<int32_t>(a.size()) >= maxLoadedRows) {
            ++skipped;
            continue;
        }
        // The section on its own, so that a second section of a name differing only in letter
        // case is read as itself.
        plat::TStringList lines;
        // A fixed section name lets loadfromini() below ask for "row" whatever the section was
        // called in the file.
        lines.add("[row]");
        for (int32_t i = 0; i < section.lines->count(); ++i)
            lines.add((*section.lines)[i]);
        const TQVini one(lines);
        TgobSelectItem* row = addCriterion();
        if (!row->loadfromini(one, "row")) {
            refused.push_back(section.name);
            // addCriterion() put this row last, so pop_back() removes exactly the one about to be
            // freed.
            a.pop_back();
            delete row;
        }
    }
    loading_ = false;
    // Only the exact text "yes" turns invert on; a missing key counts as "no".
    invertBox->setchecked(in.readString("settings", "invert", "no") == "yes");
    std::string told;
    for (const std::string& section : refused)
        told += "\"" + section + "\" " +
                word("select", "names a column the layer does not have and was not loaded") + "\n";
    if (skipped > 0)
        told += word("select", "Only the first 100 criteria were loaded") + ": " +
                std::to_string(skipped) + " " + word("select", "more were left out") + "\n";
    // Each part ends in a newline, and the last one is cut off.
    if (!told.empty())
        message(told.substr(0, told.size() - 1));
    refreshBut->setEnabled(!a.empty());
    refreshBut->setVisible(!a.empty());
    // Refused rows had already been given a place by addCriterion(), so the remaining ones are
    // stacked again.
    layout();
    refreshSelection();
    raise(onSizeChange);
    // A valid file is remembered even if all its rows were refused, in which case the result is
    // still false.
    if (TrecentLink* recent = r_recentLink::existing())
        recent->add(criteriaGroup, file);
    return !a.empty();
}

void TgobSelectPage2::command(int32_t topId, int32_t id, const std::string& caption) {
    switch (topId) {
    case cmdClear:
        clear();
        refreshSelection();
        raise(onSizeChange);
        break;
    case cmdLayer:
        if (id == liveLayerId || id >= firstLayerId) {
            clear();
            // Nothing picked on the previous layer may stay selected on the next.
            fmanual->setlengthOfArray(0);
            // With no rows, invert off and nothing picked, this empties fg while queryObjects is
            // still the old layer. Handlers of onChangeLayer therefore start from an empty
            // selection.
            refreshSelection();
            layername = caption;
            raise(onChangeLayer);
        }
        break;
    case cmdRange: {
        // Holds the present range as the starting value and receives the chosen one; it is stored
        // only if the choice is confirmed.
        double v = lineRange();
        bool ok = false;
        if (onPickValue) {
            ok = onPickValue(v);
        } else {
            sm->highlight(cmdRange);
            TpickValue pv;
            pv.decplaces = 2;
            pv.units = "m";
            pv.setValue(v);
            ok = pv.execute(sm->fx, sm->fy) == plat::ui::mrOk;
            v = pv.fvalue;
            sm->highlight(0);
        }
        if (ok)
            setLineRange(v);
        break;
    }
    case cmdAdd:
        (void)addCriterion();
        break;
    case cmdSelectAll:
        selectAll();
        break;
    case cmdSave:
        // Tested before pick(), so the user is not asked for a file name when there is nothing to
        // save.
        if (!a.empty() && queryObjects)
            (void)saveCriteria(pick(true));
        break;
    case cmdLoad:
        if (!queryObjects || queryObjects->getcount() == 0)
            break;
        // A recent file that is no longer on disk is passed over without a message.
        if (id == 1 && fileThere(caption))
            (void)loadCriteria(caption);
        else if (id == cmdLoad)
            (void)loadCriteria(pick(false));
        break;
    default:
        break;
    }
}

void TgobSelectPage2::doMenuClick(plat::TObject*) {
    // When ftopid is 0, the entry's own id serves as both arguments. The load entry then arrives
    // as command(6, 6, ...) and opens the picker, just like "browse" in its sub-menu.
    const int32_t top = sm->ftopid != 0 ? sm->ftopid : sm->fid;
    command(top, sm->fid, sm->fsel ? sm->fsel->caption : std::string());
}

void TgobSelectPage2::doInvert(plat::TObject*) {
    refreshSelection();
}

void TgobSelectPage2::doRefresh(plat::TObject*) {
    refreshSelection();
}

void TgobSelectPage2::doRowDelete(plat::TObject* sender) {
    deleteRow(dynamic_cast<TgobSelectItem*>(sender));
}

// Goes further than doRowChange(): the rows are restacked by their present heights and the new
// size is reported.
void TgobSelectPage2::doRowAtt(plat::TObject*) {
    layout();
    refreshBut->setEnabled(true);
    sm->enable(cmdClear, true);
    if (!loading_)
        raise(onSizeChange);
}

void TgobSelectPage2::doRowChange(plat::TObject*) {
    refreshBut->setEnabled(true);
}

void TgobSelectPage2::doResize(plat::TObject*) {
    layout();
}

int32_t TgobSelectPage2::getNheight() const {
    int32_t h = sm->naturalHeight();
    // gp(52) covers the gp(4) and gp(48) that layout() puts between the menu and the first row.
    if (!a.empty() || manualCount() > 0)
        h += gp(52);
    for (const TgobSelectItem* row : a)
        h += row->height();
    return h;
}

void TgobSelectPage2::layout() {
    const int32_t menuH = sm->naturalHeight();
    sm->setBounds(0, 0, width(), menuH);
    const int32_t checkTop = menuH + gp(4);
    invertBox->setBounds(gp(4), checkTop, std::max(invertBox->getNwidth(), gp(18)), gp(16));
    refreshBut->setBounds(width() - gp(4) - gp(80), checkTop - gp(2), gp(80), gp(18));
    refreshBut->setVisible(!a.empty());
    // The gp(48) leaves room for the two count lines, which paint() draws gp(20) and gp(36) below
    // checkTop.
    int32_t y = checkTop + gp(48);
    for (TgobSelectItem* row : a) {
        row->setBounds(1, y, width() - 2, row->height());
        // Neighbouring rows overlap by one pixel: with a height of 20, a row at 100 is followed by
        // one at 119. getNheight() adds full heights, so it comes out slightly larger.
        y += row->height() - 1;
    }
    invalidate();
}

// Invert without rows selects everything that was not picked: with 10 objects and 3 picks this
// gives 7. In all other cases it is the number of picks, here 3.
int32_t TgobSelectPage2::line1Number() const {
    if (a.empty() && invertBox->checked())
        return queryCount() - manualCount();
    return manualCount();
}

std::string TgobSelectPage2::countLine1() const {
    if (manualCount() == 0)
        return {};
    return std::to_string(line1Number()) + " " +
           word("select", "manually selected objects from a total of") + " " +
           std::to_string(queryCount());
}

std::string TgobSelectPage2::countLine2() const {
    if (a.empty())
        return {};
    std::string t =
        std::to_string(fg->getcount()) + " " + word("select", "objects selected from") + " ";
    // Names the set the count is taken from. With 200 objects, 5 picks and 2 matches, the line
    // ends in "the sub-set of 5". With invert on, or with no picks, it ends in the whole 200.
    if (manualCount() == 0 || invertBox->checked())
        return t + word("select", "a total of") + " " + std::to_string(queryCount());
    return t + word("select", "the sub-set of") + " " + std::to_string(line1Number());
}

void TgobSelectPage2::paint() {
    plat::gfx::Canvas& c = canvas();
    const int32_t menuH = sm->naturalHeight();
    const int32_t checkTop = menuH + gp(4);
    const int32_t rowsTop = checkTop + gp(48);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(plat::ui::colorToRGB(plat::ui::clBtnFace));
    // Covers only the strip between the menu and the rows, where the count lines go.
    c.fillRect(TRect{0, menuH, width(), std::min(rowsTop, height())});
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0xFF0000);
    int32_t y = checkTop + gp(20);
    const std::string line1 = countLine1();
    if (!line1.empty()) {
        c.textOut(gp(8), y, line1);
        // The second line moves down only if the first was drawn, so a single line takes the upper
        // place.
        y += gp(16);
    }
    const std::string line2 = countLine2();
    if (!line2.empty())
        c.textOut(gp(8), y, line2);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    // Finds the lowest edge of the rows, so that only the empty area beneath them is filled.
    int32_t rowsEnd = rowsTop;
    for (const TgobSelectItem* row : a)
        rowsEnd = std::max(rowsEnd, row->top() + row->height());
    if (rowsEnd < height())
        TosDraw::NullFill(c, TRect{0, rowsEnd, width(), height()});
}

} // namespace qv
