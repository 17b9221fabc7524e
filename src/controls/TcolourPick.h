#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TcanvasBitmap;
class TcheckBox;
class TlistBox;
class TopenFileButton;
class TQVbutton;
class TQVdlg;
class Tedit;
class Tslider;
class TsliderLite;
class TsaveFileButton;

// The colour picker: a panel of 560 x 228 design pixels, run in a base dialog, with a palette of
// 25 x 5 cells (fadable towards white and towards black), red, green, blue and intensity sliders,
// RGB and hexadecimal entries, lighter and darker steps, the selected and the previous colour,
// the user's named colours (led by the colour last taken from the map, when the style manager
// holds one) and the colour files.
//
// Colour values are 0x00BBGGRR, -1 for no colour. The intensity (0 to 100) lays the colour over
// white: the visible colour is white faded towards the colour by the intensity. The packed form
// is intensity x 2^24 + colour and cannot say "no colour".
//
// While a picker exists, modalControlCount is one higher.
class TcolourPick : public TQVcontrol {
public:
    QV_CLASS_NAMES(TcolourPick, "r_edit")

    // Black at intensity 100, no previous colour.
    explicit TcolourPick(plat::ui::TComponent* aowner);
    ~TcolourPick() override;

    // The running dialog (only during execute).
    TQVdlg* dlg = nullptr;
    TColor fcolour = 0;
    // The palette cell equal to the colour; spotx = -1 when none.
    int32_t spotx = -1;
    int32_t spoty = 0;
    int32_t fintensity = 100;
    // How far every palette cell is faded towards black and towards white, in percent; kept in
    // settings.ini [preferences].
    int32_t blackness = 0;
    int32_t whiteness = 0;
    // Set while the picker sets its own controls: their change events are ignored.
    bool supress = false;
    bool fNoColour = false;
    std::unique_ptr<TcanvasBitmap> bm;
    std::unique_ptr<TcanvasBitmap> basebm;
    TRect palBox;
    TRect oldBox;
    TRect selbox;
    // Raised after any change by the user.
    plat::TNotifyEvent onChange;
    // Kept for the caller and handed back unchanged.
    bool withName = false;
    std::string name;
    bool withFillstyle = false;
    int32_t fillStyle = 1;
    // The dialog offers a "No colour" button.
    bool withNoColour = false;
    // The previous colour, shown as "Previous" while >= 0.
    TColor oldColour = -1;
    int32_t oldIntensity = 100;
    // The dialog's right edge goes to the anchor's right edge.
    bool rightalign = false;

    // ---- child controls
    TsliderLite* whiteSlider = nullptr;
    TsliderLite* blackSlider = nullptr;
    Tslider* redSlider = nullptr;
    Tslider* greenSlider = nullptr;
    Tslider* blueSlider = nullptr;
    Tslider* intensitySlider = nullptr;
    TQVbutton* lighterBut = nullptr;
    TQVbutton* darkerBut = nullptr;
    TcheckBox* noColourBox = nullptr;
    Tedit* rgbEdit = nullptr;
    Tedit* hexEdit = nullptr;
    TQVbutton* saveAsBut = nullptr;
    TopenFileButton* loadBut = nullptr;
    TsaveFileButton* saveBut = nullptr;
    TlistBox* list = nullptr;

    // Centred on the screen; true when the user confirmed a colour (OK or "No colour").
    bool execute();
    // Below the anchor's client rectangle on the screen.
    bool execute(const plat::ui::TControl& anchor);
    // Below the screen rectangle (centred when it is empty).
    bool execute(const TRect& box);

    void setcolour(TColor colour);
    void setintensity(int32_t percent);
    void setNoColour(bool flag);
    // Intensity from the top byte (unsigned), colour from the low 24 bits.
    void setrgbp(uint32_t packed);
    [[nodiscard]] uint32_t getRGBP() const;
    // "none", or the colour's name (or decimal value), ":" and the intensity.
    [[nodiscard]] std::string getstr() const;
    void setstr(const std::string& text);
    [[nodiscard]] TColor fadedColour() const;

    // The palette cell's colour: levels 0, 64, 128, 192, 255; red by row, green by column div 5,
    // blue by column mod 5; then faded towards white and black.
    [[nodiscard]] TColor determineColour(int32_t col, int32_t row) const;
    // The palette picture again.
    void redraw();
    void updatespot();
    // The colour file: false when it cannot be read or written.
    bool loadColourFile(const std::string& fileName);
    bool saveColourFile(const std::string& fileName) const;

    void dochange(plat::TObject* sender);
    void doPreshow(plat::TObject* sender);

protected:
    void paint() override;
    void mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                 int32_t y) override;
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;

private:
    int32_t baseHeight_ = 0;

    void setTexts();
    void fillList();
    void listHeight();
    void drawItem(plat::ui::TWinControl* control, int32_t index, TRect rect, uint16_t state);
    void saveAs();
    void fileLoaded(plat::TObject* sender);
    void fileSaved(plat::TObject* sender);
    [[nodiscard]] int32_t palW() const;
    [[nodiscard]] int32_t palH() const;
};

} // namespace qv
