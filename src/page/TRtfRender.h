#pragma once

#include "foundation/TqvObject.h"
#include "platform/base/Geometry.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/RichEditRtf.h"
#include "platform/ui/RichLayout.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv::plat::gfx {
class Bitmap;
class Canvas;
} // namespace qv::plat::gfx

namespace qv {

using plat::TRect;

// Lays out and draws rich text (RTF bytes) onto any canvas. The text is laid out at the width it
// would have on the screen at 100 %, in the canvas's own resolution, and the whole drawing is
// scaled by `zoom` (the page's pixels per mm over the screen's) through a world transform, so a
// text breaks its lines at the same words at every zoom and output resolution. Only whole lines
// that fit in the box's height are drawn. Tokens in the RTF source are replaced in memory before
// the text is read.
class TRtfRender : public TqvObject {
public:
    QV_CLASS_NAMES(TRtfRender, "r_RTF")

    TRtfRender();
    ~TRtfRender() override;
    TRtfRender(const TRtfRender&) = delete;
    TRtfRender& operator=(const TRtfRender&) = delete;

    // A natural size of the text; not measured, always 0.
    int32_t w = 0;
    int32_t h = 0;
    // The last load had its tokens replaced.
    bool ftokens = false;
    // While the token callback runs: key holds rich text source, so token values are escaped.
    bool richSource = false;
    std::unique_ptr<plat::gfx::Bitmap> tempBm;
    // The token callback; the text goes through key.
    plat::TNotifyEvent onTokens;
    plat::TStringList rawLines;
    double aspect = 0;
    std::string fname;
    plat::gfx::Canvas* canvas = nullptr;
    TRect box;
    bool wordWrap = false;
    bool transparent = true;
    // Pixels per mm of the target; 0 takes the canvas's own resolution.
    double ppmm = 0;
    double zoom = 1;

    // Reads the text from RTF bytes (bytes that are not RTF are read as plain text).
    void loadFromMem(std::string_view bytes);
    // Draws the loaded text in the box, from its top left; the lines drawn are those that fit in
    // layoutHeight pixels (the box's height when negative).
    void Draw(plat::gfx::Canvas& canvas, const TRect& box, int32_t layoutHeight = -1);
    // Loads the bytes and measures them in a box of width x maxHeight pixels: the index of the
    // lowest row that is not pure white, counted from the top (0 when nothing shows).
    [[nodiscard]] int32_t getHeight(std::string_view bytes, int32_t width, int32_t maxHeight);

    [[nodiscard]] const plat::ui::TRichText& document() const { return doc_; }
    // The layout of the last drawing.
    [[nodiscard]] const plat::ui::TRichLayout& layout() const { return layout_; }

private:
    void doLoad(std::string_view bytes);

    plat::ui::TRichText doc_;
    plat::ui::TRichLayout layout_;
};

} // namespace qv
