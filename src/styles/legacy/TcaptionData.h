#pragma once

#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace qv::plat {
class TStringList;
}

namespace qv::r_style {

class TFontData;
class TSymbolData;
class TarrowData;
class TpanelData;
class Tstyledef;

// The label of an object: its text, panel, symbol and arrow, and where it goes.
class TcaptionData : public plat::TObject {
public:
    QV_CLASS_NAMES(TcaptionData, "r_style")

    // Cleared, with its font and panel (the panel at opacity 60).
    explicit TcaptionData(Tstyledef* sd);
    ~TcaptionData() override;

    Tstyledef* fsd = nullptr;
    std::unique_ptr<TFontData> font;
    std::unique_ptr<TarrowData> arrow; // made on first need
    std::unique_ptr<TpanelData> panel;
    std::unique_ptr<TSymbolData> symbol; // made on first need, named "none"
    int32_t location = 1;
    double lineJustify = 50.0;
    double rotation = 0;
    double pointLabelOffsetY = 0;
    double labeloffsetX = 0;
    double labelOffsetY = 0;

    // Resets the values and clears the records it has, keeping them.
    void clear();
    // "panel.", "symbol." and "arrow." keys go to those records; another dotted key loses its
    // first component; a key the caption does not name goes to the font.
    void setProperty(std::string_view key, std::string_view value);
    // Lists the records it reads, making those that are missing.
    void properties(std::string_view parent, plat::TStringList& list, int32_t parentCode);
    void slideProperty(std::string_view key, double value, double percent);

private:
    TSymbolData& needSymbol();
    TarrowData& needArrow();
    TFontData& needFont();
    TpanelData& needPanel();
};

} // namespace qv::r_style
