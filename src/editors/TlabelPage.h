#pragma once

#include "editors/TstylePropertyPage.h"

#include <cstdint>

namespace qv {

class Tbutton;
class TcheckBox;
class TcolourButton;
class TcomboBox;
class Tedit;
class TfontPick;
class TsliderLite;
class Ttabs;

// The label page (group 1201: how points, lines and polygons are labelled, on three tabs: the
// text, its background panel and the arrow back to a moved label) and the text page (group 7201:
// the text style of text objects). The codes are those of the label group moved by the group's
// offset (0 or 6000); 1301, 7204, 7217 and 7218 keep their own.
class TlabelPage : public TstylePropertyPage {
public:
    QV_CLASS_NAMES(TlabelPage, "r_styleEdit2")

    TlabelPage(plat::ui::TComponent* aowner, int32_t group);
    ~TlabelPage() override;

    int32_t group = 1201;
    // Offer the button that copies the label settings to every entry of the style set.
    bool asStyleSet = false;
    // Set by a host that edits one label style of its own: no never box and no preview.
    bool hideneverBox = false;

    Ttabs* tabs = nullptr;
    TfontPick* fontPick = nullptr;
    TcolourButton* colourBut = nullptr;
    // The font height in millimetres (metres on the ground).
    Tedit* sizeEdit = nullptr;
    TcheckBox* boldBox = nullptr;
    TcheckBox* italicBox = nullptr;
    TcomboBox* hJustify = nullptr;
    TcomboBox* vJustify = nullptr;
    TcheckBox* neverBox = nullptr;
    TcomboBox* panelType = nullptr;
    TcolourButton* panelColour = nullptr;
    TsliderLite* panelOpacity = nullptr;
    TsliderLite* margin = nullptr;
    TsliderLite* shadow = nullptr;
    TcolourButton* arrowColour = nullptr;
    Tedit* arrowSize = nullptr;
    Tedit* arrowWidth = nullptr;
    TcomboBox* arrowType = nullptr;
    TsliderLite* spacing = nullptr;
    TcheckBox* haloBox = nullptr;
    TcheckBox* outlineBox = nullptr;
    TcheckBox* autoHeightBox = nullptr;
    Tedit* fixedHeight = nullptr;
    Tbutton* copyButton = nullptr;

    [[nodiscard]] bool isText() const { return group == 7201; }
    // The code of a label property in this page's group.
    [[nodiscard]] int32_t code(int32_t labelCode) const;

    void updatevalues();
    void updateButtons();
    void doTab(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void showBinding(bool entryBinding) override;
    void paint() override;

private:
    bool filling_ = false;
    [[nodiscard]] bool bound() const { return mli != nullptr || gob != nullptr; }
    void fillPanels();
    void fillHJustify();
    void loadEdit(Tedit& e, int32_t code, bool various);
    // An edit's number in hundredths to its code; false when the text is refused.
    bool writeEdit(Tedit& e, int32_t code, bool positive);
    void writeOutlineColour();
};

} // namespace qv
