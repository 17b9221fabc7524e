#pragma once

#include "editors/TstylePropertyPage.h"

namespace qv {

class TcheckBox;
class TcolourButton;
class TcomboBox;
class TsliderLite;

// The "Fill" page of a polygon style: fill type, fill colour and opacity, the edge band along the
// boundary (width, opacity, colour, graded, outside) and how fill symbols are trimmed at the
// boundary, with a preview of the style.
class TpolyPage : public TstylePropertyPage {
public:
    QV_CLASS_NAMES(TpolyPage, "r_styleEdit2")

    explicit TpolyPage(plat::ui::TComponent* aowner);
    ~TpolyPage() override;

    TcomboBox* fillType = nullptr;
    TsliderLite* opacity = nullptr;
    TcolourButton* fillColour = nullptr;
    TsliderLite* edgeWidth = nullptr;
    TsliderLite* edgeOpacity = nullptr;
    TcolourButton* edgeColour = nullptr;
    TcheckBox* gradedBox = nullptr;
    TcheckBox* outsideBox = nullptr;
    TcomboBox* trim = nullptr;
    // Raised after the fill type changed.
    plat::TNotifyEvent onFillChange;

    void updatevalues();
    void updateButtons();
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void showBinding(bool entryBinding) override;
    void emptyArray(TmicroArray* entries) override;
    void paint() override;

private:
    bool filled_ = false;
    int32_t separator1_ = 0;
    int32_t separator2_ = 0;
    void fillLists();
    // The edge band width slider for paper or ground, loaded with property 610.
    void edgeUnits();
};

// The "Dots" page of a polygon style: dot colour, size and spacing, the randomness of spacing and
// size, square spacing and polygonal dots (property 622: 0 none, 1 polygonal, 2 polygonal with a
// solid fill).
class TdotPage : public TstylePropertyPage {
public:
    QV_CLASS_NAMES(TdotPage, "r_styleEdit2")

    explicit TdotPage(plat::ui::TComponent* aowner);
    ~TdotPage() override;

    TcolourButton* dotColour = nullptr;
    TsliderLite* size = nullptr;
    TsliderLite* spacing = nullptr;
    TsliderLite* spaceRandom = nullptr;
    TsliderLite* sizeRandom = nullptr;
    TcheckBox* squareBox = nullptr;
    TcheckBox* polygonalBox = nullptr;
    TcheckBox* solidBox = nullptr;

    void updatevalues();
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void showBinding(bool entryBinding) override;
};

} // namespace qv
