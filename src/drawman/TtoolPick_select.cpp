// The style choice, select and picker panels of the tool palette.

#include "drawman/TtoolPick.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "data/Tdata.h"
#include "data/TdataLinkLite.h"
#include "drawman/TtoolPick_p.h"
#include "editors/TstylePick2.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_colour.h"
#include "objects/TgobArray.h"
#include "objects/r_csv.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "project/TstyleChoice.h"
#include "storage/Tcolumns.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "view/TtoolOptions.h"

#include <algorithm>
#include <string>

namespace qv {

namespace {

using toolpick::gp;

// Item ids in the query list: 99 for the live layer, 100 plus the layer's own id for the others.
// Taking 100 off again gives -1 for the live layer.
constexpr int32_t kLiveLayerId = 99;
constexpr int32_t kLayerIdBase = 100;
// Linked columns get 1000 plus their index in the picker list, so linked column 3 has id 1003 and
// stays apart from the object's own columns, numbered from 0.
constexpr int32_t kLinkedColumnBase = 1000;
constexpr int32_t kTextAutoHeight = 7217;
constexpr int32_t kTextHeight = 7218;
// Colours hold blue in the high byte and red in the low one.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kWhite = 0xFFFFFF;

// The style choice of one object type: its key, the picker's remembered filter and the
// caption painted above the picker.
struct TstyleSlot {
    int32_t obtype;
    const char* key;
    // Pointers to members let one table row both read and write the palette fields that belong to
    // its type.
    int32_t TtoolPick::*min;
    int32_t TtoolPick::*max;
    std::string TtoolPick::*name;
    const char* caption;
};

constexpr TstyleSlot kSlots[] = {
    {6, "polygon uid", &TtoolPick::polymin, &TtoolPick::polymax, &TtoolPick::polyName,
     "current live layer polygon style"},
    {2, "line uid", &TtoolPick::linemin, &TtoolPick::linemax, &TtoolPick::lineName,
     "current live layer line style"},
    {1, "point uid", &TtoolPick::pointmin, &TtoolPick::pointmax, &TtoolPick::pointName,
     "current live layer point style"},
    {20, "text uid", &TtoolPick::textmin, &TtoolPick::textmax, &TtoolPick::textName,
     "current live layer text style"},
};

// Gives nullptr for a type without a row, such as the 0 that styleTypeOfTool returns; callers take
// that as nothing to do.
const TstyleSlot* slotOfType(int32_t obtype) {
    for (const TstyleSlot& s : kSlots)
        if (s.obtype == obtype)
            return &s;
    return nullptr;
}

// The object type whose styles a tool draws with; 0 for tools without a style choice.
int32_t styleTypeOfTool(int32_t tool) {
    switch (tool) {
    case 6:
    case 61:
    case 65:
        return 6;
    case 7:
        return 2;
    case 8:
        return 1;
    case 11:
        return 20;
    default:
        return 0;
    }
}

// The live layer's style choice gives every object one style (1) or reads it from a field
// (2, 3): the palette's choice then has no effect.
bool styleFromLayer(const TstyleChoice* choice) {
    // No choice at all, or an option outside 1 to 3, leaves the palette's own style in force.
    return choice && choice->option >= 1 && choice->option <= 3;
}

// One token of the picker's list: in double quotes, an inner double quote doubled.
std::string quotedToken(const std::string& text) {
    // The text 5" pipe becomes "5"" pipe". The quotes keep a comma inside a column name from
    // splitting the token when buildPickerOptions reads the record back.
    std::string out = "\"";
    for (const char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// The match is exact, case included, and the first of several equal items wins; -1 means none.
int32_t indexOfText(const TlistBox& list, const std::string& text) {
    for (int32_t i = 0; i < list.count(); ++i)
        if (list.items()[i] == text)
            return i;
    return -1;
}

// The picker made on first use: the style choice of the drawing tools and the polygon brush.
TstylePick2& stylePicker(TtoolPick& p) {
    // One picker serves all the style tools. It starts hidden, and buildStyleChoice sets its type,
    // filter and place each time before showing it.
    if (!p.stylePick) {
        p.stylePick = new TstylePick2(&p);
        p.stylePick->setParent(&p);
        p.stylePick->dropDown = false;
        p.stylePick->setVisible(false);
        p.stylePick->onResult = {&p, &TtoolPick::doStylePick};
    }
    return *p.stylePick;
}

} // namespace

// Places the picker at layoutY and moves layoutY below it for whatever is laid out next. A tool
// without a style type leaves layoutY untouched.
void TtoolPick::buildStyleChoice(int32_t tool) {
    const int32_t obtype = styleTypeOfTool(tool);
    const TstyleSlot* slot = slotOfType(obtype);
    if (!fms || !slot)
        return;
    TstylePick2& pick = stylePicker(*this);
    // The tag records the tool this layout was made for; paintStyleCaptions paints nothing when it
    // differs from the current tool.
    pick.tag = tool;
    // The gap above the picker is for the captions that paintStyleCaptions places upwards from the
    // picker's top. Tool 65 has no captions and so gets no gap.
    layoutY += tool == 61 ? gp(22) : tool == 65 ? 0 : gp(30);
    const int32_t w = std::max(width() - gp(12), 1);
    TstyleChoice* choice = onGetStyleChoice ? onGetStyleChoice() : nullptr;
    // The hidden picker is still positioned, because the notice that replaces it is painted
    // relative to its top.
    if (styleFromLayer(choice)) {
        pick.setBounds(gp(6), layoutY, w, pick.height());
        pick.setVisible(false);
        layoutY += gp(20);
        return;
    }
    // A library held by the live layer's style choice goes before the one in fms. With neither,
    // the picker is left with no selected style.
    TmicroLibrary* lib = choice && choice->getms() ? choice->getms() : fms->microLibrary.get();
    const uint32_t uid = toolCardinal(*ini, slot->key);
    pick.ml = lib;
    pick.fObType = obtype;
    pick.min = this->*(slot->min);
    pick.max = this->*(slot->max);
    pick.searchStr = this->*(slot->name);
    pick.setselected(lib ? lib->getItem(lib->findOrDefault(obtype, uid)) : nullptr);
    pick.setBounds(gp(6), layoutY, w, pick.fnatural);
    pick.setVisible(true);
    layoutY += pick.fnatural + gp(4);
}

// Stores the picked style and the picker's filter in the slot of its type, so that the next
// buildStyleChoice shows them again. The slot comes from the picker's own type, not from the
// current tool. The settings are written before UpdateOptions and the two events, so handlers
// already read the new choice.
void TtoolPick::doStylePick(plat::TObject* /*sender*/) {
    if (!stylePick || !stylePick->fselected)
        return;
    const TmicroLibraryItem& entry = *stylePick->fselected;
    const TstyleSlot* slot = slotOfType(stylePick->fObType);
    if (!slot)
        return;
    writeToolCardinal(*ini, slot->key, entry.uid);
    this->*(slot->min) = stylePick->min;
    this->*(slot->max) = stylePick->max;
    this->*(slot->name) = stylePick->searchStr;
    // A text style also carries its height settings into the tool options. The height is copied
    // only when the style's automatic height is 0, and is held in hundredths: 250 is stored as
    // 2.5.
    if (slot->obtype == 20) {
        const int32_t autoHeight = entry.getvalue(kTextAutoHeight);
        writeToolYes(*ini, "text autosize", autoHeight == 1);
        if (autoHeight == 0)
            (void)writeToolReal(*ini, "text height", entry.getvalue(kTextHeight) / 100.0);
    }
    UpdateOptions();
    onStyleChanged.raise(this);
    onTool.raise(this);
}

// Sets the style of the entry's own type, whichever tool is active, without raising the events
// that doStylePick raises. Null and types without a slot are ignored.
void TtoolPick::setStyle(TmicroLibraryItem* entry) {
    if (!entry)
        return;
    const TstyleSlot* slot = slotOfType(entry->obtype);
    if (!slot)
        return;
    writeToolCardinal(*ini, slot->key, entry->uid);
    // The picker takes the entry only if the current tool draws that type. A line style set while
    // a polygon tool is active is just stored, and buildStyleChoice reads it when a line tool is
    // laid out.
    if (styleTypeOfTool(ftool) == entry->obtype && ftool != 65 && stylePick)
        stylePick->setselected(entry);
    if (stylePick && stylePick->visible())
        stylePick->invalidate();
}

void TtoolPick::setLiveQuery() {
    // Written before setTool, as the select options read this setting when no handler names a
    // query layer.
    writeToolText(*ini, "query layers", "live");
    setTool(21);
}

// The selected item's id less 100; with no item selected (the select panel never built) the
// live layer.
int32_t TtoolPick::getqueryId() const {
    const int32_t id = queryBox ? queryBox->getItemId() : -1;
    // An item id of 105 gives 5, and the live layer's 99 gives -1, the same answer as no
    // selection.
    return id < 0 ? -1 : id - kLayerIdBase;
}

// Refills the layer list, settles which layer is queried, then stacks the range box and the select
// button under the list. The layer is stored and passed to onSetQueryLayer before the change
// event, so its handlers find the new state.
void TtoolPick::buildSelectOptions() {
    // A refresh for the layers panel (after every redraw) that leaves the query layer as it was
    // is no change of query layer: the selection on it stays.
    const bool refreshOnly = selectOption == 9;
    // Both values must be taken before the list is cleared, since getqueryId reads the selected
    // item.
    const std::string layerBefore = fqueryLayer;
    const int32_t idBefore = getqueryId();
    onNeedQueryLayers.raise(queryLayers.get());
    queryBox->clear();
    // The live layer has to stay at index 0: the fallbacks below and clickSelect both treat index
    // 0 as live. The other layers follow from last to first.
    queryBox->add(word("general", "live layer"), kLiveLayerId);
    for (int32_t i = queryLayers->count() - 1; i >= 0; --i)
        queryBox->add(queryLayers->strings(i), kLayerIdBase + Tos::ListID(*queryLayers, i));
    const int32_t listTop = layoutY;
    // The list gets its natural height, but leaves 80 design pixels at the bottom. The rows under
    // it use 74 of them: 4 + 26 down to the range box, 24 to the button and 20 for the button
    // itself.
    const int32_t room = std::max(height() - gp(80) - listTop, gp(14));
    queryBox->setBounds(colwidth, listTop, std::max(2 * colwidth - gp(4), 1),
                        std::min(std::max(queryBox->getNheight(), gp(14)), room));
    log("query b " + std::to_string(queryLayers->count()));

    // A name from the handler wins over the stored setting, which is read only when the handler is
    // missing or gives nothing.
    std::string layerName = onGetQueryLayer ? onGetQueryLayer() : std::string();
    if (layerName.empty())
        layerName = toolText(*ini, "query layers");
    int32_t index = indexOfText(*queryBox, layerName);
    // A name that is not in the list, such as a layer since removed or the short "live", falls
    // back to the first item, and the setting is corrected with it.
    if (index < 0) {
        layerName = "live layer";
        writeToolText(*ini, "query layers", layerName);
        index = 0;
    }
    fqueryLayer = layerName;
    onNeedQueryLayer.raise(this);
    // The handler of onNeedQueryLayer can refuse the layer by emptying fqueryLayer; the live layer
    // then takes its place.
    if (fqueryLayer.empty()) {
        fqueryLayer = "live layer";
        index = 0;
    }
    writeToolText(*ini, "query layers", fqueryLayer);
    if (onSetQueryLayer)
        onSetQueryLayer(fqueryLayer);
    queryBox->setItemIndex(index);
    queryBox->setVisible(true);
    // Name and id must both match, so a different layer that has the same name still counts as a
    // change. An empty earlier name means there was nothing to keep.
    const bool unchanged = refreshOnly && !layerBefore.empty() && layerBefore == fqueryLayer &&
                           getqueryId() == idBefore;
    if (!unchanged)
        onChangeQueryLayer.raise(this);
    // Acts as if the user had clicked the layer, which also raises onSelectBut.
    if (index > 0 && selectOption == 0)
        (void)clickSelect(queryBox);
    // The select tool queries objects of every type.
    fqueryObType = 0;
    if (!unchanged)
        onChangeQueryLayer.raise(this);

    const int32_t rangeTop = queryBox->top() + queryBox->height() + gp(4) + gp(26);
    // The range as the tool reads it and the criteria page shows it, with two decimals; the box
    // reads what is typed with a point, so it shows one.
    rangeBox->settext(Tos::DoubleToStrUK(2, selectLineRange(ini)));
    rangeBox->setBounds(colwidth, rangeTop, gp(40), gp(20));
    rangeBox->setVisible(true);
    selectBut->setBounds(colwidth, rangeTop + gp(24), selectBut->width(), gp(20));
    selectBut->setVisible(true);
    layoutY = rangeTop + gp(24) + gp(20);
}

// Lists what can be copied: three fixed entries with negative ids, the object's own columns by
// index, then the linked columns from 1000. The ticks are then restored from the stored record.
void TtoolPick::buildPickerOptions() {
    pickBox->clear();
    pickBox->add(word("general", "default caption"), -10);
    pickBox->add(word("general", "id"), -4);
    pickBox->add(word("general", "style number"), -2);
    if (g && g->hasColumns()) {
        const Tcolumns& cols = g->columns();
        for (int32_t i = 0; i < cols.getcount(); ++i)
            pickBox->add(cols.getName(i), i);
    }
    if (TdataLinkLite* link = onGetDataLink ? onGetDataLink() : nullptr)
        for (const auto& [columnName, index] : link->visibleColumns())
            pickBox->add(columnName, kLinkedColumnBase + index);
    const int32_t room = std::max(height() - gp(50) - layoutY, gp(14));
    pickBox->setBounds(colwidth, layoutY, std::max(2 * colwidth - gp(4), 1),
                       std::min(pickBox->getNheight(), room));
    // The stored tokens tick their items: a number by id, any other text by the item's text.
    for (const std::string& token : r_csv::splitRecord(toolText(*ini, "picker"))) {
        int32_t id = 0;
        int32_t row = -1;
        if (Tos::StrToInt(token, id)) {
            for (int32_t i = 0; i < pickBox->count() && row < 0; ++i)
                if (pickBox->getID(i) == id)
                    row = i;
        } else {
            row = indexOfText(*pickBox, token);
        }
        // A token whose column is not in the present list ticks nothing and is passed over.
        if (row >= 0)
            pickBox->setSelected(row, true);
    }
    pickBox->setVisible(true);
    layoutY += pickBox->height() + gp(4);
}

// Handles a click or edit in one of the select and picker controls, told apart by sender. The
// result is true when the sender was one of them, even if nothing changed, and false otherwise.
bool TtoolPick::clickSelect(plat::TObject* sender) {
    if (sender == queryBox) {
        const int32_t index = queryBox->itemIndex();
        if (index < 0)
            return true;
        if (index == 0) {
            fqueryLayer = "live";
        } else {
            fqueryLayer = queryBox->items()[index];
            onNeedQueryLayer.raise(this);
        }
        // Only a layer other than the live one can arrive here empty, refused by the handler
        // above. Its item is removed so that it can't be chosen again, and the list returns to the
        // live layer.
        if (fqueryLayer.empty()) {
            fqueryLayer = "live";
            queryBox->items().remove(index);
            queryBox->setItemIndex(0);
        }
        writeToolText(*ini, "query layers", fqueryLayer);
        if (onSetQueryLayer)
            onSetQueryLayer(fqueryLayer);
        onChangeQueryLayer.raise(this);
        log(queryBox->ClassName());
        // Choosing a layer goes on through the button's branch, so onSelectBut follows the layer
        // change.
        return clickSelect(selectBut);
    }
    if (sender == selectBut) {
        log("selectBut a");
        onSelectBut.raise(selectBut);
        log("selectBut b");
        return true;
    }
    if (sender == rangeBox) {
        if (ftool != 21)
            return true;
        double value = 0;
        const std::string typed = rangeBox->gettext();
        // The range is stored as typed, and only if it reads as a number of 0 or more: "2.5" is
        // kept, while "abc" or "-3" leaves the old setting in place.
        if (toolpick::readTypedUK(typed, value) && value >= 0)
            writeToolText(*ini, "select buffer range", typed);
        settingChanged(true);
        return true;
    }
    if (sender == pickBox) {
        std::string tokens;
        for (int32_t i = 0; i < pickBox->count(); ++i) {
            if (!pickBox->selected(i))
                continue;
            const int32_t id = pickBox->getID(i);
            if (!tokens.empty())
                tokens += ",";
            // Fixed entries are stored by id and columns by name, because a column's id is only
            // its position in the present list. Ticking the default caption and a column Name
            // stores "-10","Name".
            tokens += quotedToken(id < 0 ? std::to_string(id) : pickBox->items()[i]);
        }
        writeToolText(*ini, "picker", tokens);
        settingChanged(true);
        return true;
    }
    return false;
}

// Paints the style file's name and, below it, either the caption of the style type or a red notice
// that the live layer decides the style. Positions count up from the picker's top, so
// buildStyleChoice must have placed it for this tool.
void TtoolPick::paintStyleCaptions(plat::gfx::Canvas& c) {
    if (!fms || !stylePick || stylePick->tag != ftool || ftool == 65)
        return;
    const TstyleSlot* slot = slotOfType(styleTypeOfTool(ftool));
    if (!slot)
        return;
    const TstyleChoice* choice = onGetStyleChoice ? onGetStyleChoice() : nullptr;
    const bool notice = styleFromLayer(choice);
    if (!notice && !stylePick->visible())
        return;
    const int32_t top = stylePick->top();
    toolpick::setFont(c, 7, false, r_colour::FadeColour(kBlue, kWhite, 40));
    const std::string file =
        choice && !choice->fstylefile.empty()
            ? word("styles", "Style file") + ": " + os->ExtractFilePrefix(choice->fstylefile)
            : word("styles", "Project style set");
    toolpick::textAt(c, gp(6), top - gp(26), file);
    if (notice) {
        const std::string text =
            choice->option == 1
                ? word("live", "one style applied to live layer (see live layer set-up)")
                : word("live", "style determined by attribute (see live layer set-up)");
        toolpick::setFont(c, 7, false, kRed);
        // The text height is taken off so that the bottom edge, not the top, keeps its distance
        // from the picker.
        toolpick::textAt(c, gp(6), top - gp(4) - c.textHeight(text), text);
        return;
    }
    toolpick::setFont(c, 7, true, 0);
    const std::string caption = word("tools", slot->caption);
    toolpick::textAt(c, gp(6), top - gp(2) - c.textHeight(caption), caption);
}

void TtoolPick::paintSelectCaptions(plat::gfx::Canvas& c) {
    toolpick::setFont(c, 7, false, 0);
    // Right-aligns a text against a control: at 96 DPI, with the control's left at 100 and a text
    // 40 wide, it starts at 56 and ends 4 short of the control.
    const auto leftOf = [&c](const plat::ui::TControl& control, const std::string& text,
                             int32_t dy) {
        toolpick::textAt(c, control.left() - gp(4) - c.textWidth(text), control.top() + dy, text);
    };
    if (ftool == 21 && queryBox->visible())
        leftOf(*queryBox, word("tools", "query layer"), gp(2));
    if (ftool == 21 && rangeBox->visible()) {
        leftOf(*rangeBox, word("tools", "line select range"), gp(3));
        toolpick::textAt(c, rangeBox->left() + rangeBox->width() + gp(4), rangeBox->top() + gp(3),
                         word("units", "metres"));
    }
    if (ftool == 19 && pickBox->visible()) {
        leftOf(*pickBox, word("tools", "attributes"), gp(2));
        leftOf(*pickBox, word("tools", "to copy"), gp(14));
    }
}

} // namespace qv
