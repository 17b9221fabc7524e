#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>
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

// A point symbol, the symbols along a line or in a fill, or a label's symbol. Its keys mean
// something only within a style set, whose symbols and bitmaps they name: a record whose
// definition belongs to no set ignores them all.
class TSymbolData : public plat::TObject {
public:
    QV_CLASS_NAMES(TSymbolData, "r_style")

    explicit TSymbolData(Tstyledef* sd);

    Tstyledef* fsd = nullptr;
    // The symbol's name or style-set identifier, as the value wrote it.
    std::string symbolType;
    std::string fontname = "Arial";
    // The definition's style set when the record was made.
    Tstylesetrec* ssr = nullptr;
    std::string ch = " ";
    std::string filename;
    // A bitmap of the style set's bitmap list (not owned). Looking symbols and bitmaps up in a
    // set is not built yet: the style sets and the symbol objects that would fill this and the
    // record's drawing elements come later, so a "type" or "filename" is only kept as text.
    plat::gfx::Bitmap* bm = nullptr;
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
