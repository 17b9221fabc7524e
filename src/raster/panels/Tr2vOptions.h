#pragma once

#include "controls/Tpick.h"
#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

namespace plat::gfx {
class Bitmap;
}

class TcheckBox;
class Tedit;
class Tbutton;
class TgobArray;
class TimageOb;
class Tr2v;
class TviewPanelLines;

// The options of the bitmap page's raster-to-vector route: monochrome edges (option 1) and
// thinned line work (option 2) converted by "Execute", and flood fill (option 3), where every
// flood click of the preview adds the outline of the filled area as one polygon. Temporary lines
// drawn on the preview are burnt into a fresh copy of the image before a conversion. The results
// collect in `g`, which the page draws over the preview, until cleared or saved as a drawing.
class Tr2vOptions : public TQVcontrol {
public:
    QV_CLASS_NAMES(Tr2vOptions, "r_utilityBm")

    static constexpr int32_t kEdges = 1;
    static constexpr int32_t kThinned = 2;
    static constexpr int32_t kFlood = 3;

    explicit Tr2vOptions(plat::ui::TComponent* aowner);
    ~Tr2vOptions() override;

    std::unique_ptr<Tr2v> r2v;
    std::unique_ptr<TgobArray> g;
    int32_t screenx = 0;
    int32_t screeny = 0;
    // The page's line preview (not owned).
    TviewPanelLines* vpL = nullptr;
    Tbutton* executeBut = nullptr;
    Tbutton* saveBut = nullptr;
    Tbutton* clearBut = nullptr;
    Tbutton* linesBut = nullptr;
    TcheckBox* polyBox = nullptr;
    TcheckBox* smallBox = nullptr;
    TcheckBox* dangleBox = nullptr;
    TcheckBox* boundBox = nullptr;
    TcheckBox* islandBox = nullptr;
    TcheckBox* smoothBox = nullptr;
    TcheckBox* thinbox = nullptr;
    Tedit* pixEdit = nullptr;
    // The decoded image the conversion works on.
    std::unique_ptr<plat::gfx::Bitmap> bm;
    // Asks for the drawing to write (the file picker by default); empty: cancelled.
    std::function<std::string()> onPickFile;
    // Shows that the drawing was written (the "DONE" badge by default).
    std::function<void()> onDone;

    [[nodiscard]] int32_t option() const { return foption; }
    void setOption(int32_t value);
    [[nodiscard]] TimageOb* io() const { return fio; }
    // Stores the image; for flood fill the whole image is decoded and given to the preview.
    void setIo(TimageOb* value);

    // The handler of the check boxes, the buttons and the preview's line changes.
    void doClick(plat::TObject* sender);
    // The preview's hooks in flood fill: thinning the flood surface, and taking a flood result.
    void doPreFlood(plat::TObject* sender);
    void doFlood(plat::TObject* sender);
    // The smallest polygon the converter keeps, in pixels (never below 0).
    [[nodiscard]] int32_t smallestPixels() const;
    // Writes `g` to the drawing file; false (with the reason shown) when it was not written.
    bool save(const std::string& fileName);

protected:
    void paint() override;
    void resize() override;

private:
    void layout();
    void followResults();
    void redrawPreview();
    // The preview's temporary lines as line objects.
    void tempLines(TgobArray& out) const;
    // The image decoded as one bit a pixel; false when it cannot be read.
    bool decode(std::unique_ptr<plat::gfx::Bitmap>& out) const;
    int32_t foption = kEdges;
    TimageOb* fio = nullptr;
};

} // namespace qv
