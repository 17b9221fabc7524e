/*
 * Reads RTF or plain text into a document, lays it out for a box and draws it on a canvas, or
 * measures how far down it reaches. A load has to come before Draw, which works on the document
 * last loaded. An onTokens handler may rewrite the source before it is parsed. getHeight loads and
 * draws for itself on a scratch bitmap, so it replaces the loaded document and the box.
 */
#include "page/TRtfRender.h"

#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"

#include <cmath>
#include <cstring>
#include <exception>

namespace qv {

namespace {

int32_t rnd(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

// RTF source is 7-bit: characters above ASCII that a token brought in are written as \uN with
// "?" for readers that cannot take Unicode.
std::string asRtfSource(std::string_view utf8) {
    std::string out;
    const std::u32string cps = plat::toUtf32(utf8);
    for (const char32_t cp : cps) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        // The number is a signed 16-bit one: U+20AC gives 8364, but units from 0x8000 up turn
        // negative. U+1F600 becomes the surrogates D83D and DE00, written as -10179 and -8704.
        auto unit = [&out](uint32_t u) {
            out += "\\u" + std::to_string(static_cast<int16_t>(static_cast<uint16_t>(u))) + "?";
        };
        if (cp > 0xFFFF) {
            const uint32_t v = static_cast<uint32_t>(cp) - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        } else {
            unit(static_cast<uint32_t>(cp));
        }
    }
    return out;
}

} // namespace

TRtfRender::TRtfRender() = default;
TRtfRender::~TRtfRender() = default;

void TRtfRender::loadFromMem(std::string_view bytes) {
    doLoad(bytes);
}

void TRtfRender::doLoad(std::string_view bytes) {
    ftokens = false;
    std::string source(bytes);
    if (onTokens) {
        // The source's own 8-bit characters are Windows-1252; the token values are UTF-8.
        rawLines.setText(plat::toUtf8(source, plat::CodePage::Cp1252));
        // The handler finds the text in `key` and leaves its result there. richSource tells it
        // whether that text is RTF and holds only during the call. An emptied key means the
        // original bytes are parsed and ftokens stays false.
        key = rawLines.text("\r\n");
        richSource = plat::ui::looksLikeRtf(key);
        onTokens(this);
        richSource = false;
        rawLines.setText(key);
        if (!rawLines.empty()) {
            source = asRtfSource(rawLines.text("\r\n"));
            ftokens = true;
        }
    }
    plat::ui::TRichCharFormat plain;
    doc_ = plat::ui::looksLikeRtf(source) ? plat::ui::readRtf(source)
                                          : plat::ui::readPlainText(source, plain);
}

void TRtfRender::Draw(plat::gfx::Canvas& c, const TRect& r, int32_t layoutHeight) {
    canvas = &c;
    box = r;
    plat::gfx::DC& dc = *c.handle();
    const int32_t d =
        ppmm > 0 ? rnd(ppmm * 25.4) : std::max(1, dc.getDeviceCaps(plat::gfx::LOGPIXELSY));
    const double z = zoom > 0 && std::isfinite(zoom) ? zoom : 1;
    // Twips, 1440 to the inch: 2480 dots at 300 dpi are 11904. Zoom 2 halves that to 5952, so
    // lines wrap earlier and the transform below scales them back to the full width.
    const int32_t cx = rnd(r.width() / z * 1440 / d);
    const int32_t high = layoutHeight >= 0 ? layoutHeight : r.height();
    const int32_t cy = rnd(high / z * 1440 / d);
    plat::ui::TRichCharFormat fallback;
    fallback.fontName = "Arial";
    fallback.color = 0;
    layout_.layout(doc_, cx, d, fallback);
    if (!transparent) {
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(0xFFFFFF);
        c.fillRect(r);
    }
    const int32_t saved = dc.saveDC();
    // Clipped before the transform is set, since the rectangle is in the canvas's own units, not
    // zoomed ones. restoreDC undoes clip, mode and transform together.
    dc.intersectClipRect(r.left, r.top, r.right, r.top + high);
    dc.setGraphicsMode(plat::gfx::GM_ADVANCED);
    plat::gfx::XFORM xf;
    xf.eM11 = static_cast<float>(z);
    xf.eM22 = static_cast<float>(z);
    xf.eDx = static_cast<float>(r.left);
    xf.eDy = static_cast<float>(r.top);
    dc.setWorldTransform(xf);
    layout_.draw(c, cy);
    dc.restoreDC(saved);
    c.refresh();
    w = 0;
}

// Gives the index of the lowest row with a dot that is not white: ink down to row 41 returns 41.
// Blank text returns 0, and text beyond maxHeight is cut off. White text and trailing empty lines
// do not count.
int32_t TRtfRender::getHeight(std::string_view bytes, int32_t width, int32_t maxHeight) {
    if (width <= 0 || maxHeight <= 0)
        return 0;
    if (!tempBm)
        tempBm = std::make_unique<plat::gfx::Bitmap>();
    try {
        tempBm->resize(width, maxHeight, plat::gfx::PixelFormat::Bgr24);
    } catch (const std::exception& e) {
        log("cannot measure a text of " + std::to_string(width) + " x " +
            std::to_string(maxHeight) + " pixels: " + e.what());
        return 0;
    }
    // The scan below takes anything but 255 as ink, so the bitmap must start white even when Draw
    // skips its own fill.
    tempBm->fillBytes(0xFF);
    plat::gfx::DC dc(tempBm.get());
    plat::gfx::Canvas c(&dc);
    loadFromMem(bytes);
    Draw(c, {0, 0, width, maxHeight});
    // Draw kept the address of a canvas that ends with this call.
    canvas = nullptr;
    const auto rowBytes = static_cast<std::size_t>(width) * 3;
    for (int32_t y = maxHeight - 1; y >= 0; --y) {
        const uint8_t* row = tempBm->scanLine(y);
        for (std::size_t i = 0; i < rowBytes; ++i)
            if (row[i] != 255)
                return y;
    }
    return 0;
}

} // namespace qv
