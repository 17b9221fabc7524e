/*
 * Builds and runs the side panel of a vector operation, chosen by topid (the group) and id (the
 * operation), on top of a TutilityVec engine. setStep(1) discards the controls and builds a new
 * set; another step only enables controls that waited for a second file. Control events arrive in
 * doClick(), which passes values to the engine and asks for a redraw or a transform. save() reads
 * late values, runs what is still to be run and hands the result to writeResult(). Control
 * pointers that the current operation does not use stay null, and many handlers test for that.
 */
#include "utilities/pages/TvecParam.h"

#include "utilities/pages/pages_p.h"

#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/TquickMenu.h"
#include "controls/TsidePage.h"
#include "controls/TsliderLite.h"
#include "controls/r_edit.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "objects/TwriteDra.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Canvas.h"
#include "storage/Tcolumns.h"
#include "styles/r_fancyStyle.h"
#include "topology/TpolyNet.h"
#include "topology/TtwoFiles.h"
#include "topology/r_nodesLinks.h"
#include "view/r_viewEx.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

namespace qv {

namespace {

using pages::gp;
using pages::typedNumber;
using pages::uword;

constexpr int32_t kDrawing = 1;
// TColor keeps blue in its high byte, so 16711680 (0xFF0000) is blue and not red.
constexpr TColor kBlue = 16711680;
// Left edge of the edits; their captions stand left of it.
constexpr int32_t kEditLeft = 120;

TpickTypes drawingTypes() {
    TpickTypes t;
    t.set(kDrawing);
    return t;
}

// A typed number where a value is taken: anything that is not one counts as 0.
double numberOrZero(const std::string& text) {
    double v = 0;
    return typedNumber(text, v) ? v : 0;
}

// Formats through os when it exists and in the UK form otherwise, so the edits can be filled
// without an os object.
std::string twoDecimals(double value) {
    return os ? os->DoubleToStr(2, value) : Tos::DoubleToStrUK(2, value);
}

// The caller owns the panel through the returned pointer. The panel itself keeps only a plain
// pointer to the engine, so the engine must stay alive while the panel is used.
std::unique_ptr<TvecPanelLink> makePanel(plat::ui::TComponent* owner, TutilityVec& engine) {
    return std::make_unique<TvecParam>(owner, engine);
}

} // namespace

// Registers the factory, through which a panel is made and handled as a TvecPanelLink. It has to
// run before the first panel is asked for.
void installVecParam() {
    r_utilityVec::installPanelFactory(&makePanel);
}

TvecParam::TvecParam(plat::ui::TComponent* aowner, TutilityVec& engine) : TQVcontrol(aowner) {
    utilVec = &engine;
    withBackground = true;
    colour = dlgColour;
    setBounds(0, 0, gp(300), gp(300));
}

TvecParam::~TvecParam() {
    // The pop-out and the box may outlive this panel and still point at it. The pop-out is emptied
    // only if it shows this panel, since it may have moved on to another, and the box's handler is
    // unhooked because it is bound to this object.
    markDestroying();
    if (sidepopOut && sidepopOut->fwin == this)
        sidepopOut->setwin(nullptr);
    if (vpb)
        vpb->onChanged = {};
}

// Keeps a plain pointer to a pop-out that is not owned here. Registering for its free notification
// lets notification() null the pointer when the pop-out is destroyed first; the old registration
// is removed before the pointer is replaced.
void TvecParam::setPopOut(TsidePopOut* popOut) {
    if (sidepopOut)
        sidepopOut->removeFreeNotification(this);
    sidepopOut = popOut;
    if (popOut)
        popOut->freeNotification(this);
}

// Connects the box on the map with the clip extent. The old box loses its handler and registration
// first, so it can no longer drive this panel. A null box just disconnects.
void TvecParam::setBoxView(TviewPanelBox* box) {
    if (vpb) {
        vpb->onChanged = {};
        vpb->removeFreeNotification(this);
    }
    vpb = box;
    if (!box)
        return;
    box->freeNotification(this);
    box->onChanged = {this, &TvecParam::doClick};
    if (utilVec && topid == 6) {
        // The extent is given as left, top, right, bottom with Y growing upwards, so the larger
        // clipy2 goes in as the top and clipy1 as the bottom. doClick() reads the fields back by
        // the same mapping.
        box->extent = {utilVec->clipx1, utilVec->clipy2, utilVec->clipx2, utilVec->clipy1};
        box->refresh();
    }
}

// Called when a registered component goes away. Both pointers are compared separately, so neither
// the box nor the pop-out is touched after it has been destroyed.
void TvecParam::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation != plat::ui::TOperation::opRemove)
        return;
    if (component == vpb)
        vpb = nullptr;
    if (component == sidepopOut)
        sidepopOut = nullptr;
}

void TvecParam::setView(Tview* view) {
    // Only the view's scale is used here, by the scale bar that paint() draws for operation 501,
    // so groups other than 5 need no repaint.
    fview = view;
    if (topid == 5)
        invalidate();
}

void TvecParam::clear() {
    // The captions hold plain pointers to the controls and are read by paint(), so they go before
    // the controls do.
    captions_.clear();
    // Each deletion takes the component out of the panel's list, so the loop deletes the last one
    // until none is left. Everything owned by the panel goes, which includes any component added
    // from elsewhere with the panel as its owner.
    while (componentCount() > 0)
        delete components(componentCount() - 1);
    // The handlers, the layout and paint() decide by null tests which controls exist. A control
    // pointer added to the class must be reset here too, or it dangles after the next rebuild.
    openBut = secondBut = nullptr;
    saveBut = nullptr;
    fieldBox = fieldBox2 = nullptr;
    duplicateBox = numBox = fieldCombo = Hcombo = Vcombo = nullptr;
    lineslider = percentSlider = nullptr;
    fEdit = Redit = nullptr;
    xedit = yedit = x2edit = y2edit = widEdit = nullptr;
    minEdit = maxEdit = narrowEdit = snapEdit = nullptr;
    firstBox = lastBox = allbox = bothBox = Abox = Bbox = notAbox = notBbox = nullptr;
    residualBox = inheritAbox = inheritBbox = mergeBox = nullptr;
    refreshBut = nullptr;
    quickBut = nullptr;
}

// Step 1 rebuilds the whole panel; any other step keeps the controls and enables the ones that
// needed a second file. Calls made while supress is set are ignored, which openSource() relies on.
void TvecParam::setStep(int32_t step) {
    if (supress)
        return;
    fstep = step;
    if (step == 1)
        buildStep1();
    else
        enableStep2();
    invalidate();
}

// A handler set in onMessage takes the place of the message box, so exactly one of the two shows
// the text.
void TvecParam::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

void TvecParam::redraw() {
    if (utilVec)
        utilVec->onNeedRedraw.raise(utilVec);
}

// Asks for a file name, through the onPickFile hook if one is set. An empty answer means that
// nothing was chosen, and callers stop on it.
std::string TvecParam::pickFile(bool save, const TpickTypes& types, const std::string& group,
                                const plat::ui::TControl* near) {
    if (onPickFile)
        return onPickFile(save, types, group);
    Tpick picker;
    const bool ok = save ? picker.Save(near, group, types) : picker.Open(near, group, types);
    return ok ? picker.getFname() : std::string();
}

// Last stage of every save. It logs and reports a failure itself, with the writer's reason in
// brackets when there is one, so most callers drop the result; saveHierarchy() uses it to decide
// whether to go on.
bool TvecParam::writeResult(TgobArray& g, const std::string& file) {
    TwriteDra writer;
    if (!writer.write(g, file)) {
        const std::string why = file + (writer.err.empty() ? "" : " (" + writer.err + ")");
        log("save failed: " + why);
        message(word("general", "The file could not be written") + ": " + why);
        return false;
    }
    if (onDone)
        onDone();
    else
        r_edit::done();
    return true;
}

// ---- building the controls

