#pragma once

#include "editors/TstylePropertyPage.h"

namespace qv {

class TcheckBox;
class TcolourButton;
class TcomboBox;
class TsliderLite;
class Ttab;
class Tbutton;

// The page of one line of a style, chosen by its property group: 10000 the line (or a polygon's
// border), 2000 and 3000 the first and second hatch lines, 14000 the centre-line, 12000 the right
// and 13000 the left edge line. Every group edits the line type, width, dash, dot, gap and
// colour; the line adds a background line, line ends and symbols, the hatch lines spacing and
// opacity, the edge lines an effect. Codes are those of the line group moved by the group's
// offset; line ends, effects and 20004 keep their own codes.
class TsimpleLinePage : public TstylePropertyPage {
public:
    QV_CLASS_NAMES(TsimpleLinePage, "r_styleEdit2")

    TsimpleLinePage(plat::ui::TComponent* aowner, int32_t group);
    ~TsimpleLinePage() override;

    int32_t group = 10000;
    // Offer the button that copies the line to every line (or border) of the style set.
    bool asStyleset = false;
    // The editor's line "Symbol" tab, which the symbols box enables (not owned; none without an
    // editor).
    Ttab* symbolTab = nullptr;

    TcomboBox* lineType = nullptr;
    TcolourButton* lineColour = nullptr;
    TsliderLite* width = nullptr;
    TsliderLite* dash = nullptr;
    TsliderLite* dot = nullptr;
    TsliderLite* gap = nullptr;
    // Hatch groups.
    TsliderLite* spacing = nullptr;
    // Hatch groups and the line.
    TsliderLite* opacity = nullptr;
    // The line only.
    TcheckBox* backBox = nullptr;
    TsliderLite* extraWidth = nullptr;
    TcolourButton* backColour = nullptr;
    TcomboBox* startEnd = nullptr;
    TsliderLite* startSize = nullptr;
    TcomboBox* finishEnd = nullptr;
    TsliderLite* finishSize = nullptr;
    TcheckBox* symbolsBox = nullptr;
    Tbutton* copyButton = nullptr;
    // Edge lines.
    TcomboBox* effect = nullptr;
    TcolourButton* effectColour = nullptr;
    TsliderLite* effectSize = nullptr;
    TsliderLite* effectSpacing = nullptr;
    TsliderLite* randomness = nullptr;
    TsliderLite* effectOpacity = nullptr;

    // The code of a line property (0 type, 1 width, ... 12 symbols) in this page's group.
    [[nodiscard]] int32_t code(int32_t item) const { return 10000 + item + (group - 10000); }
    // The first effect code of an edge group (0 for the others).
    [[nodiscard]] int32_t effectCode() const;
    [[nodiscard]] bool isHatch() const { return group == 2000 || group == 3000; }
    [[nodiscard]] bool isEdge() const { return effectCode() != 0; }
    [[nodiscard]] bool isBorder() const { return group == 10000 && obType == 6; }

    // Slider ranges for metres on the ground (on) or millimetres on paper.
    void doUnits(bool on);
    void updatevalues();
    void updateButtons();
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void showBinding(bool entryBinding) override;
    void paint() override;

private:
    std::vector<int32_t> separators_;
    void symbolTabFollows(bool on);
    [[nodiscard]] std::vector<TsliderLite*> sliders() const;
};

} // namespace qv
