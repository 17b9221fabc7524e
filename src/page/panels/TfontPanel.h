#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <string>

namespace qv {

class TcheckBox;
class TcolourButton;
class TcomboBox;
class Tedit;
class TfontPick;
class TfontPreview;

// The text settings of a page item as the page designer's property pages edit them: font name,
// bold, italic, colour, letter height in mm, optionally horizontal and vertical justification,
// with a live sample. Lays itself out whenever it is resized; every change raises onchange.
// The owning page sets the with... switches and the values before the first layout.
class TfontPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TfontPanel, "r_text")

    // A size below this is not taken from the size box.
    static constexpr double minimumSize = 0.7;

    explicit TfontPanel(plat::ui::TComponent* aowner);
    ~TfontPanel() override;
    TfontPanel(const TfontPanel&) = delete;
    TfontPanel& operator=(const TfontPanel&) = delete;

    TfontPick* fp = nullptr;
    // Made at the first layout when withPreview.
    TfontPreview* preview = nullptr;
    TcheckBox* boldBox = nullptr;
    TcheckBox* italicBox = nullptr;
    TcolourButton* colourBut = nullptr;
    TcomboBox* hjustifyBox = nullptr;
    TcomboBox* vJustifyBox = nullptr;
    Tedit* sizeEdit = nullptr;
    bool fenabled = true;
    plat::TNotifyEvent onchange;
    bool bold = false;
    bool italic = false;
    std::string fontname;
    double size = 2.5;
    int32_t hJustify = 0;
    int32_t vjustify = 0;
    int32_t colour = 0;
    bool withJustify = false;
    bool withVjustify = false;
    bool withPreview = true;
    bool withName = true;

    void doResize();
    [[nodiscard]] int32_t getheight() const;
    // Reads the controls into the values and refreshes the sample, then paints what is marked as
    // a control's update does (a child's repaint comes here through its parent).
    void update() override;
    void doClick(plat::TObject* sender);
    void setEnable(bool value);

protected:
    void paint() override;
    void resize() override;

private:
    void refreshPreview();
};

} // namespace qv