void TvecParam::fillColumns(TlistBox& list,
                            std::initializer_list<std::pair<const char*, int32_t>> words,
                            const char* group, TgobArray* columnsOf) {
    // Adds the fixed entries first and then one entry for each column of columnsOf, with the
    // column's index as its id. The ids end up in the engine's colList, where fixed entries and
    // columns are told apart by value alone. A null columnsOf or one without columns leaves just
    // the fixed entries.
    for (const auto& [text, wid] : words)
        list.add(word(group, text), wid);
    if (columnsOf && columnsOf->hasColumns()) {
        Tcolumns& cols = columnsOf->columns();
        for (int32_t i = 0; i < cols.getcount(); ++i)
            list.add(cols.getName(i), i);
    }
}

// Returns the ids in list order, not in the order they were ticked.
TiList TvecParam::checkedIds(const TlistBox& list) const {
    TiList out;
    for (int32_t i = 0; i < list.count(); ++i)
        if (list.selected(i))
            out.push_back(list.getID(i));
    return out;
}

// ---- step 1's controls, placed from the top down at `buildY_`

TopenFileButton* TvecParam::addOpenButton(const std::string& caption, const std::string& group) {
    auto* b = new TopenFileButton(this, drawingTypes(), kDrawing, group);
    b->setParent(this);
    b->setCaption(caption);
    b->setBounds(gp(8), buildY_, gp(180), gp(20));
    b->onResult = {this, &TvecParam::doClick};
    // The chosen file's name is written under the button.
    buildY_ += gp(40);
    return b;
}

Tedit* TvecParam::addEdit(const std::string& text, const std::string& caption,
                          const std::string& unit, int32_t delay) {
    auto* ed = new Tedit(this);
    ed->setParent(this);
    ed->delay = delay;
    // The text is set before onChange is connected, so filling in the starting value does not
    // reach doClick() as if it had been typed. The same order is kept for check boxes and sliders.
    ed->settext(text);
    ed->setBounds(gp(kEditLeft), buildY_, gp(80), gp(20));
    ed->onChange = {this, &TvecParam::doClick};
    // The last value tells paint() where the caption goes: false puts it to the left of the
    // control, true above it.
    captions_.push_back({ed, caption, unit, false});
    buildY_ += gp(24);
    return ed;
}

// Makes room for the caption above, then places the list. Unlike the other helpers it does not
// move buildY_ past the control, because the height depends on entries added later; the caller
// does that, mostly with belowList().
TlistBox* TvecParam::addList(const std::string& caption, bool checkList) {
    buildY_ += gp(16);
    auto* l = new TlistBox(this);
    l->setParent(this);
    if (checkList) {
        l->setMultiSelect(true);
        l->setcheckList(true);
    }
    l->setBounds(gp(8), buildY_, gp(280), gp(100));
    l->onClick = {this, &TvecParam::doClick};
    captions_.push_back({l, caption, "", true});
    return l;
}

// The radio flag does not tie boxes into a group here: radioClick() unchecks the others itself.
// The caption is set before the bounds so that the width read back is the one the box has with its
// caption.
TcheckBox* TvecParam::addBox(const std::string& caption, bool checked, bool radio) {
    auto* b = new TcheckBox(this);
    b->setParent(this);
    b->asRadio = radio;
    b->setCaption(caption);
    b->setchecked(checked);
    b->setBounds(gp(8), buildY_, b->width(), gp(16));
    b->onClick = {this, &TvecParam::doClick};
    buildY_ += gp(20);
    return b;
}

// Leaves buildY_ where it was; addRefreshButton() is the variant that also moves on to the next
// row.
TQVbutton* TvecParam::addButton(const std::string& caption, bool enabled) {
    auto* b = new TQVbutton(this);
    b->setParent(this);
    b->setCaption(caption);
    b->setBounds(gp(8), buildY_, gp(120), gp(20));
    b->setEnabled(enabled);
    b->onClick = {this, &TvecParam::doClick};
    return b;
}

TcomboBox* TvecParam::addCombo(const std::string& caption) {
    auto* c = new TcomboBox(this);
    c->setParent(this);
    c->setBounds(gp(kEditLeft), buildY_, gp(170), gp(20));
    c->onChange = {this, &TvecParam::doClick};
    captions_.push_back({c, caption, "", false});
    buildY_ += gp(24);
    return c;
}

TsliderLite* TvecParam::addSlider(const std::string& caption, double lo, double hi, double pos) {
    // The 14 pixels hold the caption, which is drawn above the slider.
    buildY_ += gp(14);
    auto* sl = new TsliderLite(this);
    sl->setParent(this);
    sl->min = lo;
    sl->max = hi;
    sl->units = "%";
    sl->setPos(pos);
    sl->setBounds(gp(8), buildY_, gp(280), gp(24));
    sl->onChange = {this, &TvecParam::doClick};
    captions_.push_back({sl, caption, "", true});
    buildY_ += gp(26);
    return sl;
}

void TvecParam::addSaveButton(bool enabled) {
    saveBut = new TsaveFileButton(this, drawingTypes(), kDrawing, "utility");
    saveBut->setParent(this);
    saveBut->setCaption(uword("Save results as"));
    saveBut->setBounds(gp(8), buildY_, gp(180), gp(20));
    saveBut->setEnabled(enabled);
    // Choosing a file name is what starts the save: the result event reaches doClick(), which
    // passes the button's fname to save().
    saveBut->onResult = {this, &TvecParam::doClick};
    buildY_ += gp(28);
}

// A refresh or apply button with the room under it.
TQVbutton* TvecParam::addRefreshButton(const std::string& caption, bool enabled) {
    TQVbutton* b = addButton(caption, enabled);
    buildY_ += gp(28);
    return b;
}

// Keeps a list no taller than 240 and moves the next control under it.
void TvecParam::belowList(const TlistBox& list) {
    // At a scale of 1, a list at 100 that would need 300 is counted as 240, so the next control
    // goes to 100 + 240 + 8 = 348. buildStep1() applies the same limit to the list's real height
    // afterwards.
    buildY_ = list.top() + std::min(list.getNheight(), gp(240)) + gp(8);
}

int32_t TvecParam::buildTopology() {
    TutilityVec& e = *utilVec;
    // At a scale of 1 the source button leaves buildY_ at 44, the four edits take it to 140 and
    // the refresh button to 168. The save button then ends at 188, inside the 200 returned.
    if (id == 501) {
        snapEdit = addEdit("2", uword("maximum snap"), "m");
        minEdit = addEdit("50", uword("minimum sliver area"), "m2");
        maxEdit = addEdit("500", uword("maximum sliver area"), "m2");
        narrowEdit = addEdit("7", uword("narrowness"), "");
        refreshBut = addRefreshButton(uword("Refresh preview"), true);
        addSaveButton(true);
        return 200;
    }
    if (id == 502) {
        fieldBox = addList(uword("attribute or attributes containing name"), true);
        fillColumns(*fieldBox, {{"default caption", gobcol::caption}, {"qv id", gobcol::id}},
                    "general", e.fg1.get());
        fieldBox->setSelected(0, true);
        // The engine starts with no columns although the first entry is ticked. The ticks are read
        // again by doQuick() and saveHierarchy(), so the saved result follows the list and not
        // this empty start.
        e.colList.clear();
        belowList(*fieldBox);
        // This operation has several possible outputs, so a menu button stands where others have a
        // save button. saveBut stays null here and saving goes through doQuick() instead of
        // save().
        quickBut = new TquickButton(this);
        quickBut->setParent(this);
        quickBut->setCaption(uword("Save results as"));
        quickBut->setBounds(gp(8), buildY_, gp(180), gp(20));
        quickBut->onPopulate = {this, &TvecParam::doPopulate};
        quickBut->onresult = {this, &TvecParam::doQuick};
        buildY_ += gp(28);
        return 350;
    }
    if (id == 504) {
        fieldBox = addList(uword("attribute or attributes on which to merge"), true);
        fillColumns(*fieldBox,
                    {{"default caption", gobcol::caption},
                     {"qv id", gobcol::id},
                     {"style number", gobcol::styleNumber}},
                    "general", e.fg1.get());
        belowList(*fieldBox);
        // Disabled until an attribute is clicked; doClick() then stores the ticked ids and enables
        // it.
        refreshBut = addRefreshButton(uword("Refresh preview"), false);
        addSaveButton(true);
        return 350;
    }
    addSaveButton(true);
    return 90;
}

