#pragma once

#include "controls/r_edit.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TcanvasBitmap;

// A large sample "Ay" of a font at a text size, with its cap height, x-height and descender
// marked by dimension lines and labelled, so that the user sees what a size means on paper or
// on the ground. Drawn into a bitmap twice the control's size and scaled down into it.
class TfontPreview : public TCustomControl {
public:
    QV_CLASS_NAMES(TfontPreview, "r_edit")

    explicit TfontPreview(plat::ui::TComponent* aowner);
    ~TfontPreview() override;

    std::unique_ptr<TcanvasBitmap> bm;
    bool fenabled = true;
    std::string fontname;
    double sizemm = 6;
    TColor backcolour = 0;
    TColor colour = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    // 0 the size is a percentage, 1 a paper size, 2 a ground size.
    int32_t sizeMode = 1;

    // What the last drawing measured, in pixels of the bitmap (0 when nothing was drawn): the
    // cap line, baseline, x-height line and descender line, and the pixels per millimetre.
    int32_t capLine = 0;
    int32_t baseLine = 0;
    int32_t xLine = 0;
    int32_t descLine = 0;
    double ppmm = 0;
    // The sample font's em height in pixels of the bitmap.
    int32_t emHeight = 0;
    // In millimetres (or per cent of the size in size mode 0).
    double xheight = 0;
    double descender = 0;
    // The label texts of the last drawing: size, x-height, descender.
    std::string sizeLabel;
    std::string xLabel;
    std::string descLabel;

    void refresh() { invalidate(); }
    [[nodiscard]] bool enabledFlag() const { return fenabled; }
    void setenable(bool value);
    // Draws the preview into the bitmap (paint does this, then scales it into the control).
    void drawPreview();

protected:
    void paint() override;
    void resize() override;

private:
    [[nodiscard]] std::string label(double value) const;
};

} // namespace qv
