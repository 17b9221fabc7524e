#pragma once

#include "editors/TstylePropertyPage.h"
#include "platform/ui/ListBox.h"

#include <memory>

namespace qv {

class TcanvasBitmap;
class TcheckBox;
class TcolourButton;
class TcomboBox;
class TfontPick;
class TsliderLite;

// The insertion point of a style's symbol: the symbol drawn grey in the middle of a square, the
// point that sits on the object's position marked yellow. A press moves the point there, written
// as offsets in percent of half the symbol height (the control's edges are 120). Offsets are
// written to the whole source (every entry of several).
class TinsertionControl : public TQVcontrol, public TstyleSource {
public:
    QV_CLASS_NAMES(TinsertionControl, "r_styleEdit2")

    // `offset` moves the point symbol's codes to the group edited (0 for the point symbol).
    TinsertionControl(plat::ui::TComponent* aowner, int32_t offset);
    ~TinsertionControl() override;

    int32_t offset = 0;
    // The symbol drawn: the group's symbol, or its custom code for 999; 0 when unbound.
    int32_t symbolCode = 0;
    std::unique_ptr<TcanvasBitmap> picture;
    plat::TNotifyEvent onChange;

    void setmli(TmicroLibraryItem* entry);
    void setMicroArray(TmicroArray* entries);
    void setgob(Tgob* object);
    // Draws the picture again for the bound source.
    void redraw();
    [[nodiscard]] bool bound() const { return mli != nullptr || gob != nullptr; }

protected:
    void paint() override;
    void resize() override;
    void mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                   int32_t y) override;
};

// The page of a style's symbol, chosen by its property group: 8101 the point symbol, 18101 and
// 19101 the first and second line symbols, 4101 and 5101 the first and second fill symbols. It
// edits the symbol, its colour, size, spacing and rotation, the font and character of a font
// symbol (15), the alignment and spacing type along lines, the randomness, square spacing, trim
// and mix of fill symbols and, for point and line symbols, the insertion point. Codes are the
// point symbol's moved by the group's offset; 604, 618, 620, 621, 623 and 20004 keep theirs.
class TsymbolPage : public TstylePropertyPage {
public:
    QV_CLASS_NAMES(TsymbolPage, "r_styleEdit2")

    TsymbolPage(plat::ui::TComponent* aowner, int32_t group);
    ~TsymbolPage() override;

    int32_t group = 8101;
    TcomboBox* symbolList = nullptr;
    TcolourButton* symbolColour = nullptr;
    TsliderLite* size = nullptr;
    TsliderLite* spacing = nullptr;
    TsliderLite* randomness = nullptr;
    TcheckBox* squareBox = nullptr;
    TsliderLite* mix = nullptr;
    TcomboBox* trim = nullptr;
    TsliderLite* rotation = nullptr;
    TfontPick* fontPick = nullptr;
    TcomboBox* charList = nullptr;
    TcomboBox* alignment = nullptr;
    TcomboBox* spacingType = nullptr;
    TinsertionControl* insertionControl = nullptr;

    [[nodiscard]] int32_t offset() const { return group - 8101; }
    // The code of a point-symbol property in this page's group.
    [[nodiscard]] int32_t code(int32_t pointCode) const { return pointCode + offset(); }
    [[nodiscard]] bool isLine() const { return group == 18101 || group == 19101; }
    [[nodiscard]] bool isFill() const { return group == 4101 || group == 5101; }

    // Fills the symbol list again from the symbol set and the style set's symbols.
    void reenter();
    // Slider ranges for metres on the ground (on) or millimetres on paper.
    void doUnits(bool on);
    void updatevalues();
    void updateButtons();
    void Updateinsertion();
    // Fills the character list from the picked font.
    void refreshFont();
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void showBinding(bool entryBinding) override;
    void paint() override;

private:
    void dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);
    void selectSymbol(int32_t symbol);
    void chooseCharacter();
};

} // namespace qv