// Operation 601 clips to a box typed in or dragged, starting from the engine's current extent; the
// other one takes its clipping shape from a second file.
int32_t TvecParam::buildClip() {
    TutilityVec& e = *utilVec;
    if (id == 601) {
        xedit = addEdit(twoDecimals(e.clipx1), uword("minimum X"), "m");
        yedit = addEdit(twoDecimals(e.clipy1), uword("minimum Y"), "m");
        x2edit = addEdit(twoDecimals(e.clipx2), uword("maximum X"), "m");
        y2edit = addEdit(twoDecimals(e.clipy2), uword("maximum Y"), "m");
        addSaveButton(true);
        return 190;
    }
    secondBut = addOpenButton(uword("Choose clipping file"), "topology");
    addSaveButton(true);
    return 116;
}

// The choices exist from the start but stay disabled until enableStep2() runs, since they say
// nothing until there are two files. The six radio boxes choose which pieces are kept, and the two
// plain boxes are only read when saving.
int32_t TvecParam::buildOverlay() {
    secondBut = addOpenButton(uword("Choose second file"), "topology");
    allbox = addBox(uword("Save all polygons"), true, true);
    bothBox = addBox(uword("Only save polygons in both files"), false, true);
    Abox = addBox(uword("Only save polygons in first file"), false, true);
    Bbox = addBox(uword("Only save polygons in second file"), false, true);
    notAbox = addBox(uword("Only save polygons not in first file"), false, true);
    notBbox = addBox(uword("Only save polygons not in second file"), false, true);
    inheritAbox = addBox(uword("Inherit attributes from first file"), false, false);
    inheritBbox = addBox(uword("Inherit attributes from second file"), false, false);
    for (TcheckBox* b : {allbox, bothBox, Abox, Bbox, notAbox, notBbox, inheritAbox, inheritBbox})
        b->setEnabled(false);
    // The flags stand in the order all, both, A, B, not A, not B, which must match the radios
    // array in radioClick(). The first is set because "Save all polygons" starts checked.
    utilVec->pieceChoice = {true, false, false, false, false, false};
    buildY_ += gp(8);
    addSaveButton(false);
    return 296;
}

int32_t TvecParam::buildAttributeTransfer() {
    const char* caption = id == 801   ? "Choose polygon file with attributes"
                          : id == 802 ? "Choose line file with attributes"
                                      : "Choose point file with attributes";
    secondBut = addOpenButton(uword(caption), "topology");
    fieldBox = addList(uword("attributes"), true);
    // The list is empty until a second file supplies its attributes; enableStep2() fills and
    // enables it.
    fieldBox->setEnabled(false);
    // belowList() would measure an empty list here, so a fixed step is used: the 100 that
    // addList() gives the list plus a gap of 4.
    buildY_ += gp(104);
    mergeBox = addBox(uword("Preserve original attributes"), false, false);
    mergeBox->setEnabled(false);
    // Brings the engine into line with the new, unchecked box, so that a choice from an earlier
    // build does not linger.
    utilVec->merge = false;
    addSaveButton(false);
    return 220;
}

int32_t TvecParam::buildBuffer() {
    TutilityVec& e = *utilVec;
    fieldBox = addList(uword("or use data field"), false);
    // The id -99 stands for the typed width. It is negative so that it cannot be taken for a
    // column index, and applyBuffer() passes it on as the field when there is no list.
    fieldBox->add(uword("use fixed buffer width"), -99);
    fillColumns(*fieldBox, {{"default caption", gobcol::caption}, {"qv id", gobcol::id}}, "general",
                e.getG());
    fieldBox->setItemIndex(0);
    belowList(*fieldBox);
    widEdit = addEdit(twoDecimals(e.dw), uword("fixed buffer width"), "m");
    if (id == 902)
        residualBox = addBox(uword("preserve residual areas"), true, false);
    // Apply is available at once only if the engine already has a positive width. Saving waits
    // until applyBuffer() has run.
    refreshBut = addRefreshButton(uword("Apply"), e.dw > 0);
    addSaveButton(false);
    // The list's length varies with the source's columns, so 0 is returned and buildStep1() takes
    // the height from where the controls end.
    return 0;
}

int32_t TvecParam::buildDuplicates() {
    firstBox = addBox(uword("Retain first occurrence"), false, true);
    lastBox = addBox(uword("Retain last occurrence"), true, true);
    fieldBox2 = addList(uword("attribute to test for duplicates"), false);
    fillColumns(*fieldBox2, {{"default caption", gobcol::caption}, {"qv id", gobcol::id}},
                "general", utilVec->fg);
    belowList(*fieldBox2);
    // Saving stays disabled until an attribute is clicked, because that click is what puts a
    // column into colList.
    addSaveButton(false);
    return 0;
}

int32_t TvecParam::buildAppend() {
    secondBut = addOpenButton(uword("Choose second file"), "utility");
    buildY_ += gp(16);
    duplicateBox = new TcomboBox(this);
    duplicateBox->setParent(this);
    duplicateBox->setBounds(gp(8), buildY_, gp(280), gp(20));
    // These ids are the duplicate rule that save() hands to mergeFiles(). Rules 2 and 3 need an
    // attribute to compare, so doClick() enables the list below for them alone.
    duplicateBox->add(uword("Allow duplicates"), 1);
    duplicateBox->add(uword("Do not allow duplicates - keep first instance"), 2);
    duplicateBox->add(uword("Do not allow duplicates - keep last instance"), 3);
    duplicateBox->setIndex(0);
    duplicateBox->onChange = {this, &TvecParam::doClick};
    captions_.push_back({duplicateBox, uword("Duplicates"), "", true});
    buildY_ += gp(24);
    fieldBox2 = addList(uword("attribute to test for duplicates"), false);
    // The first rule allows duplicates, so there is nothing to compare yet.
    fieldBox2->setEnabled(false);
    LoadFields(*fieldBox2);
    buildY_ = fieldBox2->top() + gp(120);
    addSaveButton(utilVec->fg2 != nullptr);
    return 296;
}

int32_t TvecParam::buildTransform() {
    TutilityVec& e = *utilVec;
    int32_t height = 90;
    if (id == 1011) {
        height = 142;
        xedit = addEdit(twoDecimals(e.dx), uword("shift east by"), "m");
        yedit = addEdit(twoDecimals(e.dy), uword("shift north by"), "m");
    } else if (id == 1012) {
        height = 190;
        xedit = addEdit(twoDecimals(e.dx), uword("centre X"), "m");
        yedit = addEdit(twoDecimals(e.dy), uword("centre Y"), "m");
        fEdit = addEdit(twoDecimals(e.df), uword("multiply by"), "");
        // The engine holds the angle in radians and the edit shows degrees: 0.7854 appears as
        // 45.00. prepareSave() converts it back.
        Redit = addEdit(twoDecimals(e.dr * 180 / std::numbers::pi), uword("rotate clockwise by"),
                        uword("degrees"));
    } else if (id == 1021) {
        height = 142;
        xedit = addEdit(twoDecimals(e.dx), uword("spacing of points"), "m");
        refreshBut = addRefreshButton(uword("Refresh preview"), false);
    }
    addSaveButton(true);
    return height;
}

