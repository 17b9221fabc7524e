#pragma once

#include "controls/Tpick.h"
#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

namespace plat::gfx {
class Bitmap;
}

class TQVbutton;
class TcomboBox;
class TepsgPanel;
class TgobArray;
class TlatLong2;
class Tview;

// The choice of one coordinate system kept in the settings ("projection" of [preferences]) and,
// with its save part, the writing of a copy of a drawing or an image converted between latitude
// and longitude and that system (option 2: latitude/longitude into the system; option 3: the
// system into latitude/longitude).
//
// The objects to convert are the Latitude and Longitude utility's collection (`pg`, not owned);
// the image is `bm` with its lower-left corner and units per pixel. After a save the utility is
// closed by `onClose`, 100 ms later.
class TprojOptions : public TQVcontrol {
public:
    QV_CLASS_NAMES(TprojOptions, "r_LatLong")

    static constexpr int32_t kEpsgChoice = 10000;

    explicit TprojOptions(plat::ui::TComponent* aowner);
    ~TprojOptions() override;

    Tview* vp = nullptr;
    plat::gfx::Bitmap* bm = nullptr;
    double sx1 = 0, sy1 = 0, smp = 0;
    TgobArray* pg = nullptr;
    int32_t foption = 3;
    int32_t projType = 0;
    int32_t epsgCode = 27700;
    TQVbutton* saveBut = nullptr;
    TcomboBox* projBox = nullptr;
    TepsgPanel* epsgBox = nullptr;
    plat::TNotifyEvent onFinish;
    // Closes the utility that shows the panel.
    plat::TNotifyEvent onClose;
    // Asks for the file to write (the file picker in save mode by default); empty: cancelled.
    std::function<std::string(const TpickTypes& types)> onPickFile;

    [[nodiscard]] int32_t option() const { return foption; }
    void setOption(int32_t value);
    [[nodiscard]] bool withSave() const { return fwithSave; }
    void setsave(bool value);
    // The handler of the lists, the EPSG panels and the save button.
    void doClick(plat::TObject* sender);
    virtual void doResize();

    // The settings name of a choice: for "EPSG" the name of its EPSG code, else the name of the
    // projection code.
    [[nodiscard]] static std::string choiceName(int32_t projection, int32_t epsg);
    // Sets a system from a choice: "EPSG" with 3857 is web Mercator (69), with 27700 the British
    // grid (0); other EPSG codes are read from the table; every other choice clears the EPSG
    // code and keeps its projection.
    static void setSystem(TlatLong2& ll, int32_t projection, int32_t epsg);
    // The file types offered for the save.
    [[nodiscard]] virtual TpickTypes fileTypes() const;
    // Writes the converted copy; false (with the reason shown) when nothing was written.
    bool save(const std::string& fileName);

protected:
    void paint() override;
    void resize() override;
    // Loads the choices from the settings; `firstWhenUnknown` selects a list's first entry for a
    // code it does not hold (else no entry).
    virtual void loadChoices(bool firstWhenUnknown);
    virtual void storeChoices();
    // Converts every vertex of the copy in place; the number of vertices that failed.
    virtual int64_t convertObjects(TgobArray& copy);
    // The settings name of the system the converted objects are in.
    [[nodiscard]] virtual std::string resultName() const;
    // The source and target of the image reprojection (lent to it for the save).
    virtual void imageSystems(TlatLong2& latLong, TlatLong2*& source, TlatLong2*& target);
    // The shared part of both panels; `two`: the change-of-projection panel's lists.
    TprojOptions(plat::ui::TComponent* aowner, bool two);
    void fillList(TcomboBox& box, bool forTwo);
    static void showChoice(TcomboBox& box, TepsgPanel& panel, int32_t projection, int32_t epsg,
                           bool firstWhenUnknown);
    void readChoice(const std::string& setting, TcomboBox& box, TepsgPanel& panel,
                    int32_t& projection, int32_t& epsg, bool firstWhenUnknown);

    bool fwithSave = true;
    bool loading = false;
    bool two_ = false;
};

// The change-of-projection panel: a source and a target system (option 5 converts the source
// into the target), both kept in the settings ("projection" and "projection2").
class TprojOptions2 : public TprojOptions {
public:
    QV_CLASS_NAMES(TprojOptions2, "r_LatLong")

    explicit TprojOptions2(plat::ui::TComponent* aowner);

    int32_t projType2 = 0;
    int32_t epsgcode2 = 27700;
    int32_t y0 = 0;
    TcomboBox* projBox2 = nullptr;
    TepsgPanel* epsgBox2 = nullptr;
    // The source is raw latitude/longitude and cannot be changed (KML and GPX files).
    bool isLatLong = false;

    // Loads both choices from the settings (the first entry for a code a list does not hold).
    void reenter();
    void doResize() override;
    [[nodiscard]] TpickTypes fileTypes() const override;

protected:
    void paint() override;
    void loadChoices(bool firstWhenUnknown) override;
    void storeChoices() override;
    int64_t convertObjects(TgobArray& copy) override;
    [[nodiscard]] std::string resultName() const override;
    void imageSystems(TlatLong2& latLong, TlatLong2*& source, TlatLong2*& target) override;

private:
    void doClick2(plat::TObject* sender);
};

} // namespace qv
