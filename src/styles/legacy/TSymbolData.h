#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv::plat {
class TStringList;
}
namespace qv::plat::gfx {
class Bitmap;
}

namespace qv::r_style {

class Tstyledef;
class Tstylesetrec;
class Tsymbol;

// A point symbol, the symbols along a line or in a fill, or a label's symbol. Its keys mean
// something only within a style set, whose symbols and bitmaps they name: a record whose
// definition belongs to no set ignores them all.
class TSymbolData : public plat::TObject {
public:
    QV_CLASS_NAMES(TSymbolData, "r_style")

    explicit TSymbolData(Tstyledef* sd);
    ~TSymbolData() override;
    TSymbolData(const TSymbolData&) = delete;
    TSymbolData& operator=(const TSymbolData&) = delete;

    Tstyledef* fsd = nullptr;
    // The symbol's name or style-set identifier, as the value wrote it.
    std::string symbolType;
    std::string fontname = "Arial";
    // The definition's style set when the record was made.
    Tstylesetrec* ssr = nullptr;
    std::string ch = " ";
    std::string filename;
    // The symbol's drawing elements, copied from the symbol the set names by "type".
    std::unique_ptr<Tsymbol> symb;
    // A bitmap of the style set's library, shared with it.
    std::shared_ptr<plat::gfx::Bitmap> bm;
    TColor colour = 0;
    int32_t tint = 100;
    bool transparent = true;
    double size = 0;
    double rotation = 0;
    double spacing = 5.0;
    bool bold = false;
    bool italic = false;

    void clear();
    void setProperty(std::string_view key, std::string_view value);
    void properties(std::string_view parent, plat::TStringList& list, int32_t parentCode) const;
    void slideProperty(std::string_view key, double value, double percent);
};

} // namespace qv::r_style