int32_t TvecParam::buildCaptionChanges() {
    TutilityVec& e = *utilVec;
    int32_t height = 90;
    switch (id) {
    case 1101:
        height = 142;
        // The last argument is the edit's delay, which the operations with a live preview set
        // explicitly.
        Redit = addEdit(twoDecimals(e.dr * 180 / std::numbers::pi), uword("clockwise rotation"),
                        uword("degrees"), 500);
        fieldCombo = addCombo(uword("set from data field"));
        break;
    case 1102:
        height = 136;
        xedit = addEdit(twoDecimals(e.dx), uword("X shift"), "m", 500);
        yedit = addEdit(twoDecimals(e.dy), uword("Y shift"), "m", 500);
        break;
    case 1103: {
        height = 0;
        fieldBox = addList(uword("horizontal justification"), false);
        fieldBox->add(uword("style's justification"), 99);
        fieldBox->add(uword("left justify"), 0);
        fieldBox->add(uword("centre justify"), 6);
        fieldBox->add(uword("right justify"), 2);
        // The entry selected here and the two values given to the engine below have to agree, so
        // that the preview matches the lists before anything is clicked.
        fieldBox->setItemID(6);
        fieldBox->setHeight(fieldBox->getNheight());
        buildY_ = fieldBox->top() + fieldBox->height() + gp(4);
        fieldBox2 = addList(uword("vertical justification"), false);
        fieldBox2->add(uword("style's justification"), 99);
        fieldBox2->add(uword("top justify"), 0);
        fieldBox2->add(uword("centre justify"), 6);
        fieldBox2->add(uword("bottom justify"), 8);
        fieldBox2->setItemID(6);
        fieldBox2->setHeight(fieldBox2->getNheight());
        buildY_ = fieldBox2->top() + fieldBox2->height() + gp(8);
        e.iValue = 6;
        e.iValue2 = 6;
        break;
    }
    case 1104:
        height = 112;
        numBox = addCombo(uword("keep 1 caption in"));
        for (int32_t i = 1; i <= 10; ++i)
            numBox->add(std::to_string(i), i);
        // The entries run from 1 to 10 in order, so the value n sits at index n - 1: an iValue of
        // 3 selects index 2.
        numBox->setIndex(e.iValue - 1);
        break;
    case 1105:
        height = 160;
        snapEdit = addEdit(e.strValue, uword("new caption"), "", 1000);
        fieldCombo = addCombo(uword("set from data field"));
        break;
    case 1108:
        height = 152;
        lineslider = addSlider(uword("label position above or below line"), -500, 500, 0);
        percentSlider = addSlider(uword("label position along line"), 0, 100, 50);
        // Matches the slider's starting position, which does not reach the engine by itself
        // because onChange is connected after setPos().
        e.iValue2 = 50;
        break;
    case 1111:
        height = 120;
        fieldCombo = addCombo(uword("arrow type"));
        fieldCombo->add(word("style", "Use style definition"), -1);
        for (const int32_t tip : {8, 1, 3, 4, 5, 6})
            fieldCombo->add(r_fancyStyle::codeToEnumerationStr(97, tip), tip);
        fieldCombo->add(word("style", "grocer's label"), 7);
        fieldCombo->setIndex(0);
        break;
    default:
        break;
    }
    buildY_ += gp(4);
    addSaveButton(true);
    return height;
}

int32_t TvecParam::buildTextChanges() {
    int32_t height = 90;
    switch (id) {
    case 1603:
        height = 142;
        Redit = addEdit(twoDecimals(utilVec->dr), uword("fixed height"), "m", 500);
        fieldCombo = addCombo(uword("set from data field"));
        break;
    case 1604:
        height = 142;
        Redit = addEdit(twoDecimals(utilVec->dr), uword("fixed angle"), uword("degrees"), 500);
        fieldCombo = addCombo(uword("set from data field"));
        break;
    case 1605: {
        height = 142;
        Hcombo = addCombo(uword("horizontal"));
        Vcombo = addCombo(uword("vertical"));
        // The fixed choices have ids from 1000 up and the source's columns use their index from 0,
        // so one number carries either kind. This holds as long as there are fewer than 1000
        // columns.
        Hcombo->add("center", 1006);
        Hcombo->add("left", 1000);
        Hcombo->add("right", 1002);
        Hcombo->add("stretch", 1032);
        Vcombo->add("center", 1006);
        Vcombo->add("top", 1000);
        Vcombo->add("bottom", 1008);
        if (TgobArray* fg = utilVec->fg; fg && fg->hasColumns()) {
            Tcolumns& cols = fg->columns();
            for (int32_t i = 0; i < cols.getcount(); ++i) {
                Hcombo->add("data: " + cols.getName(i), i);
                Vcombo->add("data: " + cols.getName(i), i);
            }
        }
        Hcombo->setIndex(0);
        Vcombo->setIndex(0);
        break;
    }
    default:
        break;
    }
    buildY_ += gp(4);
    addSaveButton(true);
    return height;
}

// The controls of the operation's first step, under the source file's button. Each group's
// builder answers the panel's height in design pixels, or 0 when the controls' own height serves.
void TvecParam::buildStep1() {
    // The old controls must go first, as the builders only fill the pointers they need and count
    // on the others being null.
    clear();
    buildY_ = gp(4);
    openBut = addOpenButton(uword("Change source file"), "utility");
    int32_t height = 0;
    switch (topid) {
    case 5:
        height = buildTopology();
        break;
    case 6:
        height = buildClip();
        break;
    case 7:
        height = buildOverlay();
        break;
    case 8:
        height = buildAttributeTransfer();
        break;
    case 9:
        height = buildBuffer();
        break;
    case 12:
        height = buildDuplicates();
        break;
    case 13:
        height = buildAppend();
        break;
    case 10:
        height = buildTransform();
        break;
    case 14:
        height = 142;
        xedit = addEdit(twoDecimals(utilVec->dx), uword("maximum spacing of vertices"), "m");
        refreshBut = addRefreshButton(uword("Refresh preview"), false);
        addSaveButton(true);
        break;
    case 11:
        height = buildCaptionChanges();
        break;
    case 16:
        height = buildTextChanges();
        break;
    default:
        addSaveButton(true);
        break;
    }
    // Operation 1111 also uses fieldCombo, but for its own fixed list of arrow types, which
    // refreshFields() would replace with data columns.
    if (fieldCombo && id != 1111)
        refreshFields();
    // Sizes each list to its entries, between 20 and 240 design pixels. This comes after the
    // builders because the entries must be in the list before its natural height is known.
    for (TlistBox* l : {fieldBox, fieldBox2})
        if (l)
            l->setHeight(std::max(gp(20), std::min(l->getNheight(), gp(240))));
    design_ = height > 0 ? gp(height) : buildY_ + gp(4);
    // The builder returned 0 for 1103 because its height depends on two lists; it is worked out
    // here from both of them plus a fixed allowance.
    if (id == 1103 && fieldBox && fieldBox2)
        design_ = gp(96 + 18) + fieldBox->getNheight() + fieldBox2->getNheight();
    // The table heights of the operations; the others take their controls' height.
    setHeight(height > 0 || id == 1103 ? design_ : buildY_ + gp(4));
}

// Switches on what needed a second file, without rebuilding, so the file button and its chosen
// name stay as they are. Groups other than 7 and 8 have nothing to enable here.
void TvecParam::enableStep2() {
    TutilityVec& e = *utilVec;
    if (topid == 7) {
        for (TcheckBox* b :
             {allbox, bothBox, Abox, Bbox, notAbox, notBbox, inheritAbox, inheritBbox})
            if (b)
                b->setEnabled(true);
        if (saveBut)
            saveBut->setEnabled(true);
    } else if (topid == 8 && fieldBox) {
        mergeBox->setEnabled(true);
        fieldBox->setEnabled(true);
        fieldBox->clear();
        fillColumns(*fieldBox,
                    {{"default caption", gobcol::caption},
                     {"default id", gobcol::id},
                     {"default style number", gobcol::styleNumber}},
                    "general", e.fg2.get());
        // Every attribute starts ticked, and colList is filled alongside so that the engine and
        // the list agree. Ticks changed later are not followed one by one; save() reads the list
        // again.
        e.colList.clear();
        for (int32_t i = 0; i < fieldBox->count(); ++i) {
            fieldBox->setSelected(i, true);
            e.colList.push_back(fieldBox->getID(i));
        }
        saveBut->setEnabled(true);
    }
}

