#pragma once

#include "foundation/TqvObject.h"
#include "page/TRtfRender.h"
#include "platform/base/Geometry.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qv::plat::gfx {
class Canvas;
}

namespace qv {

using plat::TRect;

// The settings of a rich-text item, or of an image item's caption: the RTF bytes, kept in the
// page ("data" or "caption", hexadecimal) or read from a linked file at every load.
class TrtfData : public TqvObject {
public:
    QV_CLASS_NAMES(TrtfData, "r_furniture")

    // A linked file larger than this is refused.
    static constexpr std::size_t maxFileBytes = std::size_t{64} << 20;

    TrtfData();
    ~TrtfData() override;
    TrtfData(const TrtfData&) = delete;
    TrtfData& operator=(const TrtfData&) = delete;

    // The linked RTF file, expanded; empty for a text kept in the page.
    std::string fname;
    plat::TNotifyEvent onTokens;
    // The folder file names are stored against.
    std::string dir;
    int32_t itemtype = 4;
    bool embed = false;
    std::unique_ptr<TRtfRender> rtf;
    // The RTF bytes; empty means no text.
    std::string data;

    // Links the file (path tokens expanded against dir) when it can be read; otherwise nothing
    // changes. False when it was not taken.
    bool setname(const std::string& name);
    [[nodiscard]] bool getEmpty() const { return data.empty(); }
    [[nodiscard]] bool isEmpty() const { return getEmpty(); }
    // The bytes as text, one character a byte (Windows-1252), and back (kept in the page).
    [[nodiscard]] std::string gettext() const;
    void settext(const std::string& text);
    void assign(const TrtfData& source);
    void loadfromList(const plat::TStringList& list, bool isCaption);
    void SaveToList(plat::TStringList& list, bool isCaption) const;

    // Two upper-case hexadecimal digits a byte, and back; nothing for text of odd length or
    // with other characters.
    [[nodiscard]] static std::string hexOf(std::string_view bytes);
    [[nodiscard]] static std::optional<std::string> bytesOfHex(std::string_view hex);
};

// Draws a rich-text item, or an image's caption at the bottom of its box.
class TrtfDraw : public TrtfData {
public:
    QV_CLASS_NAMES(TrtfDraw, "r_furniture")

    // Draws the text in the box at ppmm pixels per mm (nothing in a box without height).
    void Draw(plat::gfx::Canvas& canvas, const TRect& box, double ppmm);
    // Draws the text in the bottom of the box as high as it measures there; answers its top.
    int32_t DrawAtBottom(plat::gfx::Canvas& canvas, const TRect& box, double ppmm);
    // The text's height in a box width x maxHeight pixels (see TRtfRender::getHeight).
    [[nodiscard]] int32_t getHeight(int32_t width, int32_t maxHeight, double ppmm);

private:
    void prepare(plat::gfx::Canvas* canvas, const TRect& box, double ppmm);
};

} // namespace qv
