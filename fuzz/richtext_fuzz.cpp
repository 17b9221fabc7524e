// libFuzzer target: any bytes as rich text, read and written back by the rich-text reader and
// writer, kept in a page's rich-text item and an image's caption (their hexadecimal settings
// lines, saved and read again), and laid out and drawn in a box of each. Nothing may crash or
// hang; what was written reads back to the same text and writes to the same bytes again, and a
// page keeps the bytes exactly.

#include "FuzzFiles.h"

#include "page/TrtfDraw.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/RichEditRtf.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The item's settings lines saved and read again into a new item; its bytes must be the same.
void pageRoundTrip(const qv::TrtfDraw& item, bool isCaption) {
    qv::plat::TStringList lines;
    item.SaveToList(lines, isCaption);
    qv::TrtfDraw back;
    back.loadfromList(lines, isCaption);
    qv::fuzz::check(back.data == item.data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string bytes(fuzz::bytesOf(data, size));

    const plat::ui::TRichText doc = plat::ui::readRtf(bytes);
    const std::string written = plat::ui::writeRtf(doc);
    const plat::ui::TRichText back = plat::ui::readRtf(written);
    fuzz::check(back.text == doc.text);
    fuzz::check(plat::ui::writeRtf(back) == written);
    (void)plat::ui::writePlainText(doc);

    // The page's rich-text item and an image's caption keep the bytes as hexadecimal.
    TrtfDraw item;
    plat::TStringList lines;
    lines.add("data=" + TrtfData::hexOf(bytes));
    item.loadfromList(lines, false);
    fuzz::check(item.data == bytes);
    pageRoundTrip(item, false);
    TrtfDraw caption;
    plat::TStringList captionLines;
    captionLines.add("caption=" + TrtfData::hexOf(bytes));
    caption.loadfromList(captionLines, true);
    fuzz::check(caption.data == bytes);
    pageRoundTrip(caption, true);

    // Laid out and drawn: a narrow box that wraps every word, and a caption at a box's bottom.
    plat::gfx::Bitmap bm(120, 160, plat::gfx::PixelFormat::Bgr24);
    bm.fillBytes(0xFF);
    plat::gfx::DC dc(&bm);
    plat::gfx::Canvas canvas(&dc);
    const double ppmm = 4;
    item.Draw(canvas, {0, 0, 40, 160}, ppmm);
    const int32_t top = caption.DrawAtBottom(canvas, {0, 0, 120, 160}, ppmm);
    fuzz::check(top >= 0 && top <= 160);
    (void)item.getHeight(120, 160, ppmm);
    return 0;
}