// Offers the attributes by which duplicates can be recognised. With two files only columns whose
// names occur in both are listed; with one file, all of its columns. Any earlier choice in colList
// is dropped, since its ids belong to the old list.
void TvecParam::LoadFields(TlistBox& list) {
    TutilityVec& e = *utilVec;
    list.clear();
    e.colList.clear();
    list.add(word("general", "default caption"), gobcol::caption);
    list.add(word("general", "qv id"), gobcol::id);
    if (e.fg2) {
        if (e.fg && e.fg->hasColumns() && e.fg2->hasColumns()) {
            Tcolumns& first = e.fg->columns();
            Tcolumns& second = e.fg2->columns();
            for (int32_t i = 0; i < second.getcount(); ++i)
                for (int32_t k = 0; k < first.getcount(); ++k)
                    if (first.getName(k) == second.getName(i)) {
                        // The id is the column's index in the first file, not the second. If the
                        // first file has "name" and "code" and the second only "code", the entry
                        // is "code" with id 1. The break keeps a repeated name in the first file
                        // from adding a second entry.
                        list.add(second.getName(i), k);
                        break;
                    }
        }
    } else if (e.fg && e.fg->hasColumns()) {
        Tcolumns& cols = e.fg->columns();
        for (int32_t i = 0; i < cols.getcount(); ++i)
            list.add(cols.getName(i), i);
    }
}

// Refills the attribute list of the current operation after its source has changed. The tests run
// from particular groups to the general fieldCombo case, and only the first that matches is acted
// on.
void TvecParam::refreshFields() {
    TutilityVec& e = *utilVec;
    auto size = [](TlistBox* l) {
        if (l)
            l->setHeight(std::max(gp(20), std::min(l->getNheight(), gp(240))));
    };
    if (topid == 12 && fieldBox2) {
        fieldBox2->clear();
        fillColumns(*fieldBox2, {{"default caption", gobcol::caption}, {"qv id", gobcol::id}},
                    "general", e.fg);
        size(fieldBox2);
        // The refill loses the selected attribute, so saving is blocked until one is clicked
        // again.
        saveBut->setEnabled(false);
    } else if (topid == 13 && fieldBox2) {
        LoadFields(*fieldBox2);
        size(fieldBox2);
        saveBut->setEnabled(e.fg2 != nullptr);
    } else if (id == 504 && fieldBox) {
        fieldBox->clear();
        fillColumns(*fieldBox,
                    {{"default caption", gobcol::caption},
                     {"qv id", gobcol::id},
                     {"style number", gobcol::styleNumber}},
                    "general", e.fg1.get());
        // The old ticks are gone with the old entries, so a preview has to wait for a new click.
        refreshBut->setEnabled(false);
        size(fieldBox);
    } else if (topid == 9 && fieldBox) {
        size(fieldBox);
    } else if (fieldCombo && id != 1111) {
        // The value source. "fixed value" is always offered, so that a source without columns
        // still takes the typed value.
        fieldCombo->clear();
        // Columns use their index as id, so 999 marks the typed value for comboChanged() and
        // previewTexts(), provided a source has fewer than 1000 columns.
        fieldCombo->add("fixed value", 999);
        if (e.fg && e.fg->hasColumns()) {
            Tcolumns& cols = e.fg->columns();
            for (int32_t i = 0; i < cols.getcount(); ++i)
                fieldCombo->add(cols.getName(i), i);
        }
        fieldCombo->setIndex(0);
    }
}

// ---- events

void TvecParam::doClick(plat::TObject* sender) {
    if (!utilVec)
        return;
    // All control events pass through here, so an exception from reading, transforming or writing
    // ends as a logged message instead of leaving the event handler.
    try {
        log(std::string("doClick ") + (sender ? sender->ClassName() : std::string("none")));
        TutilityVec& e = *utilVec;
        // The sender test comes before each comparison because an unused control pointer is null,
        // and a null sender would otherwise match it.
        if (sender && sender == openBut) {
            openSource(openBut->fname);
            return;
        }
        if (sender && sender == secondBut) {
            readSecond(secondBut->fname);
            return;
        }
        if (sender && sender == refreshBut) {
            if (topid == 9)
                applyBuffer();
            else
                refresh();
            return;
        }
        if (sender && sender == saveBut) {
            save(saveBut->fname);
            return;
        }
        if (auto* ed = dynamic_cast<Tedit*>(sender)) {
            editChanged(ed);
            return;
        }
        // The box was moved on the map: the engine takes the new extent, and the edits show it if
        // this operation has them. xedit stands for all four, which buildClip() creates together.
        if (sender && vpb && sender == vpb) {
            e.clipx1 = vpb->extent.left;
            e.clipy1 = vpb->extent.bottom;
            e.clipx2 = vpb->extent.right;
            e.clipy2 = vpb->extent.top;
            if (xedit) {
                xedit->settext(twoDecimals(e.clipx1));
                yedit->settext(twoDecimals(e.clipy1));
                x2edit->settext(twoDecimals(e.clipx2));
                y2edit->settext(twoDecimals(e.clipy2));
            }
            return;
        }
        // Has to come before the general combo branch below, as duplicateBox is a TcomboBox too
        // and comboChanged() has no case for it.
        if (sender && sender == duplicateBox) {
            const int32_t rule = duplicateBox->getselId();
            fieldBox2->setEnabled(rule == 2 || rule == 3);
            return;
        }
        if (auto* c = dynamic_cast<TcomboBox*>(sender)) {
            comboChanged(c);
            return;
        }
        if (sender && (sender == lineslider || sender == percentSlider)) {
            sliderChanged();
            return;
        }
        // Has to come before the general list branches: the one for fieldBox does nothing for
        // 1103, and the one for fieldBox2 would overwrite colList.
        if (id == 1103 && sender && (sender == fieldBox || sender == fieldBox2)) {
            (sender == fieldBox ? e.iValue : e.iValue2) = static_cast<TlistBox*>(sender)->selId();
            redraw();
            return;
        }
        if (sender && sender == fieldBox) {
            if (id == 502) {
                e.colList = checkedIds(*fieldBox);
                // The link levels depend on the chosen columns, so they are remade before the
                // redraw that shows them.
                if (e.lil)
                    e.lil->RemakeLinkLevels();
                redraw();
            } else if (id == 504) {
                e.colList = checkedIds(*fieldBox);
                refreshBut->setEnabled(true);
                redraw();
            } else if (topid == 9) {
                // Entry 0 is the fixed width. With a data field the typed width does not matter,
                // so Apply is allowed even when dw is not positive.
                const bool fixed = fieldBox->itemIndex() == 0;
                widEdit->setEnabled(fixed);
                refreshBut->setEnabled(e.dw > 0 || !fixed);
            }
            return;
        }
        if (sender && sender == fieldBox2) {
            saveBut->setEnabled(true);
            // Only one attribute can be tested for duplicates, so the whole list is replaced by a
            // single id.
            e.colList = {fieldBox2->selId()};
            return;
        }
        if (auto* b = dynamic_cast<TcheckBox*>(sender)) {
            radioClick(b);
            return;
        }
    } catch (const std::exception& ex) {
        log(std::string("vector operation failed: ") + ex.what());
        message(ex.what());
    }
}

