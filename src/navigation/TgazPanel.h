#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

namespace plat {
class TStringList;
}

class TQVbutton;
class TcomboBox;
class Tedit;
class TeditPlus;
class TgazPage;
class TlistBox;
class TsideItem;
class Tsidemenu;

// The gazetteer manager's menu on the side bar: create, open, delete, import and export the
// system gazetteers, and open the current project's gazetteer. Every edit works on the live
// lists; there is no save step.
class Tgazpanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(Tgazpanel, "r_gaz")

    explicit Tgazpanel(plat::ui::TComponent* aowner);
    ~Tgazpanel() override;
    Tgazpanel(const Tgazpanel&) = delete;
    Tgazpanel& operator=(const Tgazpanel&) = delete;

    Tsidemenu* sidemenu = nullptr;
    TsideItem* si = nullptr;
    TgazPage* gazPage = nullptr;

    // Asked in place of the file picker: save or open, the file types; empty for cancelled.
    std::function<std::string(bool save, const std::vector<int32_t>& types)> onPickFile;
    // Asked for the column that names the locations of a drawing or shapefile; false cancels.
    std::function<bool(const std::string& file, int32_t& field)> onPickNameField;
    // Shows a message in the plain message box unless a test replaces it.
    std::function<void(const std::string&)> onMessage;
    // Shows the brief "done" badge unless a test replaces it.
    std::function<void()> onDone;

    void doResize(plat::TObject* sender);
    // Rebuilds the sub-menu of the "edit gazetteer" entry and the entries' states.
    void doPopulate(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doClose(plat::TObject* sender);
    // Opens a list in the editor: -1 the project's gazetteer, else a system gazetteer.
    void load(int32_t index);

private:
    [[nodiscard]] std::string pick(bool save, const std::vector<int32_t>& types);
    void message(const std::string& text);
    void done();
    void importFile(bool set);
    void exportOne();
    void exportAll();
};

// The gazetteer manager's editor: the open list's name, its lines and the fields of one entry.
class TgazPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TgazPage, "r_gaz")

    explicit TgazPage(plat::ui::TComponent* aowner);
    ~TgazPage() override;
    TgazPage(const TgazPage&) = delete;
    TgazPage& operator=(const TgazPage&) = delete;

    int32_t index = -1;   // row of the entry being edited
    int32_t current = -1; // the open system gazetteer; -1 for the project's gazetteer or none
    TlistBox* listBox = nullptr;
    TRect closeBox;
    std::string fname; // the open list's display name; empty when nothing is open
    TeditPlus* nameedit = nullptr;
    TeditPlus* itemedit = nullptr;
    TQVbutton* addbut = nullptr;
    TQVbutton* delbut = nullptr;
    TQVbutton* sortBut = nullptr;
    Tedit* xedit = nullptr;
    Tedit* yedit = nullptr;
    TcomboBox* scaleBox = nullptr;
    std::string name;
    double x = 0, y = 0;
    int32_t scale = 10000;
    int32_t hit = 0; // 1 while the pointer is over the close cross
    plat::TNotifyEvent onClose;
    Tgazpanel* panel = nullptr;

    // The open list's name: a system gazetteer's name opens its lines; any other name empties
    // the editor.
    void setname(const std::string& value);
    // The lines shown and edited: a system gazetteer's or the project's; none empties the
    // editor. With keepSelection the selected line is selected again when it is still there.
    void load(std::vector<std::string>* lines, bool keepSelection = false);
    void load(plat::TStringList* lines, bool keepSelection = false);
    [[nodiscard]] int32_t lineCount() const;
    [[nodiscard]] std::string line(int32_t i) const;

    // The scale list's values, from 1:1 to the largest scale of 32 bits.
    [[nodiscard]] static std::vector<int32_t> scaleValues();

    void doClick(plat::TObject* sender);
    void doListClick(plat::TObject* sender);
    void doAdd(plat::TObject* sender);
    void doDelete(plat::TObject* sender);
    void doSort(plat::TObject* sender);
    void doNameChange(plat::TObject* sender);
    void doItemChange(plat::TObject* sender);
    void doScaleChange(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t ax, int32_t ay);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    void fill(bool keepSelection);
    void resetEntry();
    void refresh();
    void rewrite();
    void setLine(int32_t i, const std::string& text);
    void changed();

    std::vector<std::string>* vlines_ = nullptr;
    plat::TStringList* slines_ = nullptr;
    bool filling_ = false;
    bool scalesFilled_ = false;
    TRect frame_;
};

} // namespace qv
