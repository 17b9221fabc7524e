#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

class Tbutton;
class TcheckBox;
class TcomboBox;
class Tedit;
class TprojOptions;
class TslopeOptions;
class Tsrtm;

namespace r_utility {

class TextentPanel;

// The options of the terrain utilities: one panel for every job, its `option` code deciding the
// controls shown, the height and the labels. It keeps the values the jobs read (spacing, pixel
// width, contour flags, chosen fields, extent, the SRTM reader) and reports its buttons through
// onSave and its edits and boxes through onChange.
//
// Codes: 2 surface from spot heights, 3 make extract, 4 generate contours, 5 generate bitmap,
// 6 terraform bitmap, 7 SRTM extract, 8 surface from contours, 22 the X, Y and Z fields of a
// spot-height table.
class TterOptions : public TQVcontrol {
public:
    QV_CLASS_NAMES(TterOptions, "r_utility")

    explicit TterOptions(plat::ui::TComponent* aowner);
    ~TterOptions() override;

    int32_t foption = 0;
    int32_t pixelwidth = 1000;
    double spacing = 50.0;
    TextentPanel* extentPanel = nullptr;
    TslopeOptions* slopeOpt = nullptr;
    Tbutton* saveBut = nullptr;
    Tbutton* importBut = nullptr;
    TcomboBox* xBox = nullptr;
    TcomboBox* yBox = nullptr;
    TcomboBox* zBox = nullptr;
    std::string fsource;
    Tedit* spaceEdit = nullptr;
    Tedit* pixelEdit = nullptr;
    TcheckBox* singleBox = nullptr;
    TcheckBox* zeroBox = nullptr;
    std::unique_ptr<Tsrtm> srtm;
    TprojOptions* po = nullptr;
    plat::TNotifyEvent onSave;
    plat::TNotifyEvent onChange;
    plat::TNotifyEvent onPreview;
    bool isGB = false;
    // The height over the width of the picture a bitmap job makes when the extent editor is
    // hidden (the page sets it from the source's extent); the pixel width is bounded with it.
    double aspect = 1.0;
    // Shows a message (the information box by default).
    std::function<void(const std::string&)> onMessage;

    [[nodiscard]] int32_t option() const { return foption; }
    void setOption(int32_t value);
    [[nodiscard]] const std::string& source() const { return fsource; }
    void setFile(const std::string& fileName);
    void doClick(plat::TObject* sender);
    void doResize();
    // The extent as "GB focus" of the preferences: four whole metres.
    void saveGB();
    // Sets the extent from "GB focus"; false when the key is missing or empty.
    bool loadGB();
    // Whether a picture of `width` pixels at the current proportions fits the renderer's model;
    // `why` says what was refused.
    [[nodiscard]] bool widthFits(int64_t width, std::string& why) const;

    // The extent editor shows for the code.
    [[nodiscard]] bool extentShown() const;
    // Why the pixel width last typed was not taken, shown beside the edit; empty once a width
    // is taken.
    [[nodiscard]] const std::string& pixelNote() const { return fpixelNote; }

protected:
    void paint() override;
    void resize() override;

private:
    std::string fpixelNote;
    void message(const std::string& text);
    void refusePixelWidth(const std::string& why);
    void fillContourFields(const std::string& fileName);
    void fillTableFields(const std::string& fileName);
    void doSlopeSave(plat::TObject* sender);
    void doSlopeUpdate(plat::TObject* sender);
    [[nodiscard]] double pictureAspect() const;
};

} // namespace r_utility
} // namespace qv
