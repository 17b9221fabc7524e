#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class Tbutton;
class TlistBox;
class TnewField;
class TopenFileButton;
class TQVini;
class TsideItem;

// The "Default live layer attributes" item's panel: which system-defined fields, and which
// user-defined fields with their type, visibility and default value, the live layer of a new
// project gets. They are the "field:" lines of [live] in the column settings file, changed in
// memory; the file's owner saves it.
//
// A system field's line is "field:QV:" and its key number, with "yes," or "no," and its column
// width; its row is checked when that line exists and says "yes". A user field's line is
// "field:" and its name, with "type word,yes|no,width,default" (the default may hold commas).
class TattPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TattPanel, "r_resourceEdit")

    struct TsystemField {
        const char* caption;
        int32_t id;
        const char* name;
    };
    // The system-defined fields in list order.
    static const TsystemField kSystemFields[8];

    // `settings` is the column settings file (not owned).
    TattPanel(plat::ui::TComponent* aowner, TQVini* settings);
    ~TattPanel() override;
    TattPanel(const TattPanel&) = delete;
    TattPanel& operator=(const TattPanel&) = delete;

    TQVini* ini = nullptr;
    TlistBox* defListBox = nullptr;
    TlistBox* listBox = nullptr;
    Tbutton* addbut = nullptr;
    Tbutton* delBut = nullptr;
    Tbutton* editBut = nullptr;
    Tbutton* upBut = nullptr;
    Tbutton* downBut = nullptr;
    TopenFileButton* importBut = nullptr;
    TsideItem* item = nullptr;
    // Runs the field editor in place of its modal execute (tests); true for OK.
    std::function<bool(TnewField& editor)> onRunEditor;

    void UpdateButtons();
    [[nodiscard]] static std::string widStr(int32_t id);
    [[nodiscard]] static std::string getName(int32_t id);
    // Exchanges the lines of two user fields in [live].
    void swap(const std::string& a, const std::string& b);
    // Takes the "field:" lines of a project file's [live]; false (nothing changed) when it has
    // none.
    bool importFields(const std::string& projectFile);
    void doResize(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);

protected:
    void paint() override;

private:
    void fillLists();
    void clickCheck();
    void addField();
    void editField();
    void deleteField();
    void move(int32_t by);
    [[nodiscard]] bool runEditor(TnewField& editor);
    [[nodiscard]] int32_t lineOf(const std::string& name) const;
};

} // namespace qv
