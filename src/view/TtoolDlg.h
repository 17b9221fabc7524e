#pragma once

#include "controls/TmodalControl.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class TcheckBox;
class Tedit;
class TgobArray;
class TlistBox;
class TQVini;

// The small dialogs of the tool menu's topology commands. Each opens at a screen point, shows
// the answers remembered in section "options" of the tool options file it was given, and on OK
// with a valid answer keeps them in its result fields and writes them back. Numbers are shown
// and typed in the user's number format and stored with a point.
class TtoolDlg : public TmodalControl {
public:
    QV_CLASS_NAMES(TtoolDlg, "r_toolDlgs")
    TtoolDlg(plat::ui::TComponent* aowner, TQVini* toolsini);

    TQVini* ini = nullptr;

    // True only on OK with a valid answer; the result fields are then set.
    bool execute(int32_t x, int32_t y);

    // Lays the controls out (run at creation and after every resize).
    void doLayout(plat::TObject* sender);

protected:
    // Reads the remembered answers into the controls (once, at creation).
    virtual void load() = 0;
    // The answer on OK: false when it is not valid (nothing is written then).
    virtual bool accept() = 0;
    virtual void layOut() = 0;
    // Loads and lays out at the given height in design pixels.
    void start(int32_t designHeight);
    // The option list's rows: ids and texts of word group `group`.
    static void fillList(TlistBox* box, const std::string& group,
                         const std::vector<std::pair<int32_t, std::string>>& rows);
    // Keys of the tool options file by their table (defaults without a file).
    // The row with the id is selected, else the first row.
    static void selectId(TlistBox* box, int32_t id);
    [[nodiscard]] std::string readText(std::string_view key) const;
    [[nodiscard]] double readReal(std::string_view key) const;
    [[nodiscard]] int32_t readInt(std::string_view key) const;
    void paint() override;
    // Enables or disables a labelled control and repaints its labels in the new state.
    void enableWithCaption(plat::ui::TControl* control, bool on);
    // (control, text on its left, text on its right) painted by paint().
    struct Caption {
        const plat::ui::TControl* control;
        std::string left;
        std::string right;
    };
    std::vector<Caption> captions;
};

// At most two decimals in the user's format.
[[nodiscard]] std::string userNumberText(double value);

// Cutting with a line: the width of the cut and what becomes of the cut strip.
class TcutDlg : public TtoolDlg {
public:
    QV_CLASS_NAMES(TcutDlg, "r_toolDlgs")
    TcutDlg(plat::ui::TComponent* aowner, TQVini* toolsini);

    Tedit* wedit = nullptr;
    TlistBox* optBox = nullptr;
    double cutterwidth = 0;
    int32_t cutterOption = 0;

    void doWidthChange(plat::TObject* sender);

protected:
    void load() override;
    bool accept() override;
    void layOut() override;
};

// Buffering the objects of a collection; the options offered follow what it holds.
class TbufferDlg : public TtoolDlg {
public:
    QV_CLASS_NAMES(TbufferDlg, "r_toolDlgs")
    TbufferDlg(plat::ui::TComponent* aowner, TgobArray* collection, TQVini* toolsini);

    // The object type codes present in the collection.
    std::set<int32_t> obTypes;
    int32_t polygons = 0;
    Tedit* wedit = nullptr;
    // None when the collection holds neither a polygon nor exactly one line.
    TlistBox* optBox = nullptr;
    // Only with a polygon.
    TcheckBox* retainBox = nullptr;
    int32_t listHeight = 0;
    double bufferwidth = 0;
    int32_t bufferOption = 0;
    bool retainOriginals = true;

    void doWidthChange(plat::TObject* sender);
    void doListClick(plat::TObject* sender);

protected:
    void load() override;
    bool accept() override;
    void layOut() override;
};

// Merging adjacent polygons: all of them, or those that share the chosen values.
class TmergeDlg : public TtoolDlg {
public:
    QV_CLASS_NAMES(TmergeDlg, "r_toolDlgs")
    TmergeDlg(plat::ui::TComponent* aowner, TgobArray* collection, TQVini* toolsini);

    TgobArray* g = nullptr;
    TcheckBox* allBox = nullptr;
    TlistBox* optBox = nullptr;
    int32_t h = 0;
    // -99 alone for all adjacent polygons, else the chosen row ids in list order: -10 caption,
    // -4 id, -2 style number, a column's position.
    std::vector<int32_t> results;

    void doAllClick(plat::TObject* sender);

protected:
    void load() override;
    bool accept() override;
    void layOut() override;
    void paint() override;
};

// Removing slivers: whether to, and up to which area.
class ToverlapDlg : public TtoolDlg {
public:
    QV_CLASS_NAMES(ToverlapDlg, "r_toolDlgs")
    ToverlapDlg(plat::ui::TComponent* aowner, TQVini* toolsini);

    TcheckBox* slivBox = nullptr;
    Tedit* slivedit = nullptr;
    // Square metres; 0 when slivers are not removed.
    double sliverSize = 0;

    void doSizeChange(plat::TObject* sender);
    void doSlivClick(plat::TObject* sender);

protected:
    void load() override;
    bool accept() override;
    void layOut() override;
};

} // namespace qv
