/*
 * Declares the text settings of a legacy style, filled from string keys and reset to the style
 * manager's defaults.
 */
#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::plat {
class TStringList;
}

namespace qv::r_style {

class Tstyledef;

// The text of a text object or of a label.
class TFontData : public plat::TObject {
public:
    QV_CLASS_NAMES(TFontData, "r_style")

    explicit TFontData(Tstyledef* sd);

    // Set by the constructor and not owned; clear and assign leave it alone.
    Tstyledef* fsd = nullptr;
    std::string font;
    bool bold = false;
    bool italic = false;
    bool outline = false;
    bool underline = false;
    TColor colour = 0;
    // Passed together with `colour` when the "colour" key is read.
    int32_t tint = 100;
    int32_t opacity = 100;
    TColor outlinecolour = 0;
    int32_t outlinetint = 100;
    double outlinewidth = 3.0;
    // The zero lasts only until the constructor's clear puts in the manager's default font size.
    double height = 0;
    int32_t hJustify = 0;
    int32_t vjustify = 0;
    int32_t percentSize = 100;
    int32_t effect = 0;

    void clear();
    void setProperty(std::string_view key, std::string_view value);
    void properties(std::string_view parent, plat::TStringList& list, int32_t parentCode) const;
    void slideProperty(std::string_view key, double value, double percent);
    // Every value of `source`; the owning definition stays.
    void assign(const TFontData& source);
};

} // namespace qv::r_style
