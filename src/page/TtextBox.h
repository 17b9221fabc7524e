#pragma once

#include "foundation/TqvObject.h"
#include "page/TwordWrap.h"
#include "platform/base/Geometry.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::plat::gfx {
class Canvas;
}

namespace qv {

using plat::TRect;

class Tpageitem;

// The settings of a text item: a plain text in one font (lines separated by "|"), its letter
// height in mm, line pitch factor, justification, colour and extra character spacing.
class Ttextdata : public TqvObject {
public:
    QV_CLASS_NAMES(Ttextdata, "r_furniture")

    Ttextdata();

    // The owning page item; the version 3 reader sizes the text from it.
    Tpageitem* p = nullptr;
    std::string fontname;
    std::string text;
    bool bold = false;
    bool italic = false;
    double size = 2.5;
    double linespacing = 1.4;
    int32_t hjustify = 0;
    int32_t vjustify = 0;
    int32_t colour = 0;
    int32_t charSpacing = 0;
    int32_t version = 5;

    // The defaults of everything but the colour and the text.
    void clear();
    void assign(const Ttextdata& source);
    void loadFromList(const plat::TStringList& list);
    void saveToList(plat::TStringList& list) const;
    // The letter height at which the text fills 90 % of a box `widthmm` wide, measured at the
    // screen's resolution; the current size when the text has no width.
    [[nodiscard]] double fittingSize(double widthmm) const;
};

// Draws a text item.
class TtextBox : public Ttextdata {
public:
    QV_CLASS_NAMES(TtextBox, "r_furniture")

    TtextBox();
    ~TtextBox() override;

    plat::TNotifyEvent onDetoken;
    std::unique_ptr<TwordWrap> wordWrap;

    // Draws the text in the item's inner box at ppmm pixels per mm.
    void Draw(plat::gfx::Canvas& canvas, TRect box, double ppmm);
};

} // namespace qv