// Loads a new source into the variable lent through sourceVar, or into the panel's own if none was
// lent. If the engine refuses the file, the panel is left without refreshing its fields and
// onFileChanged is not raised.
void TvecParam::openSource(const std::string& file) {
    if (file.empty())
        return;
    TutilityVec& e = *utilVec;
    std::unique_ptr<TgobArray>& var = sourceVar ? *sourceVar : ownSource_;
    // This runs inside the event of openBut. A setStep(1) arriving during step1() would call
    // clear() and delete that very button, so step changes are ignored until the call returns.
    supress = true;
    const bool ok = e.step1(topid, id, var, file);
    supress = false;
    if (!ok) {
        message(uword("this file cannot be used") + ": " + file);
        return;
    }
    // Because the rebuild was suppressed, the lists that show the source's columns are refilled by
    // hand.
    if (topid == 12 || topid == 13 || id == 504)
        refreshFields();
    if (topid == 9 && refreshBut)
        refreshBut->setEnabled(e.dw > 0);
    invalidate();
    onFileChanged.raise(this);
}

// Reads the clipping, overlay, attribute or appended file into fg2, then continues as the
// operation requires. An empty name means nothing was chosen and changes nothing.
void TvecParam::readSecond(const std::string& file) {
    if (file.empty())
        return;
    TutilityVec& e = *utilVec;
    // An overlay needs polygons, so the file is checked for them before it is read in full.
    if (topid == 7 && !r_Dra::DRAcontains(file, typeSet({obPolygon}))) {
        message(uword("this file does not contain any polygons"));
        return;
    }
    // Read into a separate array first, so that a file that fails to load leaves the previous fg2
    // in place.
    auto second = std::make_unique<TgobArray>();
    TreadDra2 reader;
    if (!reader.Read(*second, file)) {
        message(reader.ferr.empty() ? uword("this file cannot be used") + ": " + file
                                    : reader.ferr);
        return;
    }
    second->updateBounds();
    e.fg2 = std::move(second);
    invalidate();
    // Appending and clipping by a file need no further preparation and are just shown; the other
    // operations go on to the engine's second step.
    if (topid == 13) {
        refreshFields();
        redraw();
    } else if (id == 602) {
        redraw();
    } else {
        e.step2();
    }
}

void TvecParam::editChanged(Tedit* ed) {
    TutilityVec& e = *utilVec;
    if (ed == snapEdit || ed == minEdit || ed == maxEdit || ed == narrowEdit) {
        refreshBut->setEnabled(true);
        return;
    }
    if (ed == widEdit) {
        double v = 0;
        const bool ok = typedNumber(ed->gettext(), v) && v > 0;
        // The engine keeps the last good width while the text is unusable: after 25, typing 0
        // leaves dw at 25 but disables Apply.
        if (ok)
            e.dw = v;
        refreshBut->setEnabled(ok);
        return;
    }
    if (topid == 6) {
        clipEdit(ed);
        return;
    }
    // Operations 1011 and 1012 match none of the cases below, so typing in their edits changes
    // nothing yet; prepareSave() reads them when the result is saved.
    double v = 0;
    const bool isNumber = typedNumber(ed->gettext(), v);
    if ((id == 1021 || topid == 14) && ed == xedit) {
        // A spacing of 0 or less is never taken while typing.
        if (isNumber && v > 0) {
            e.dx = v;
            refreshBut->setEnabled(true);
        }
        return;
    }
    if (id == 1101 && ed == Redit) {
        if (isNumber) {
            // Radians for the preview: 90 typed gives about 1.571. prepareSave() stores the same
            // angle with the opposite sign.
            e.dr = v * std::numbers::pi / 180;
            redraw();
        }
        return;
    }
    if (id == 1102) {
        if (isNumber) {
            (ed == xedit ? e.dx : e.dy) = v;
            redraw();
        }
        return;
    }
    if (id == 1105 && ed == snapEdit) {
        e.strValue = ed->gettext();
        redraw();
        return;
    }
    if ((id == 1603 || id == 1604) && ed == Redit) {
        // Text that is not a number leaves the last value and the preview as they were. For 1604
        // the value stays in degrees, unlike the rotation of 1101.
        if (isNumber) {
            e.dr = v;
            previewTexts();
        }
        return;
    }
}

// Takes one typed edge of the clip box. The change is tried on copies and taken only if the whole
// box is valid, so a half-typed number cannot leave the engine with a bad extent.
void TvecParam::clipEdit(Tedit* ed) {
    TutilityVec& e = *utilVec;
    if (!e.fg)
        return;
    double v = 0;
    if (!typedNumber(ed->gettext(), v))
        return;
    double x1 = e.clipx1, y1 = e.clipy1, x2 = e.clipx2, y2 = e.clipy2;
    (ed == xedit ? x1 : ed == yedit ? y1 : ed == x2edit ? x2 : y2) = v;
    // The box stays inside the source's bounds, edges included, and keeps a positive size.
    const TgobArray& src = *e.fg;
    // With a source from 0 to 100 and a box from 10 to 50, a minimum X of 60 is refused because it
    // passes the maximum, and -5 because it leaves the source. The edit keeps the refused text
    // while the engine keeps the old box.
    if (x1 < src.x1 || y1 < src.y1 || x2 > src.x2 || y2 > src.y2 || !(x1 < x2) || !(y1 < y2))
        return;
    e.clipx1 = x1;
    e.clipy1 = y1;
    e.clipx2 = x2;
    e.clipy2 = y2;
    // Moves the box on the map to the accepted values, the reverse of what doClick() does when the
    // box itself is changed.
    if (vpb) {
        vpb->extent.left = x1;
        vpb->extent.bottom = y1;
        vpb->extent.right = x2;
        vpb->extent.top = y2;
        vpb->refresh();
    }
}

// Works out the preview of the operations that have a refresh button, except buffers, which use
// applyBuffer(). save() also calls it for 501 and 504, so it must not depend on the button having
// been pressed.
void TvecParam::refresh() {
    TutilityVec& e = *utilVec;
    if (id == 501) {
        // These four are read only now, since typing in them does no more than enable the button.
        // Text that is not a number counts as 0.
        e.snap = numberOrZero(snapEdit->gettext());
        e.minsize = numberOrZero(minEdit->gettext());
        e.maxsize = numberOrZero(maxEdit->gettext());
        e.narrowness = numberOrZero(narrowEdit->gettext());
        if (e.fg)
            (void)e.Transform(*e.fg, 501);
    } else if (id == 1021 || topid == 14) {
        e.dx = numberOrZero(xedit->gettext());
        // The transform changes fg in place, so each refresh has to start from the source as it
        // was; otherwise a new spacing would be applied on top of the previous result.
        restoreOriginal();
        if (e.fg)
            (void)e.Transform(*e.fg, id);
    } else if (id == 504) {
        // The result goes into a new array, so nothing of an earlier merge remains and fg1 can be
        // merged again with other attributes.
        e.fg2 = std::make_unique<TgobArray>();
        if (e.fg1) {
            TpolyNet net;
            net.JoinOnAttributes(*e.fg1, *e.fg2, e.colList);
            e.fg2->updateBounds();
        }
    }
    // The preview now matches the settings, and the button stays disabled until one of them
    // changes.
    if (refreshBut)
        refreshBut->setEnabled(false);
    redraw();
}

void TvecParam::applyBuffer() {
    TutilityVec& e = *utilVec;
    TgobArray* current = e.getG();
    if (!current)
        return;
    auto zones = std::make_unique<TgobArray>();
    // The buffer is built in a copy, because the set from getG() is the engine's own and must not
    // be altered.
    zones->copy(*current);
    zones->updateBounds();
    const int32_t field = fieldBox ? fieldBox->selId() : -99;
    const bool keep = residualBox && residualBox->checked();
    // When no zone results, the copy still holds source objects, so it is emptied before it
    // becomes fg2. Otherwise the source would be shown as if it were the buffer.
    if (!e.doBuffer(*zones, id, keep, e.dw, field)) {
        zones->clearObjects();
        e.fg2 = std::move(zones);
        message(uword("no valid buffer zones found"));
    } else {
        e.fg2 = std::move(zones);
    }
    refreshBut->setEnabled(false);
    saveBut->setEnabled(true);
    redraw();
}

