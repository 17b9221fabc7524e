#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

namespace plat {
class TStringList;
}
class TDelayedEvent;
class TQVscrollBar;
class Tcolumn;
class TdataEntry;
class TdataLinkLite;
class TdateBox;
class Tedit;
class Tgob;
class TgobArray;
class ThitList;
class Thitrec;
class TmultiLine;
class Tquicklist;

// One row of the data entry panel: the label left of the shared divide, the value right of it.
// A row holds no editor of its own: a click in its value box asks the panel (onEdit), which
// places the panel's shared editor over the box, toggles a yes/no value or writes the pick-list
// value again. A date column carries its own date box, a column with a pick list its quick list.
class TdataField : public TQVcontrol {
public:
    QV_CLASS_NAMES(TdataField, "r_dataEntry")

    explicit TdataField(plat::ui::TComponent* aowner);
    ~TdataField() override;

    TdataEntry* dataEntry = nullptr;
    Tcolumn* fcolumn = nullptr;
    bool isOver = false;
    // The panel's shared editors (not owned).
    Tedit* edit = nullptr;
    TmultiLine* memo = nullptr;
    Tquicklist* ql = nullptr;
    TdateBox* dateBox = nullptr;
    // The panel's label width, shared by every row.
    const int32_t* xdivide = nullptr;
    int32_t index = 0;
    // `key` (of the base control) is the label.
    std::string fvalue;
    TRect box{};
    bool various = false;
    bool valid = true;
    bool isLink = false;
    bool haspickList = false;
    bool isStyleLink = false;
    // -3 object type, -5 area (m²), -8 hectares, -6 length, -10 caption, -4 id, -2 style
    // number, -16 style name, 0 to 999 an attribute column, 1000 + c the linked table's column c.
    int32_t columnCode = 0;
    plat::TNotifyEvent onEdit;
    plat::TNotifyEvent onRequestNewRow;

    void setcol(Tcolumn* column);
    // Replaces any quick list by one over `list` (borrowed; it must outlive the row).
    void setPickList(plat::TStringList& list);
    void setval(const std::string& value);
    [[nodiscard]] const std::string& getval() const { return fvalue; }
    // The value column is yes/no (type 5).
    [[nodiscard]] bool isYesNo() const;
    [[nodiscard]] bool isDate() const;
    // The row shows "Various": several objects are shown and their values differ.
    [[nodiscard]] bool showsVarious() const;

    void doResize(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseEnter(plat::TObject* sender);
    void doMouseLeave(plat::TObject* sender);
    // A choice from the quick list, or a new date from the date box.
    void doclick(plat::TObject* sender);

    // The colours the row is drawn in (label area, value box, label text); what paint uses.
    [[nodiscard]] TColor labelBackground() const;
    [[nodiscard]] TColor valueBackground() const;
    [[nodiscard]] TColor labelColour() const;

protected:
    void paint() override;

private:
    void dropQuickList();
};

// The data entry panel: the data of one object, or of several at once, as a column of rows. The
// rows are the pseudo-fields the display options choose, the attribute columns of the objects'
// collection and the columns of the layer's linked table. What is entered is written at once to
// the object shown, or to every object shown.
class TdataEntry : public TQVcontrol {
public:
    QV_CLASS_NAMES(TdataEntry, "r_dataEntry")

    explicit TdataEntry(plat::ui::TComponent* aowner);
    ~TdataEntry() override;

    TdataField* df = nullptr;
    bool first = false;
    std::string fgroup;
    std::string noDataStr;
    Tedit* edit = nullptr;
    TmultiLine* memo = nullptr;
    std::vector<TdataField*> fields;
    Tgob* fgob = nullptr;
    ThitList* fhits = nullptr;
    TgobArray* fg = nullptr;
    TgobArray* lastg = nullptr;
    int32_t itemheight = 18;
    int32_t fnHeight = 0;
    int32_t xdivide = 0;
    TQVscrollBar* scroll = nullptr;
    plat::TNotifyEvent onChanged;
    plat::TNotifyEvent onExtChanged;
    plat::TNotifyEvent onWantStyleName;
    plat::TNotifyEvent onCaptionChanged;
    TdataLinkLite* dataLink = nullptr;
    bool multiLineCaption = true;
    bool withCaption = true;
    bool withType = true;
    bool withId = true;
    bool withStyle = true;
    bool withStylename = false;
    bool withArea = true;
    bool withHectares = true;
    bool withLength = true;
    int32_t fieldid = -99;
    int32_t lastObType = 0;
    TdataField* changedField = nullptr;
    // The layer's field options (not owned), or none.
    std::vector<std::string>* fieldOptions = nullptr;

