/*
 * Passes the class library's clipboard calls on to the backend and keeps no copy of its own. Each
 * setter clears first, so that no format of the old content stays beside the new.
 */
#include "platform/ui/Clipboard.h"

#include "platform/gfx/Bitmap.h"

namespace qv::plat::ui {

std::string TClipboard::asText() const {
    // No text and empty text look the same to the caller; hasFormat asks the backend directly.
    return backend_.clipboardText().value_or(std::string());
}

void TClipboard::setAsText(const std::string& text) {
    backend_.clearClipboard();
    backend_.setClipboardText(text);
}

void TClipboard::setAsRichText(const std::string& text, const std::string& rtf) {
    backend_.clearClipboard();
    backend_.setClipboardText(text);
    // Must follow the plain text, since the backend adds the RTF beside the text just put there.
    backend_.setClipboardRtf(rtf);
}

std::string TClipboard::asRtf() const {
    return backend_.clipboardRtf().value_or(std::string());
}

void TClipboard::assign(const gfx::Bitmap& bitmap) {
    backend_.clearClipboard();
    backend_.setClipboardImage(bitmap);
}

bool TClipboard::getBitmap(gfx::Bitmap& out) const {
    return backend_.clipboardImage(out);
}

bool TClipboard::hasFormat(uint32_t format) const {
    switch (format) {
    case CF_TEXT:
    case CF_UNICODETEXT:
        return backend_.clipboardHas(ClipboardFormat::Text);
    case CF_BITMAP:
    case CF_DIB:
        return backend_.clipboardHas(ClipboardFormat::Image);
    default:
        return false;
    }
}

void TClipboard::clear() {
    backend_.clearClipboard();
}

} // namespace qv::plat::ui
