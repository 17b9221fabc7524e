#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::plat::gfx {
class Bitmap;
}

namespace qv::r_style {

class Telement;
class Tstylesetrec;

// A point symbol of the older style model: a list of drawing elements on the design square, or a
// character of a font (uid 15) or a bitmap (uid 18). Its text form is "key=value" lines: the
// symbol's own keys, "count", then each element's lines.
class Tsymbol : public plat::TObject {
public:
    QV_CLASS_NAMES(Tsymbol, "r_style")

    Tsymbol();
    ~Tsymbol() override;
    Tsymbol(const Tsymbol&) = delete;
    Tsymbol& operator=(const Tsymbol&) = delete;

    std::string fname;
    int32_t uid = 0;
    bool isPredefined = false;
    Tstylesetrec* ssr = nullptr;
    // The symbol's picture, owned; empty until something draws it.
    std::unique_ptr<plat::gfx::Bitmap> preview;
    int32_t listHeight = 0;
    std::string description;
    std::string fontname;
    std::shared_ptr<plat::gfx::Bitmap> bm; // shared with the style set's library
    std::string ch;
    std::vector<std::unique_ptr<Telement>> elements;
    TColor colour = -1;
    TColor colourc = -1;
    int32_t colourt = 100;
    double anchorx = 0;
    double anchory = 0;
    bool hidden = false;
    bool readonly = false;
    bool transparent = true;
    bool bold = false;
    bool italic = false;

    [[nodiscard]] int32_t count() const { return static_cast<int32_t>(elements.size()); }
    [[nodiscard]] int32_t getcount() const { return count(); }
    [[nodiscard]] const std::string& name() const { return fname; }

    // Frees the elements; the name, uid, anchor, colour text, character and hidden flag stay.
    void clear();
    // A new element at the end; answers its position.
    int32_t add();
    // A new element copied from `ele`; answers its position.
    int32_t duplicate(const Telement& ele);
    // Positions outside the list are refused.
    void deleteElement(int32_t index);
    [[nodiscard]] int32_t indexof(const Telement* ele) const;
    void Swap(int32_t a, int32_t b);
    [[nodiscard]] bool containsSymbols() const;
    [[nodiscard]] bool containsBitmaps() const;
    // The names of the symbols the elements refer to, joined by a carriage return.
    [[nodiscard]] std::string symbolRefs() const;
    void assign(const Tsymbol& source);

    void setProperty(std::string_view key, std::string_view value);
    [[nodiscard]] std::string getdef();
    void setdef(std::string_view text);

private:
    static constexpr std::size_t kMostElements = 100000;
    // The most elements a text may make by naming a position past its other element lines.
    static constexpr std::size_t kMostPlaced = 10000;
    // The most elements a "count" may make: while a text is read, what its element lines ask
    // for.
    std::size_t countLimit_ = kMostElements;
};

} // namespace qv::r_style
