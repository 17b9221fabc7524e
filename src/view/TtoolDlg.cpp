/*
 * Implements small modal dialogs that ask for the settings of an editing tool and remember them in
 * an ini. TtoolDlg holds the common course: a derived constructor creates its controls and
 * captions and calls start, which loads the stored values, sizes the dialog and lays it out.
 * execute shows the dialog and, on OK, calls accept, which checks the input, fills the public
 * results and writes the settings back. The settings are optional: without an ini the dialogs open
 * with defaults and store nothing.
 */
#include "view/TtoolDlg.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/r_edit_p.h"
#include "foundation/TQVini.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "storage/Tcolumns.h"
#include "view/TtoolOptions.h"

#include <algorithm>
#include <cmath>

namespace qv {

using namespace plat::ui;
using namespace r_edit_detail;

namespace {

// The merge list's fixed rows and the words that stand for them in the settings.
struct MergeKey {
    // The fixed rows have negative ids because the columns added to the same list use their index,
    // from 0 up, as id.
    int32_t id;
    // key is the form kept in the settings and is not translated; text is what the list shows,
    // passed through word().
    const char* key;
    const char* text;
};
constexpr MergeKey kMergeKeys[] = {{-10, "caption", "with same caption"},
                                   {-4, "id", "with same ID"},
                                   {-2, "style number", "with same style number"}};

} // namespace

// Formats a number for an edit field in the user's own notation, or in UK notation when there is
// no os.
std::string userNumberText(double value) {
    return os ? os->DoubleToString(2, value) : Tos::DoubleToStringUK(2, value);
}

// ---- TtoolDlg

TtoolDlg::TtoolDlg(TComponent* aowner, TQVini* toolsini) : TmodalControl(aowner), ini(toolsini) {
    onPostResize = {this, &TtoolDlg::doLayout};
}

// Call this from the derived constructor once its controls exist. load and layOut belong to the
// derived class and use those controls without a null check, and a call from the base constructor
// would not reach them.
void TtoolDlg::start(int32_t designHeight) {
    load();
    setBounds(left(), top(), gp(300), gp(designHeight));
    doLayout(this);
}

// Returns false both when the dialog is not confirmed and when accept refuses the input. The
// settings are written in accept, so cancelling leaves them as they were; read the results only
// after true.
bool TtoolDlg::execute(int32_t x, int32_t y) {
    if (TmodalControl::execute(x, y) != mrOk)
        return false;
    return accept();
}

void TtoolDlg::doLayout(plat::TObject*) {
    layOut();
    invalidate();
}

// A stored buffer option 2 comes from the polygon list; in the list for a line, with ids 10 to 14,
// it is not found and row 10 is chosen.
void TtoolDlg::selectId(TlistBox* box, int32_t id) {
    box->setItemID(id);
    // A stored option this list does not offer (another object type's) falls back to the first.
    if (box->getItemId() < 0 && box->count() > 0)
        box->setItemIndex(0);
}

// The id identifies a row from here on, so the order and the translated wording can change without
// upsetting stored options.
void TtoolDlg::fillList(TlistBox* box, const std::string& group,
                        const std::vector<std::pair<int32_t, std::string>>& rows) {
    for (const auto& [id, text] : rows)
        box->add(word(group, text), id);
}

std::string TtoolDlg::readText(std::string_view key) const {
    return ini ? toolText(*ini, key) : std::string(toolKey(key).def);
}

double TtoolDlg::readReal(std::string_view key) const {
    // Defaults are kept as text in UK notation, so they are parsed that way whatever the user's
    // notation is.
    return ini ? toolReal(*ini, key) : Tos::StrToDoubleUK(toolKey(key).def);
}

int32_t TtoolDlg::readInt(std::string_view key) const {
    // Without settings the answer is 0, which need not be an id in the list; selectId then picks
    // the first row.
    return ini ? toolInt(*ini, key) : 0;
}

void TtoolDlg::enableWithCaption(plat::ui::TControl* control, bool on) {
    // Returning early when nothing changes saves a repaint of the whole dialog on each keystroke,
    // as the change handlers come through here.
    if (!control || control->enabled() == on)
        return;
    control->setEnabled(on);
    // The labels are painted by the dialog in the control's state: they follow it.
    invalidate();
}

void TtoolDlg::paint() {
    TmodalControl::paint();
    if (!fontman)
        return;
    plat::gfx::Canvas& c = canvas();
    uiFont(c);
    c.font().setColor(0);
    // The captions are not controls: each is painted beside the control it names, so that control
    // must live as long as the dialog.
    for (const Caption& k : captions) {
        if (!k.left.empty())
            fontman->CaptionL(c, k.control, k.left);
        if (!k.right.empty())
            fontman->CaptionR(c, k.control, k.right);
    }
}

// ---- TcutDlg

TcutDlg::TcutDlg(TComponent* aowner, TQVini* toolsini) : TtoolDlg(aowner, toolsini) {
    wedit = new Tedit(this);
    wedit->setParent(this);
    optBox = new TlistBox(this);
    optBox->setParent(this);
    fillList(optBox, "edit",
             {{0, "Preserve buffer segments"},
              {1, "Delete buffer segments"},
              {2, "Merge buffer segments"}});
    captions = {{wedit, word("edit", "buffer width"), word("units", "metres")},
                {optBox, word("edit", "option"), ""}};
    start(120);
    // Attached after start, so that filling the field in load does not call the handler; load
    // calls it itself once the list is set.
    wedit->onChange = {this, &TcutDlg::doWidthChange};
}

void TcutDlg::load() {
    wedit->settext(userNumberText(readReal("temp cutter width")));
    selectId(optBox, readInt("temp cutter option"));
    doWidthChange(this);
}

// Text that is not a number counts as width 0. The option concerns the buffer, so its list is
// disabled unless there is a width.
void TcutDlg::doWidthChange(plat::TObject*) {
    double w = 0;
    if (!readNumber(wedit->gettext(), w))
        w = 0;
    enableWithCaption(optBox, w > 0);
}

// Unlike the buffer dialog this one takes a width of 0. Nothing is stored or changed when the
// number is refused.
bool TcutDlg::accept() {
    double w = 0;
    // A negative width would cut nothing sensible: refused as the palette refuses it.
    if (!readNumber(wedit->gettext(), w) || w < 0)
        return false;
    cutterwidth = w;
    // With no row selected the id is negative and becomes 0, the first option.
    cutterOption = std::max(optBox->getItemId(), 0);
    if (ini) {
        (void)writeToolReal(*ini, "temp cutter width", cutterwidth);
        writeToolInt(*ini, "temp cutter option", cutterOption);
    }
    return true;
}

void TcutDlg::layOut() {
    wedit->setBounds(gp(110), gp(8), gp(80), gp(20));
    // The three options whole, without a scroll bar, as long as they clear the buttons.
    const int32_t room = height() - gp(34) - gp(28);
    // For unscaled units and a height of 120, the room is 120 - 34 - 28 = 58. A list of 60 is cut
    // to 58, one of 50 is raised to the minimum of 54.
    optBox->setBounds(gp(110), gp(34), width() - gp(118),
                      std::max(gp(54), std::min(optBox->getNheight(), room)));
}

// ---- TbufferDlg

TbufferDlg::TbufferDlg(TComponent* aowner, TgobArray* collection, TQVini* toolsini)
    : TtoolDlg(aowner, toolsini) {
    // Gathers the object types present and the number of polygons, type 6. These decide the list,
    // the check box and its wording. Empty entries are passed over.
    if (collection) {
        for (int32_t i = 0; i < collection->count(); ++i) {
            const Tgob* ob = collection->getItem(i);
            if (!ob)
                continue;
            obTypes.insert(ob->obType());
            if (ob->obType() == 6)
                ++polygons;
        }
    }
    wedit = new Tedit(this);
    wedit->setParent(this);
    captions = {{wedit, word("edit", "buffer width"), word("units", "metres")}};
    int32_t designHeight = 56;
    const int32_t objects = collection ? collection->count() : 0;
    // Polygons come first, also in a mixed collection. The choices by side of a line are offered
    // just for a single object of type 2; otherwise there is no list and accept uses option 1.
    if (obTypes.count(6) || (obTypes.count(2) && objects == 1)) {
        optBox = new TlistBox(this);
        optBox->setParent(this);
        if (obTypes.count(6)) {
            fillList(optBox, "edit",
                     {{1, "External buffers"},
                      {2, "Polygon internal buffer"},
                      {0, "Polygon internal buffers and residues"}});
            retainBox = new TcheckBox(this);
            retainBox->setParent(this);
            retainBox->setCaption(word("edit", polygons == 1 ? "Retain original polygon"
                                                             : "Retain original polygons"));
            designHeight = 82;
        } else {
            fillList(optBox, "edit",
                     {{10, "buffer all around the line"},
                      {11, "buffer to the right of the line"},
                      {12, "offset line to the right"},
                      {13, "buffer to the left of the line"},
                      {14, "offset line to the left"}});
        }
        optBox->onClick = {this, &TbufferDlg::doListClick};
        captions.push_back({optBox, word("edit", "option"), ""});
    }
    // layOut needs this height, so it is set before start.
    listHeight = optBox ? optBox->getNheight() : 0;
    start(designHeight);
    // The design height leaves out the list, which is added here. With a list of height L the
    // check box ends at 34 + L + 4 + 20 = 58 + L of 82 + L units, which leaves 24 for the buttons.
    setBounds(left(), top(), width(), height() + listHeight);
    wedit->onChange = {this, &TbufferDlg::doWidthChange};
}

void TbufferDlg::load() {
    wedit->settext(userNumberText(readReal("buffer width")));
    doWidthChange(this);
    if (optBox)
        selectId(optBox, readInt("buffer option"));
    if (retainBox)
        retainBox->setchecked(readText("retain original polygons") == "yes");
    // Comes last because it sets the check box's state from the option selected above.
    doListClick(this);
}

void TbufferDlg::doWidthChange(plat::TObject*) {
    double w = 0;
    // w starts at 0, so unreadable text and widths of 0 or less both disable OK.
    okbut->setEnabled(readNumber(wedit->gettext(), w) && w > 0);
}

void TbufferDlg::doListClick(plat::TObject*) {
    // For external buffers, id 1, the check box has no effect, since accept keeps the originals in
    // that case.
    if (retainBox)
        retainBox->setEnabled(!optBox || optBox->getItemId() != 1);
}

bool TbufferDlg::accept() {
    double w = 0;
    // OK is enabled only for a width above 0: any other width is refused, also through Enter.
    if (!readNumber(wedit->gettext(), w) || !(w > 0))
        return false;
    // The originals are kept unless the check box exists and says otherwise, so lines and other
    // objects keep theirs.
    retainOriginals = true;
    bufferwidth = w;
    if (optBox) {
        bufferOption = std::max(optBox->getItemId(), 0);
        if (retainBox) {
            if (ini)
                writeToolYes(*ini, "retain original polygons", retainBox->checked());
            // Option 1 keeps the originals even when the box is unticked. The box's own state is
            // what gets stored, so the user's choice returns with the next internal buffer.
            retainOriginals = bufferOption == 1 || retainBox->checked();
        }
    } else {
        // Without a list the choice is 1, the id of external buffers, and it is written to the
        // settings below like a chosen one.
        bufferOption = 1;
    }
    if (ini) {
        (void)writeToolReal(*ini, "buffer width", bufferwidth);
        writeToolInt(*ini, "buffer option", bufferOption);
    }
    return true;
}

void TbufferDlg::layOut() {
    wedit->setBounds(gp(110), gp(8), gp(80), gp(20));
    int32_t t = gp(34);
    if (optBox) {
        optBox->setBounds(gp(110), t, width() - gp(118), listHeight);
        t += listHeight + gp(4);
    }
    if (retainBox)
        retainBox->setBounds(gp(110), t, width() - gp(118), gp(20));
}

// ---- TmergeDlg

TmergeDlg::TmergeDlg(TComponent* aowner, TgobArray* collection, TQVini* toolsini)
    : TtoolDlg(aowner, toolsini), g(collection) {
    allBox = new TcheckBox(this);
    allBox->setParent(this);
    allBox->setCaption(word("utility", "merge all adjacent polygons"));
    allBox->onClick = {this, &TmergeDlg::doAllClick};
    optBox = new TlistBox(this);
    optBox->setParent(this);
    // Several rows can be ticked at once. Selected and unselected rows get the same white ground
    // and black text, so the tick alone shows the choice.
    optBox->setcheckList(true);
    optBox->selectcolour = 0xFFFFFF;
    optBox->unselectColour = 0xFFFFFF;
    optBox->selectFontColour = 0;
    for (const MergeKey& k : kMergeKeys)
        optBox->add(word("utility", k.text), k.id);
    if (g && g->hasColumns()) {
        const Tcolumns& cols = g->getColumns();
        for (int32_t i = 0; i < cols.count(); ++i)
            optBox->add(word("utility", "with same value of") + " \"" + cols.getName(i) + "\"", i);
    }
    // Long column lists stop at 200 units. h must be known before start because layOut uses it,
    // and the dialog is then made taller by the same amount.
    h = std::min(optBox->getNheight(), gp(200));
    start(82);
    setBounds(left(), top(), width(), height() + h);
}

// Turns the stored text back into ticks, item by item. A name that is neither a fixed key nor a
// current column is passed over, so settings made with other columns do no harm.
void TmergeDlg::load() {
    const std::string merge = readText("merge");
    allBox->setchecked(merge == "all");
    std::string rest = merge;
    while (!rest.empty()) {
        const std::string item = Tos::getnext(rest);
        // -1000 stands for not found yet. It differs from the fixed ids and from the -1 that
        // indexOf gives for an unknown name, and both are skipped below.
        int32_t id = -1000;
        for (const MergeKey& k : kMergeKeys)
            if (item == k.key)
                id = k.id;
        if (id == -1000 && g && g->hasColumns())
            id = g->getColumns().indexOf(std::string_view(item));
        if (id == -1000 || id == -1)
            continue;
        for (int32_t r = 0; r < optBox->count(); ++r)
            if (optBox->getID(r) == id)
                optBox->setSelected(r, true);
    }
    doAllClick(this);
}

// Merging everything makes the separate criteria pointless, so the list is disabled; its ticks are
// not cleared here.
void TmergeDlg::doAllClick(plat::TObject*) {
    enableWithCaption(optBox, !allBox->checked());
}

// Fills results with -99 alone for merging all, otherwise with the ids of the ticked rows in list
// order. With no row ticked, results and the stored text are empty and the dialog still succeeds.
bool TmergeDlg::accept() {
    results.clear();
    if (allBox->checked()) {
        results.push_back(-99);
        if (ini)
            writeToolText(*ini, "merge", "all");
        return true;
    }
    std::string text;
    for (int32_t r = 0; r < optBox->count(); ++r) {
        if (!optBox->selected(r))
            continue;
        const int32_t id = optBox->getID(r);
        results.push_back(id);
        std::string item;
        for (const MergeKey& k : kMergeKeys)
            if (id == k.id)
                item = k.key;
        // Every column writes its name, wherever it stands, so the choice is found next time.
        if (id >= 0 && g && g->hasColumns())
            item = g->getColumns().getName(id);
        // The current id is already in results, so a size above 1 means an item stands before this
        // one. Ticking the caption row and a column named Area stores caption,Area.
        if (results.size() > 1)
            text += ",";
        text += item;
    }
    if (ini)
        writeToolText(*ini, "merge", text);
    return true;
}

void TmergeDlg::paint() {
    TtoolDlg::paint();
    // The list's label stands above it.
    plat::gfx::Canvas& c = canvas();
    // A clear brush lets the text stand on the dialog's ground without a filled box. At 18 units
    // above the list, which starts at 50, the label sits just below the check box that ends at 28.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.textOut(optBox->left(), optBox->top() - gp(18),
              word("utility", "merge adjacent polygons") + "...");
}