    void clearFields();
    void setGroup(const std::string& group);
    void setGob(Tgob* gob);
    [[nodiscard]] int32_t getNheight() const;
    void setSize(int32_t aleft, int32_t atop, int32_t aheight, int32_t awidth);
    void doResize(plat::TObject* sender);
    void doScroll(plat::TObject* sender);
    // Return hides the single-line editor.
    void doReturn(plat::TObject* sender);
    // A wheel turn over the panel or a row: one row a notch, when the scroll bar shows.
    void doWheel(plat::TObject* sender);
    // Editing: a row (its value box was clicked), the single-line editor (changed) or the
    // multi-line editor (closed).
    void doClick(plat::TObject* sender);
    void doRequestNewRow(plat::TObject* sender);
    // A row's quick-list choice or new date, written to the objects shown (TdataField::doclick).
    void writeChoice(TdataField& row, const std::string& text, bool raiseEdit);

    // The row of a column, or none.
    [[nodiscard]] TdataField* fieldOf(int32_t code) const;
    // The objects a value is written to: the single object, else those of fg, else those of the
    // hit results; objects that left their collection since the load are left out.
    [[nodiscard]] std::vector<Tgob*> targets();
    // The object a current value is read from; none when none is left.
    [[nodiscard]] Tgob* sourceObject();
    // The object of a hit result: the hit tests of a collection leave its address in the tag
    // and the object's position in the index.
    [[nodiscard]] static Tgob* hitObject(const Thitrec& h);
    // The value of a row for one object, as shown.
    [[nodiscard]] std::string valueOf(TdataField& row, Tgob& gob);

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    // The objects of the load with the collection each belonged to then and its count of
    // departures when the object was last found in it: an object is written only while that
    // collection still holds it (an object deleted or undone meanwhile is gone, and a new object
    // given its memory is not taken for it).
    struct Tloaded {
        Tgob* gob;
        TgobArray* owner;
        uint64_t since;
    };
    std::vector<Tloaded> loaded;
    TDelayedEvent* deferred = nullptr;
    // The widest label plus its margin; the divide is this, at most a third of the width.
    int32_t labelWidth = 0;
    void buildRows(TgobArray* g);
    TdataField* addRow(Tcolumn* column, const std::string& label, int32_t code);
    void loadOne(Tgob& gob);
    void loadMany();
    void prepareStyleLink(TdataField& row, Tgob& gob);
    void writeValue(TdataField& row, const std::string& value);
    void doDeferred(plat::TObject* sender);
    [[nodiscard]] bool stillHeld(Tgob* gob);
    void load(Tgob* gob);
};

// The display options as the data entry panel and the data table read them.
namespace r_dataOptions {
// The settings group of the live layer.
inline const char* const liveGroup = "data options";
// Whether an option is on in a group: in the live layer's group from the section "live field
// options" of the column layout store (`def` when absent); in a layer's group from its field
// options when it has a list, else the store.
[[nodiscard]] bool get(const std::string& group, std::vector<std::string>* fieldOptions,
                       const std::string& key, bool def);
// Stores an option: an entry in the field options or the store, and for the live layer the
// section "live field options" too. The store's file is written at once; false (and reported)
// when it could not be written, the option staying in memory for the next write.
bool set(const std::string& group, std::vector<std::string>* fieldOptions, const std::string& key,
         bool on, int32_t width, uint32_t type);
} // namespace r_dataOptions

} // namespace qv
