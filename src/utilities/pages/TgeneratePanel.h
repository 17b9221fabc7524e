#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

class TcheckBox;
class Tedit;
class TgobArray;
class TsaveFileButton;
class TsidePopOut;

// The cell grid generator of the vector page: a rectangular area, given by its centre, width
// and height, tiled with regular hexagons, equilateral triangles or rectangles of a chosen size
// and spacing, shown in a preview beside the edits and saved as polygons in a drawing file.
//
// A typed value is taken only when the grid it gives is sound: every column and row step above
// 0 (a gap may be negative, down to that limit) and at most kMaxCells cells; otherwise the
// previous value and grid stay, and a grid too large says so.
class TgeneratePanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TgeneratePanel, "r_generate")

    static constexpr int64_t kMaxCells = 1000000;

    explicit TgeneratePanel(plat::ui::TComponent* aowner);
    ~TgeneratePanel() override;

    TsidePopOut* sidePopOut = nullptr;
    // The generated cells.
    std::unique_ptr<TgobArray> g;
    // 0 hexagonal, 1 triangular, 2 rectangular.
    int32_t option = 0;
    double xc = 10000;
    double yc = 10000;
    double wid = 1000;
    double hei = 1000;
    double edge = 100;
    double cellheight = 100;
    double gap = 0;
    TcheckBox* hexBox = nullptr;
    TcheckBox* triBox = nullptr;
    TcheckBox* rectBox = nullptr;
    Tedit* xedit = nullptr;
    Tedit* yedit = nullptr;
    Tedit* widEdit = nullptr;
    Tedit* heiEdit = nullptr;
    Tedit* edgeEdit = nullptr;
    Tedit* cellHeightEdit = nullptr;
    Tedit* gapedit = nullptr;
    TsaveFileButton* saveBut = nullptr;
    // Shows a message; the program's information box when not set.
    std::function<void(const std::string&)> onMessage;
    // Shows the "DONE" notice; the program's badge when not set.
    std::function<void()> onDone;

    void doClick(plat::TObject* sender);
    // Rebuilds the cells; repaints when a sender is given.
    void doGenerate(plat::TObject* sender);
    void doResize();
    // The number of cells the settings would make, without making them.
    [[nodiscard]] int64_t cellCount() const;

protected:
    void paint() override;
    void resize() override;

private:
    [[nodiscard]] bool stepsPositive() const;
    void message(const std::string& text);
    void takeEdit(Tedit* edit);
};

} // namespace qv
