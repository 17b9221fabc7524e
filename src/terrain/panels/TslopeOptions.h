#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

#include <array>
#include <cstdint>
#include <string>

namespace qv {

class Tbutton;
class TcheckBox;
class TcolourButton;
class TcomboBox;
class TopenFileButton;
class TsaveFileButton;
class Tslope;
class TsliderLite;
class Ttabs;

// The base of the five terrain rendering option pages: each edits one group of the renderer's
// settings. Every change goes straight into the renderer's fields and raises onChanged; the
// controls other than the check box are enabled only while the page's pass is on.
class TslopeOptionPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TslopeOptionPage, "r_slope")

    // The renderer edited (not owned).
    Tslope* fslope = nullptr;
    // Switches the page's pass on and off.
    TcheckBox* showBox = nullptr;
    // Strength in percent.
    TsliderLite* intensityBox = nullptr;
    plat::TNotifyEvent onChanged;

    // Stores the renderer, copies its fields into the controls, then UpdateButtons.
    void setslope(Tslope* s);
    // Copies the value of the control that sent it into the renderer and raises onChanged.
    void doClick(plat::TObject* sender);
    // Enables the controls by the pass's state; repaints.
    void UpdateButtons();
    void doResize(plat::TObject* sender);
    // Design pixels to screen pixels.
    [[nodiscard]] static int32_t gp(double designPixels);

protected:
    TslopeOptionPage(plat::ui::TComponent* aowner, const std::string& showCaption,
                     const std::string& intensityCaption);
    void paint() override;

    // What each page adds to the common behaviour.
    virtual void loadFields() = 0;
    // True when the sender was one of the page's own controls (its value is stored).
    virtual bool storeField(plat::TObject* sender) = 0;
    virtual void enableControls(bool on) = 0;
    virtual void layOut() = 0;
    virtual void paintCaptions() {}

    TcheckBox* makeBox(const std::string& caption);
    TsliderLite* makeSlider(double min, double max, const std::string& units);
    TcolourButton* makeColourButton(const std::string& caption);
    // Places a slider in the right half of the row at y (design pixels).
    void placeSlider(TsliderLite* s, int32_t y);
    // The slider's caption in the left half.
    void captionOf(const TsliderLite* s, const std::string& caption);

    std::string intensityCaption_;
};

// Altitude tints: the seven band colours, the strength, the background colour (while altitude
// is off), and the settings saved to and loaded from a terrain colour file.
class TaltPage : public TslopeOptionPage {
public:
    QV_CLASS_NAMES(TaltPage, "r_slope")

    explicit TaltPage(plat::ui::TComponent* aowner);

    // The band colour buttons, tagged 0 to 6: mMinus0, m0, m150, m300, m450, m1000, m1500.
    std::array<TcolourButton*, 7> but{};
    TcolourButton* backBut = nullptr;
    TsaveFileButton* saveBut = nullptr;
    TopenFileButton* loadBut = nullptr;
    Tbutton* defaultBut = nullptr;

    // Writes the renderer's settings to section "slope" of the file (kept whole until the new
    // one is complete); false when it could not be written.
    bool saveSettings(const std::string& fileName);
    // Reads them from that section (the defaults where it lacks a key), refreshes the page and
    // raises onChanged.
    void loadSettings(const std::string& fileName);
    // The defaults, refreshed and reported.
    void defaultSettings();

protected:
    void loadFields() override;
    bool storeField(plat::TObject* sender) override;
    void enableControls(bool on) override;
    void layOut() override;

private:
    void doSave(plat::TObject* sender);
    void doLoad(plat::TObject* sender);
    void doDefault(plat::TObject* sender);
};

// Slope shading: with or without the bearing, strength and shadow colour.
class TslopePage : public TslopeOptionPage {
public:
    QV_CLASS_NAMES(TslopePage, "r_slope")

    explicit TslopePage(plat::ui::TComponent* aowner);

    TcheckBox* directionBox = nullptr;
    TcolourButton* colourBut = nullptr;

protected:
    void loadFields() override;
    bool storeField(plat::TObject* sender) override;
    void enableControls(bool on) override;
    void layOut() override;
};

// Contours: strength, colour and vertical spacing.
class TcontourPage : public TslopeOptionPage {
public:
    QV_CLASS_NAMES(TcontourPage, "r_slope")

    explicit TcontourPage(plat::ui::TComponent* aowner);

    TcolourButton* colourBut = nullptr;
    // Spacings in metres as item ids.
    TcomboBox* spaceBox = nullptr;

protected:
    void loadFields() override;
    bool storeField(plat::TObject* sender) override;
    void enableControls(bool on) override;
    void layOut() override;
    void paintCaptions() override;
};

// Catchment lines: strength.
class TcatchPage : public TslopeOptionPage {
public:
    QV_CLASS_NAMES(TcatchPage, "r_slope")

    explicit TcatchPage(plat::ui::TComponent* aowner);

protected:
    void loadFields() override;
    bool storeField(plat::TObject* sender) override;
    void enableControls(bool on) override;
    void layOut() override;
};

// Ridges and valleys: strength, seed spacing, minimum slope and fineness.
class TforcePage : public TslopeOptionPage {
public:
    QV_CLASS_NAMES(TforcePage, "r_slope")

    explicit TforcePage(plat::ui::TComponent* aowner);

    TsliderLite* spaceBox = nullptr;
    TsliderLite* slopeBox = nullptr;
    TsliderLite* limitBox = nullptr;

protected:
    void loadFields() override;
    bool storeField(plat::TObject* sender) override;
    void enableControls(bool on) override;
    void layOut() override;
    void paintCaptions() override;
};

// The terrain rendering options: five tabs of pages over the global renderer, with "Update"
// (asks the owner to redraw its preview) and "Save as" (asks it to save the preview). After a
// change "Update" is enabled and "Save as" disabled; after an update the other way round.
class TslopeOptions : public TQVcontrol {
public:
    QV_CLASS_NAMES(TslopeOptions, "r_slope")

    explicit TslopeOptions(plat::ui::TComponent* aowner);
    ~TslopeOptions() override;

    Ttabs* tabs = nullptr;
    TaltPage* altPage = nullptr;
    TslopePage* slopepage = nullptr;
    TcontourPage* contourPage = nullptr;
    TcatchPage* catchPage = nullptr;
    TforcePage* forcepage = nullptr;
    plat::TNotifyEvent onChanged;
    // Raised with the renderer as sender.
    plat::TNotifyEvent onNeedUpdate;
    plat::TNotifyEvent onSave;
    Tbutton* updateBut = nullptr;
    Tbutton* saveBut = nullptr;
    // Shows "Save as".
    bool withsave = true;

    void doClick(plat::TObject* sender);
    void doChanged(plat::TObject* sender);
    void doResize(plat::TObject* sender);

    // The page of a tab id (1 altitude ... 5 ridges), made and bound on first need.
    TslopeOptionPage* pageOf(int32_t id);
};

} // namespace qv
