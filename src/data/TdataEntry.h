#pragma once

#include "controls/TmodalControl.h"
#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

namespace plat {
class TStringList;
}
class TcheckBox;
class Tcolumns;
class TcomboBox;
class TdataLinkLite;
class Tedit;
class Tgob;
class TgobArray;
class TMemoPlus;

// One row of the data-entry panel: a caption on the left and the box of one value on the right
// (a one-line box, a multi-line box for a caption, or a drop list when the column has a pick
// list). Typing raises onChange; setval shows a value without raising it.
class TdataField : public TQVcontrol {
public:
    QV_CLASS_NAMES(TdataField, "r_dataEntry")

    TdataField(plat::ui::TComponent* aowner, int32_t code, const std::string& acaption,
               bool areadOnly, bool multiLine);
    ~TdataField() override;

    // The column shown: a built-in identifier (-10 caption, -4 id, ...), an attribute column
    // (0 and up) or a linked column (1000 plus its index in the linked table).
    int32_t columnCode = 0;
    // The column is the one the layer's style is read from.
    bool isStyleLink = false;
    bool readOnly = false;
    std::string caption;
    Tedit* edit = nullptr;
    TMemoPlus* memo = nullptr;
    TcomboBox* pick = nullptr;
    TNotifyEvent onChange;

    // The values offered become a drop list in place of the box (the current value stays
    // offered when the list lacks it). An empty list keeps the box.
    void setPickList(const plat::TStringList& list);
    // Shows a value; raises nothing.
    void setval(const std::string& value);
    [[nodiscard]] std::string getval() const;

    void doChange(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    bool filling = false;
};

// The data-entry panel of one object: a row for each built-in value chosen for display (object
// type, id, caption, style number, style name, and by type area, hectares and length), each
// attribute column of the object's collection that is not hidden, and each column of the
// layer's linked table. Edits go into the object (or its linked row) at once.
//
// The built-in values shown come from the field options ("QV:n=yes" or "QV:n=no" for the
// identifier -n, "QV:datafirst=yes" for the attribute rows first), else from the settings group
// `group`, else the standard set.
class TdataEntry : public TQVcontrol {
public:
    QV_CLASS_NAMES(TdataEntry, "r_dataEntry")

    explicit TdataEntry(plat::ui::TComponent* aowner);
    ~TdataEntry() override;

    Tgob* fgob = nullptr;
    // The type of the object the rows were last built for; -1 before the first.
    int32_t lastObType = -1;
    std::vector<std::string> fieldOptions;
    // The column that drives the layer's style; -99 none.
    int32_t fieldid = -99;
    bool multiLineCaption = true;
    // The layer's link to an outside table (not owned), or none.
    TdataLinkLite* dataLink = nullptr;
    // The settings group that keeps the built-in values chosen when no field options say.
    std::string group = "data options";
    std::vector<TdataField*> fields;
    // The row being edited at the last change.
    TdataField* changedField = nullptr;
    // The row of the style name, or none.
    TdataField* styleNameField = nullptr;
    // A value changed (sender: this panel).
    TNotifyEvent onChanged;
    // The caption changed (sender: the object).
    TNotifyEvent onCaptionChanged;
    // Asks for the object's style name (sender: the object; the handler sets its lastStyleName).
    TNotifyEvent onWantStyleName;

    // Lists the object's values; the same rows are kept while they stay the same.
    void setGob(Tgob* value);
    // The object while it is still in the collection it had when set; otherwise none (and
    // forgotten), so that an object deleted meanwhile is never written.
    Tgob* liveGob();
    // The row of a column, or none.
    [[nodiscard]] TdataField* fieldOf(int32_t code) const;
    // The built-in identifiers shown, in display order, for field options and a settings group.
    [[nodiscard]] static std::vector<int32_t> shownBuiltIns(const std::vector<std::string>& options,
                                                            const std::string& group);
    // The height the rows need.
    [[nodiscard]] int32_t rowsHeight() const;

    // The standard built-in identifiers in display order.
    static const std::vector<int32_t>& builtIns();
    // The caption of a built-in row.
    [[nodiscard]] static std::string builtInCaption(int32_t code, int32_t obType);

    void doFieldChange(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    TgobArray* fcoll = nullptr;
    struct Row {
        int32_t code;
        std::string caption;
        bool readOnly;
        bool multiLine;
        const plat::TStringList* pickList;
    };
    [[nodiscard]] std::vector<Row> rowsFor(Tgob& g) const;
    [[nodiscard]] std::string valueOf(const TdataField& f) const;
    void clearFields();
    void refreshValues();
};

// The dialog choosing which built-in values and attribute columns the data-entry panel shows:
// a check box for each. On OK the choice of built-in values goes into the field options when
// the caller gave some (a layer's), else into the settings group; an attribute column's choice
// is its `hidden` flag.
class TdataOptions : public TmodalControl {
public:
    QV_CLASS_NAMES(TdataOptions, "r_dataEntry")

    // `fieldOptions` may be null; `columns` may be null (no attribute rows).
    TdataOptions(plat::ui::TComponent* aowner, Tcolumns* acolumns, const std::string& agroup,
                 std::vector<std::string>* afieldOptions);
    ~TdataOptions() override;

    Tcolumns* columns = nullptr;
    std::string group;
    std::vector<std::string>* fieldOptions = nullptr;
    // One box per built-in identifier (tag: the identifier) and per attribute column.
    std::vector<TcheckBox*> builtInBoxes;
    std::vector<TcheckBox*> columnBoxes;

    // Writes the choice; called on OK.
    void apply();
    void doOk(plat::TObject* sender);
    void doLayout(plat::TObject* sender);

private:
    [[nodiscard]] std::vector<int32_t> shown() const;
};

} // namespace qv
