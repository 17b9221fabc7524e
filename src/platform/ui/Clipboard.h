#pragma once

#include "platform/base/TObject.h"
#include "platform/ui/Backend.h"

#include <string>

namespace qv::plat::gfx {
class Bitmap;
}

namespace qv::plat::ui {

// Clipboard formats by their classic numbers, for hasFormat.
inline constexpr uint32_t CF_TEXT = 1;
inline constexpr uint32_t CF_BITMAP = 2;
inline constexpr uint32_t CF_DIB = 8;
inline constexpr uint32_t CF_UNICODETEXT = 13;

// The class library's clipboard over the backend's: text (UTF-8), rich text (RTF beside its
// plain text) and images. Putting one thing on the clipboard replaces what was there.
class TClipboard : public TObject {
public:
    QV_CLASS_NAMES(TClipboard, "Clipbrd")

    explicit TClipboard(Backend& backend) : backend_(backend) {}

    // The text on the clipboard; empty when it holds none.
    [[nodiscard]] std::string asText() const;
    void setAsText(const std::string& text);
    // Puts text on the clipboard with its rich form (RTF) beside it: programs take the one they
    // read.
    void setAsRichText(const std::string& text, const std::string& rtf);
    // The RTF on the clipboard; empty when it holds none.
    [[nodiscard]] std::string asRtf() const;
    // Puts a copy of the bitmap on the clipboard.
    void assign(const gfx::Bitmap& bitmap);
    // False when the clipboard holds no image.
    [[nodiscard]] bool getBitmap(gfx::Bitmap& out) const;
    [[nodiscard]] bool hasFormat(uint32_t format) const;
    void clear();

private:
    Backend& backend_;
};

} // namespace qv::plat::ui