void TvecParam::radioClick(TcheckBox* b) {
    TutilityVec& e = *utilVec;
    if (topid == 9) {
        // The choice is not stored here; applyBuffer() reads the box when Apply is pressed, so it
        // is enough to offer Apply again.
        if (refreshBut)
            refreshBut->setEnabled(true);
        return;
    }
    if (topid == 8 && b == mergeBox) {
        e.merge = mergeBox->checked();
        return;
    }
    if (topid == 12 && (b == firstBox || b == lastBox)) {
        // Sets both boxes from the one clicked, so exactly one stays checked, even when the
        // checked one is clicked again. iValue is then 1 for the first occurrence and 0 for the
        // last.
        firstBox->setchecked(b == firstBox);
        lastBox->setchecked(b == lastBox);
        e.iValue = firstBox->checked() ? 1 : 0;
        return;
    }
    if (topid == 7) {
        // The position in this array is the index into pieceChoice. The two inherit boxes are not
        // in it, so clicking them changes neither the radio boxes nor the preview.
        const std::array<TcheckBox*, 6> radios{allbox, bothBox, Abox, Bbox, notAbox, notBbox};
        if (std::find(radios.begin(), radios.end(), b) == radios.end())
            return;
        for (size_t i = 0; i < radios.size(); ++i) {
            radios[i]->setchecked(radios[i] == b);
            e.pieceChoice[i] = radios[i] == b;
        }
        redraw();
    }
}

// ---- saving

void TvecParam::restoreOriginal() {
    // Puts the unchanged copy back into fg, so that a transform can be run again from the start.
    // Without a copy fg stays as it is.
    TutilityVec& e = *utilVec;
    if (e.fg && e.fOriginal) {
        e.fg->copy(*e.fOriginal);
        e.fg->updateBounds();
    }
}

void TvecParam::comboChanged(TcomboBox* c) {
    TutilityVec& e = *utilVec;
    if (c == numBox) {
        e.iValue = numBox->getselId();
        redraw();
    } else if (c == Hcombo || c == Vcombo) {
        // Both values are read again whichever combo changed, because the transform applies them
        // together.
        e.iValue = Hcombo->getselId();
        e.iValue2 = Vcombo->getselId();
        if (e.fg)
            (void)e.Transform(*e.fg, 1605);
        redraw();
    } else if (c == fieldCombo) {
        e.iValue = fieldCombo->getselId();
        // With a data column as the source the typed value has no effect, so its edit is disabled;
        // choosing "fixed value" gives it back.
        const bool fixed = e.iValue == 999;
        if (id == 1105)
            snapEdit->setEnabled(fixed);
        else if (Redit)
            Redit->setEnabled(fixed);
        if (id == 1603 || id == 1604)
            previewTexts();
        else
            redraw();
    }
}

void TvecParam::sliderChanged() {
    TutilityVec& e = *utilVec;
    // Both sliders are read on either change. lround() rounds halves away from zero, so 12.5 gives
    // 13 and -12.5 gives -13.
    e.iValue = static_cast<int32_t>(std::lround(lineslider->position()));
    e.iValue2 = static_cast<int32_t>(std::lround(percentSlider->position()));
    redraw();
}

void TvecParam::previewTexts() {
    TutilityVec& e = *utilVec;
    // A fixed height of 0 or less is not applied for 1603, while an angle may have any value. A
    // choice other than 999 takes the value from a column, so the typed one need not be positive.
    if (e.fg && (id == 1604 || e.dr > 0 || e.iValue != 999))
        (void)e.Transform(*e.fg, id);
    redraw();
}

// Reads the edits and combos once more and runs the transform whose result is about to be written,
// so that a save does not depend on a preview having been made. Groups not listed here do this
// work in save() itself.
void TvecParam::prepareSave() {
    TutilityVec& e = *utilVec;
    auto value = [](Tedit* ed) { return ed ? numberOrZero(ed->gettext()) : 0.0; };
    switch (topid) {
    case 10:
        if (id == 1011 || id == 1012) {
            e.dx = value(xedit);
            e.dy = value(yedit);
        }
        if (id == 1012) {
            e.dr = value(Redit) * std::numbers::pi / 180;
            e.df = value(fEdit);
        }
        if (id == 1021) {
            e.dx = value(xedit);
            // A preview may already have changed fg, and saving must not apply the spacing a
            // second time.
            restoreOriginal();
        }
        if (id == 1011 || id == 1012 || id == 1021) {
            if (TgobArray* g = e.getG())
                (void)e.Transform(*g, id);
        }
        break;
    case 14:
        e.dx = value(xedit);
        restoreOriginal();
        if (e.fg)
            (void)e.Transform(*e.fg, id);
        break;
    case 11:
        if (id == 1101) {
            // The preview turns labels the way the user reads the angle; stored rotations run
            // the other way.
            e.dr = -value(Redit) * std::numbers::pi / 180;
            e.iValue = fieldCombo->getselId();
        } else if (id == 1102) {
            e.dx = value(xedit);
            e.dy = value(yedit);
        } else if (id == 1105) {
            e.strValue = snapEdit->gettext();
            e.iValue = fieldCombo->getselId();
        } else if (id == 1111) {
            e.iValue = fieldCombo->getselId();
        }
        if (e.fg)
            (void)e.Transform(*e.fg, id);
        break;
    case 16:
        if (id == 1603 || id == 1604) {
            e.iValue = fieldCombo->getselId();
            e.dr = value(Redit);
        } else if (id == 1605) {
            e.iValue = Hcombo->getselId();
            e.iValue2 = Vcombo->getselId();
        }
        if (TgobArray* g = e.getG())
            (void)e.Transform(*g, id);
        break;
    default:
        break;
    }
}

// Runs what the operation still needs and writes the array that holds its result, which differs by
// group: fg2 for topology and buffers, fg1 for clipping, attribute transfer and captions, fg for
// appending, and getG() for the others.
void TvecParam::save(const std::string& file) {
    if (file.empty())
        return;
    TutilityVec& e = *utilVec;
    log("saveBut " + std::to_string(topid));
    switch (topid) {
    case 5:
        if (id == 504) {
            // Merges anew on every save, so the file follows the current ticks even if the preview
            // was never refreshed.
            refresh();
            if (e.fg2)
                (void)writeResult(*e.fg2, file);
            return;
        }
        // Sliver removal can be saved without a preview; the refresh here makes the missing result
        // from the values in the edits.
        if (!e.fg2 && id == 501)
            refresh();
        if (!e.fg2) {
            message(uword("no data - use ") + "\"" + uword("refresh preview") + "\"");
            return;
        }
        log("fg2.count " + std::to_string(e.fg2->getcount()));
        (void)writeResult(*e.fg2, file);
        return;
    case 6: {
        TgobArray* g = e.getG();
        if (!g)
            return;
        (void)e.Transform(*g, id);
        // The array written is fg1, whichever one getG() supplied as the input.
        if (e.fg1)
            (void)writeResult(*e.fg1, file);
        return;
    }
    case 7: {
        TgobArray* g = e.getG();
        if (!g)
            return;
        const bool wantA = inheritAbox && inheritAbox->checked();
        const bool wantB = inheritBbox && inheritBbox->checked();
        if ((wantA || wantB) && e.twoFiles) {
            // Inherited attributes go into an array of their own, which is written in place of g,
            // so the array behind the preview is not the one that receives them.
            std::unique_ptr<TgobArray> inherited;
            e.twoFiles->inheritAttributes(*g, inherited, wantA, wantB);
            if (inherited)
                (void)writeResult(*inherited, file);
            return;
        }
        (void)writeResult(*g, file);
        return;
    }
    case 8:
        // Clicks on this list are not handled in doClick() for group 8, so the ticks are read at
        // the last moment before step3() uses them.
        if (fieldBox)
            e.colList = checkedIds(*fieldBox);
        (void)e.step3();
        if (e.fg1)
            (void)writeResult(*e.fg1, file);
        return;
    case 9:
        if (e.fg2)
            (void)writeResult(*e.fg2, file);
        return;
    case 12:
        if (e.fg)
            (void)e.Transform(*e.fg, 12);
        if (TgobArray* g = e.getG())
            (void)writeResult(*g, file);
        return;
    case 10:
    case 14:
    case 16: {
        // The transform runs before getG() is asked for the array, so what is written holds the
        // new values.
        prepareSave();
        if (TgobArray* g = e.getG())
            (void)writeResult(*g, file);
        // The preview shows the untransformed source again, and a further save starts from it.
        if (id == 1011 || id == 1012 || id == 1021)
            restoreOriginal();
        redraw();
        return;
    }
    case 11:
        prepareSave();
        if (e.fg1)
            (void)writeResult(*e.fg1, file);
        redraw();
        return;
    case 13:
        // With no second file the merge is skipped and fg is written as it stands. The attribute
        // id counts columns of the first file, as LoadFields() set it up.
        if (e.fg && e.fg2)
            e.mergeFiles(*e.fg, *e.fg2, duplicateBox->getselId(), fieldBox2->selId());
        if (e.fg)
            (void)writeResult(*e.fg, file);
        return;
    default:
        if (TgobArray* g = e.getG())
            (void)writeResult(*g, file);
        return;
    }
}

