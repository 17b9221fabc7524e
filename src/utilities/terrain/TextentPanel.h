#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class Tbutton;
class Tedit;

namespace r_utility {

// The extent of a terrain utility in ground coordinates, edited as its four edges or as its
// centre and size. The edges are the truth: the other form is worked out from them, and a change
// typed into the centre or size moves the edges. Writes from code never raise onChanged; only a
// change typed into one of the eight edits does.
class TextentPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TextentPanel, "r_utility")

    explicit TextentPanel(plat::ui::TComponent* aowner);

    Tedit* xEdit = nullptr;
    Tedit* yEdit = nullptr;
    Tedit* widEdit = nullptr;
    Tedit* heiEdit = nullptr;
    Tedit* leftEdit = nullptr;
    Tedit* topEdit = nullptr;
    Tedit* rightEdit = nullptr;
    Tedit* bottomEdit = nullptr;
    Tbutton* draBut = nullptr;
    plat::TNotifyEvent onChanged;
    int32_t decplaces = 2;
    std::string units = "m";
    // Asks for the drawing whose stored bounds become the extent; empty when cancelled (the file
    // picker by default).
    std::function<std::string()> onPickFile;
    // Shows a message (the information box by default).
    std::function<void(const std::string&)> onMessage;

    // The edges; a text that is not a number counts as 0.
    [[nodiscard]] double x1() const;
    [[nodiscard]] double y1() const;
    [[nodiscard]] double x2() const;
    [[nodiscard]] double y2() const;
    void setx1(double v);
    void sety1(double v);
    void setx2(double v);
    void sety2(double v);
    void setExtent(double left, double bottom, double right, double top);
    // Writes the centre and size from the edges.
    void updateCentre();
    void doClick(plat::TObject* sender);
    void doResize();

protected:
    void paint() override;
    void resize() override;

private:
    void show(Tedit* e, double v) const;
    Tedit* makeEdit();
    void fromDrawing();
};

} // namespace r_utility
} // namespace qv
