#pragma once

#include "foundation/TqvForm.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <string>

namespace qv {

class TcomboBox;
class Tbutton;
class Tedit;
class TeditPlus;
class Tview;
namespace r_pick {
class TopenFileButton;
}
namespace plat {
class TStringList;
}

// The shortcut editor: a small borderless modal window over one shortcut line of the project's
// list. It edits the caption and hint and, by kind, the project to open, the file to view, the
// script to run or the place and scale to go to; it also moves the shortcut up or down in the
// list at once, and asks for its deletion.
//
// The line is rebuilt from the fields after every change; a kind without arguments keeps its
// command as written. The kind itself is not changed here.
class Tshort2 : public TqvForm {
public:
    QV_CLASS_NAMES(Tshort2, "r_navigate")

    explicit Tshort2(plat::ui::TComponent* aowner);
    ~Tshort2() override;
    Tshort2(const Tshort2&) = delete;
    Tshort2& operator=(const Tshort2&) = delete;

    // The scales offered.
    static constexpr int32_t scales[15] = {250,   500,   750,   1000,  1250,  2500,   5000,  7500,
                                           10000, 12500, 25000, 50000, 75000, 100000, 125000};

    plat::TStringList* shortCuts = nullptr;
    Tview* view = nullptr;
    std::string fshort;
    int32_t index = 0;
    int32_t shortType = 1001;
    std::string typeStr;
    std::string fname;
    int32_t cx = 0;
    int32_t cy = 0;
    TRect topbox;
    TRect crossBox;
    // Raised after up or down reordered the list.
    plat::TNotifyEvent onchange;

    TeditPlus* nameedit = nullptr;
    TeditPlus* hintEdit = nullptr;
    Tedit* xedit = nullptr;
    Tedit* yedit = nullptr;
    TcomboBox* scaleBox = nullptr;
    r_pick::TopenFileButton* openBut = nullptr;
    r_pick::TopenFileButton* viewbut = nullptr;
    r_pick::TopenFileButton* scriptBut = nullptr;
    Tbutton* upBut = nullptr;
    Tbutton* downBut = nullptr;
    Tbutton* delBut = nullptr;
    Tbutton* okBut = nullptr;

    // Loads a shortcut line (its position in the list is `index`, set before).
    void setshort(const std::string& line);
    [[nodiscard]] const std::string& getshort() const { return fshort; }
    // Shows the window modally with its top left corner at the screen point: 1 OK, 7 delete,
    // 2 closed.
    int32_t execute(int32_t x, int32_t y);
    // The line from the current fields.
    void rebuild();

    void doChange(plat::TObject* sender);
    void doFile(plat::TObject* sender);
    void doUp(plat::TObject* sender);
    void doDown(plat::TObject* sender);
    void doDelete(plat::TObject* sender);
    void doOk(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t x, int32_t y);

protected:
    void paint() override;

private:
    void layout();
    void enableMoves();
    void move(int32_t by);
    [[nodiscard]] r_pick::TopenFileButton* fileButton() const;
    // The command as loaded: kept for the kinds that take no arguments.
    std::string command_;
    bool loading_ = false;
};

} // namespace qv
