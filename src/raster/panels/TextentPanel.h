#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class Tbutton;
class Tedit;
class TsaveFileButton;

// An extent edited as its four sides or as its centre and size; the extract route of the bitmap
// page uses it for the part of an image to save.
class TextentPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TextentPanel, "r_utilityBm")

    explicit TextentPanel(plat::ui::TComponent* aowner);

    Tedit* xEdit = nullptr;
    Tedit* yEdit = nullptr;
    Tedit* widEdit = nullptr;
    Tedit* heiEdit = nullptr;
    Tedit* leftEdit = nullptr;
    Tedit* topEdit = nullptr;
    Tedit* rightEdit = nullptr;
    Tedit* bottomEdit = nullptr;
    TsaveFileButton* saveBut = nullptr;
    Tbutton* draBut = nullptr;
    plat::TNotifyEvent onChanged;
    plat::TNotifyEvent onSave;
    int32_t decplaces = 2;
    std::string units = "m";
    // Asks for the drawing whose bounds become the extent (the file picker by default).
    std::function<std::string()> onPickFile;

    // The sides: reading gives 0 for text that is not a number; writing shows the value and
    // the centre and size, without onChanged.
    [[nodiscard]] double x1() const;
    [[nodiscard]] double y1() const;
    [[nodiscard]] double x2() const;
    [[nodiscard]] double y2() const;
    void setX1(double v);
    void setY1(double v);
    void setX2(double v);
    void setY2(double v);
    void setExtent(double left, double bottom, double right, double top);
    void updateCentre();
    void doClick(plat::TObject* sender);

protected:
    void paint() override;
    void resize() override;

private:
    void show(Tedit* e, double v) const;
    Tedit* makeEdit();
};

} // namespace qv
