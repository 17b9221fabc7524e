#pragma once

#include "page/panels/TboxPage.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class TcheckBox;
class TcolourButton;
class TfontPick;
class TlistBox;
class Tnorth;
class TopenFileButton;

// The "North point" page of a north point box: the style chosen from samples drawn by the
// furniture's own north point drawer, its font, colour, bold and italic, true north for the
// compass roses, the picture file of the picture styles, and for the font-symbol style the
// symbol font and character the north point uses (shown, not changed).
//
// Style ids: 0 to 12 drawn, 14 a font symbol, 15 a bitmap picture, 16 a metafile picture; the
// list offers 0 to 12, 14 and 15, and a metafile makes the style 16.
class TnorthPage : public TboxPage {
public:
    QV_CLASS_NAMES(TnorthPage, "r_Page")

    explicit TnorthPage(plat::ui::TComponent* aowner);

    // The furniture's shared drawer of the samples (not owned; none draws no samples).
    Tnorth* north = nullptr;
    TlistBox* northBox = nullptr;
    TcolourButton* colourBut = nullptr;
    TfontPick* fontPick = nullptr;
    TcheckBox* boldBox = nullptr;
    TcheckBox* italicBox = nullptr;
    TcheckBox* trueBox = nullptr;
    TfontPick* fontPick2 = nullptr;
    TlistBox* charBox = nullptr;
    TopenFileButton* openBut = nullptr;
    // Tells the user why a chosen picture was not taken.
    std::function<void(const std::string&)> onMessage;

    void setP(Tpageitem* item) override;
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    // Fills the character list from the bound box's symbol font: the characters of the font
    // that leave ink; 100 ms later the box's character is selected.
    void refreshCharList();
    void doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);

    // The characters of a font whose glyphs leave ink, in code order; worked out once per font
    // name.
    [[nodiscard]] static const std::vector<char32_t>& inkedCharacters(const std::string& font);

protected:
    void paint() override;

private:
    void fill();
    void applyShown();
    [[nodiscard]] TRect previewBox() const;
};

} // namespace qv