void TmergeDlg::layOut() {
    allBox->setBounds(gp(8), gp(8), width() - gp(16), gp(20));
    optBox->setBounds(gp(8), gp(50), width() - gp(16), h);
}

// ---- ToverlapDlg

ToverlapDlg::ToverlapDlg(TComponent* aowner, TQVini* toolsini) : TtoolDlg(aowner, toolsini) {
    slivBox = new TcheckBox(this);
    slivBox->setParent(this);
    slivBox->setCaption(word("utility", "Remove slithers"));
    slivBox->onClick = {this, &ToverlapDlg::doSlivClick};
    slivedit = new Tedit(this);
    slivedit->setParent(this);
    captions = {{slivedit, word("edit", "sliver size"), "m²"}};
    start(76);
    slivedit->onChange = {this, &ToverlapDlg::doSizeChange};
}

void ToverlapDlg::load() {
    slivBox->setchecked(readText("absorb slivers") == "yes");
    slivedit->settext(userNumberText(readReal("sliver size")));
    // The handlers are called by hand at the end so that the field and the OK button match the
    // loaded values; the field's own handler is attached after start.
    doSlivClick(this);
    doSizeChange(this);
}

void ToverlapDlg::doSizeChange(plat::TObject*) {
    double v = 0;
    okbut->setEnabled(readNumber(slivedit->gettext(), v));
}

void ToverlapDlg::doSlivClick(plat::TObject*) {
    enableWithCaption(slivedit, slivBox->checked());
}

// The size is read and stored just when the box is ticked. Otherwise sliverSize becomes 0 and the
// stored size stays, ready for the next time the box is ticked.
bool ToverlapDlg::accept() {
    double v = 0;
    if (slivBox->checked()) {
        if (!readNumber(slivedit->gettext(), v))
            return false;
        if (ini)
            (void)writeToolReal(*ini, "sliver size", v);
    }
    sliverSize = v;
    if (ini)
        writeToolYes(*ini, "absorb slivers", slivBox->checked());
    return true;
}

void ToverlapDlg::layOut() {
    slivBox->setBounds(gp(8), gp(8), width() - gp(16), gp(20));
    slivedit->setBounds(gp(110), gp(30), gp(80), gp(20));
}

} // namespace qv