// Lists the boundaries, the outline and one entry for each level up to maxLevel. The level is
// coded as an offset from kSaveOutline, so level 2 has the id kSaveOutline + 2, and
// saveHierarchy() subtracts it again. Without links only the first two entries appear.
std::vector<std::pair<std::string, int32_t>> TvecParam::hierarchyMenu() const {
    std::vector<std::pair<std::string, int32_t>> out;
    out.emplace_back(uword("save boundaries"), kSaveBoundaries);
    out.emplace_back(uword("save level 0 polygons (the outline)"), kSaveOutline);
    const int32_t top = utilVec && utilVec->lil ? utilVec->lil->maxLevel : 0;
    for (int32_t i = 1; i <= top; ++i)
        out.emplace_back(uword("save level " + std::to_string(i) + " polygons "), kSaveOutline + i);
    return out;
}

// Fills the menu from the current levels through hierarchyMenu(), so its length follows the
// hierarchy at that time.
void TvecParam::doPopulate(plat::TObject* /*sender*/) {
    if (!quickBut || !quickBut->root)
        return;
    for (const auto& [text, mid] : hierarchyMenu())
        quickBut->root->add(text, mid);
}

void TvecParam::doQuick(plat::TObject* /*sender*/) {
    // A result below kSaveBoundaries means that no entry of this menu was chosen, and no file is
    // asked for.
    const int32_t menuId = quickBut ? quickBut->resultId : -1;
    if (menuId < kSaveBoundaries)
        return;
    if (fieldBox)
        utilVec->colList = checkedIds(*fieldBox);
    const std::string file = pickFile(true, drawingTypes(), "utility", quickBut);
    if (file.empty())
        return;
    (void)saveHierarchy(menuId, file);
}

// Writes one output of the hierarchy: the boundary lines, the outline or the polygons of one
// level. It returns false without writing if there are no links, no source or no such level.
bool TvecParam::saveHierarchy(int32_t menuId, const std::string& file) {
    TutilityVec& e = *utilVec;
    if (!e.lil || !e.fg1)
        return false;
    if (fieldBox)
        e.colList = checkedIds(*fieldBox);
    TgobArray out;
    if (menuId == kSaveBoundaries) {
        e.lil->SaveAsLines(out, 99);
        return writeResult(out, file);
    }
    if (menuId == kSaveOutline) {
        e.lil->SavePolys(out, 0);
        return writeResult(out, file);
    }
    const int32_t level = menuId - kSaveOutline;
    // Guards against an id that does not belong to the menu, or that was offered when there were
    // more levels.
    if (level < 1 || level > e.lil->maxLevel)
        return false;
    e.lil->levelNames.clear();
    bool anyName = false, anyEmpty = false;
    std::vector<std::string> parts;
    for (int32_t i = 0; i < e.fg1->getcount(); ++i) {
        std::string joined;
        if (Tgob* gob = e.fg1->getItem(i)) {
            // The caption parts of an object are joined with a bar, so "Kent" and "Dover" become
            // "Kent|Dover".
            e.getLevelCaption(parts, *gob);
            for (size_t k = 0; k < parts.size(); ++k)
                joined += (k ? "|" : "") + parts[k];
        }
        (joined.empty() ? anyEmpty : anyName) = true;
        // A name is added for every object, empty ones included, so that position i in levelNames
        // still belongs to object i of fg1.
        e.lil->levelNames.push_back(joined);
    }
    // With no caption at all there is nothing to tell the areas of this level apart by, so no file
    // is written. If only some are missing the file is written and the user is told afterwards.
    if (!anyName) {
        message(uword("No valid captions were found"));
        return false;
    }
    e.lil->SavePolys(out, level);
    if (!writeResult(out, file))
        return false;
    if (anyEmpty)
        message(uword("Not all of the polygons had captions"));
    return true;
}

// ---- layout and painting

void TvecParam::resize() {
    TQVcontrol::resize();
    doResize();
}

void TvecParam::doResize() {
    // Stretches these controls to 8 from the right edge but never below 40. At a scale of 1, a
    // panel 300 wide ends them at 292, so a list at 8 becomes 284 wide.
    const int32_t right = width() - gp(8);
    for (plat::ui::TControl* c :
         {static_cast<plat::ui::TControl*>(fieldBox), static_cast<plat::ui::TControl*>(fieldBox2),
          static_cast<plat::ui::TControl*>(duplicateBox)})
        if (c)
            c->setWidth(std::max(gp(40), right - c->left()));
}

void TvecParam::paint() {
    // An exception is only logged here, without a message box, because showing one during painting
    // could cause another paint and so repeat itself.
    try {
        TQVcontrol::paint();
        if (!fontman)
            return;
        plat::gfx::Canvas& c = canvas();
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        // Draws a file name under its button, shortened to the width that leaves equal margins on
        // both sides. addOpenButton() keeps 20 pixels free below the button for it.
        auto nameUnder = [&](const plat::ui::TControl* b, const std::string& path) {
            if (!b || path.empty())
                return;
            const int32_t w = width() - 2 * b->left();
            const TRect box{b->left(), b->top(), b->left() + w, b->top() + b->height()};
            fontman->CaptionB(c, box, Tos::shortenedFilename(c, w, path));
        };
        c.font().setColor(kBlue);
        if (utilVec)
            nameUnder(openBut, utilVec->filename);
        if (secondBut)
            nameUnder(secondBut, secondBut->fname);
        c.font().setColor(0);
        // The captions are drawn by the panel and are not controls, so they follow the captions_
        // list that the builders filled together with the controls.
        for (const Caption& cap : captions_) {
            if (cap.above)
                fontman->CaptionT(c, cap.control, cap.text);
            else
                fontman->CaptionL(c, cap.control, cap.text);
            if (!cap.unit.empty())
                fontman->CaptionR(c, cap.control, cap.unit);
        }
        // The scale bar helps to judge the snap and sliver sizes against the map, so it needs a
        // view for its scale. At a scale of 1 it starts at 120 + 8 = 128 and, in a panel 300 wide,
        // has 300 - 16 - 128 = 156 to fill.
        if (id == 501 && fview && minEdit && openBut) {
            const int32_t x = minEdit->left() + gp(8);
            TosDraw::DrawMiniScaleBar(c, x, openBut->top() + openBut->height(),
                                      width() - gp(16) - x, fview->scale());
        }
        // Puts the brush back to solid, as the canvas keeps its settings after this call.
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    } catch (const std::exception& ex) {
        log(std::string("error ") + ex.what());
    }
}

} // namespace qv
