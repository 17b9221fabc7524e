/*
 * Keeps the bytes of an RTF text, loads and saves them as hexadecimal or as a file link, and draws
 * them through one renderer. TrtfData fills data from a key, a file or plain text, and TrtfDraw
 * hands it to rtf. Because measuring and drawing use the same rtf object, each of them calls
 * prepare first to set its zoom, canvas and box.
 */
#include "page/TrtfDraw.h"

#include "foundation/Tos.h"
#include "page/r_pageKeys_p.h"
#include "platform/base/CodePage.h"
#include "platform/base/Hex.h"
#include "platform/sys/FileIO.h"

#include <filesystem>
#include <system_error>

namespace qv {

TrtfData::TrtfData() : rtf(std::make_unique<TRtfRender>()) {}
TrtfData::~TrtfData() = default;

std::string TrtfData::hexOf(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        // Unsigned, so that bytes from 0x80 up do not shift as negative numbers: 0xE9 gives
        // digits[14] and digits[9], "E9".
        const auto b = static_cast<uint8_t>(ch);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// "7B" gives 7 * 16 + 11 = 123, the character '{'. Empty text is valid and gives an empty string,
// not nullopt.
std::optional<std::string> TrtfData::bytesOfHex(std::string_view hex) {
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = plat::hexDigitValue(hex[i]), lo = plat::hexDigitValue(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

bool TrtfData::setname(const std::string& name) {
    const std::string full = os ? os->detoken(dir, name) : name;
    std::error_code ec;
    // The size is checked before reading, so that a huge file is not pulled into memory, and again
    // afterwards, since the file may have grown in between. The members are set after both checks.
    const auto size = std::filesystem::file_size(full, ec);
    if (ec)
        return false;
    if (size > maxFileBytes) {
        log("rich text file too large (" + std::to_string(size) + " bytes): " + full);
        return false;
    }
    const std::optional<std::string> bytes = plat::readWholeFile(full);
    if (!bytes || bytes->size() > maxFileBytes)
        return false;
    data = *bytes;
    fname = full;
    embed = false;
    return true;
}

std::string TrtfData::gettext() const {
    return plat::toUtf8(data, plat::CodePage::Cp1252);
}

void TrtfData::settext(const std::string& text) {
    fname.clear();
    embed = true;
    data = plat::fromUtf8Lossy(text, plat::CodePage::Cp1252);
}

// The copy of a text is marked as embedded even when the source was linked, so SaveToList writes
// its bytes along with the file name. An empty source leaves embed alone.
void TrtfData::assign(const TrtfData& s) {
    data = s.data;
    if (!data.empty())
        embed = true;
    fname = s.fname;
}

void TrtfData::loadfromList(const plat::TStringList& list, bool isCaption) {
    embed = false;
    // A file handled after embedded bytes replaces them and clears embed; one that cannot be read
    // leaves them in place, since setname then changes nothing.
    r_pageKeys::forEachKey(list, [&](const std::string& k, const std::string& v) {
        if (k == "caption" || (!isCaption && k == "data")) {
            if (std::optional<std::string> bytes = bytesOfHex(v)) {
                data = std::move(*bytes);
                embed = true;
            } else {
                // Half a byte or a stray character: the text cannot be trusted as a whole.
                data.clear();
                log(k + " is not hexadecimal bytes (" + std::to_string(v.size()) +
                    " characters): the text is left empty");
            }
        } else if (!isCaption && k == "filename") {
            (void)setname(v);
        }
    });
}

void TrtfData::SaveToList(plat::TStringList& list, bool isCaption) const {
    if (isCaption) {
        list.add("caption=" + hexOf(data));
        return;
    }
    if (embed) {
        list.add("data=" + hexOf(data));
        list.add("embed=yes");
    }
    if (!fname.empty())
        list.add("filename=" + (os ? os->enToken(dir, fname) : fname));
}

void TrtfDraw::prepare(plat::gfx::Canvas* canvas, const TRect& box, double ppmm) {
    // Without os a screen of 96 dots per inch is assumed, 3.78 pixels per mm. Output at 600 dots
    // per inch, 23.62 per mm, then gets a zoom of 6.25.
    const double screen = os ? os->getppmm() : 96 / 25.4;
    rtf->zoom = screen > 0 ? ppmm / screen : 1;
    rtf->transparent = true;
    rtf->onTokens = onTokens;
    rtf->canvas = canvas;
    rtf->box = box;
}

void TrtfDraw::Draw(plat::gfx::Canvas& canvas, const TRect& box, double ppmm) {
    prepare(&canvas, box, ppmm);
    if (box.height() <= 0 || data.empty())
        return;
    rtf->loadFromMem(data);
    rtf->Draw(canvas, box);
}

int32_t TrtfDraw::DrawAtBottom(plat::gfx::Canvas& canvas, const TRect& box, double ppmm) {
    const int32_t h = getHeight(box.width(), box.height(), ppmm);
    // h is the row of the lowest ink: the text starts a row higher so that row lands on the
    // box's last row, and the lines drawn are those that fitted when it was measured.
    const TRect bottom{box.left, box.bottom - h - 1, box.right, box.bottom};
    // getHeight has left rtf without a canvas and with a box at the origin, so prepare has to run
    // again. For a box ending at row 100 and h of 20, the text starts at 79 and the answer is 80.
    prepare(&canvas, bottom, ppmm);
    if (h > 0 && !data.empty()) {
        rtf->loadFromMem(data);
        rtf->Draw(canvas, bottom, box.height());
    }
    return box.bottom - h;
}

int32_t TrtfDraw::getHeight(int32_t width, int32_t maxHeight, double ppmm) {
    prepare(nullptr, {0, 0, width, maxHeight}, ppmm);
    if (data.empty())
        return 0;
    return rtf->getHeight(data, width, maxHeight);
}

} // namespace qv
