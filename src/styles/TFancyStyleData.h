#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TsymbolElements;

namespace r_fancyStyle {
// Percentage by which new fill colours are kept from white: 100 normally, lower while previews
// draw paler fills.
extern int32_t fillOpacity;
} // namespace r_fancyStyle

// The drawing records a style list is poured into before an object is drawn, and which answer the
// default of every property code. Each record applies a pair by the code's remainder (by 20 unless
// stated). A record's `changed` flag is set by create and by every setProperty; clear resets the
// fields only while it is set, so a record that no pair touched since the last clear is not reset
// again. Children are cleared by their parent's clear in every case.

// One drawn line: pattern, colours and switches.
class TLineData {
public:
    explicit TLineData(int32_t defaultType = 20);
    bool changed = true;
    int32_t fdefault = 20;
    int32_t linetype = 20;
    double width = 0.2;
    double dash = 2.0;
    double gap = 1.0;
    double dot = 0.5;
    double spacing = 3.0;
    double backextrawidth = 0;
    TColor colour = 0;
    TColor backcolour = 0;
    TColor dotcolour = -1;
    int32_t opacity = 100;
    bool withBackLine = false;
    bool withSymbols = false;
    int32_t tint = 100;
    int32_t dottint = 100;
    int32_t backtint = 100;
    int32_t autocolour = 0;

    void clear();
    void setProperty(int32_t code, int32_t value);
    [[nodiscard]] int32_t getDefault(int32_t code) const;
    void setdefault(int32_t type);
};

// A symbol or character.
class TSymbolData {
public:
    explicit TSymbolData(int32_t defaultType = 1);
    ~TSymbolData();
    TSymbolData(const TSymbolData&) = delete;
    TSymbolData& operator=(const TSymbolData&) = delete;
    bool changed = true;
    int32_t fdefault = 1;
    int32_t symbolType = 1;
    double size = 4.0;
    double spacing = 5.0;
    double rotation = 0;
    TColor colour = 0;
    std::string fontname = "Arial";
    bool transparent = true;
    bool bold = false;
    bool italic = false;
    uint16_t ch = 32;
    int32_t alignment = 0;
    int32_t randomness = 0;
    int32_t customID = 0;
    int32_t insertionx = 0;
    int32_t insertiony = 0;
    int32_t spacingType = 0;
    int32_t tint = 100;
    // The definition made for the symbol type 999.
    std::unique_ptr<TsymbolElements> symbolElements;

    void clear();
    void setProperty(int32_t code, int32_t value);
    [[nodiscard]] int32_t getDefault(int32_t code) const;
    void setdefault(int32_t type);
};

// A text or label font; offsets by the code's remainder by 100.
class TFontData {
public:
    TFontData();
    bool changed = true;
    std::string font = "Arial";
    bool bold = false;
    bool italic = false;
    bool outline = false;
    bool underline = false;
    TColor colour = 0;
    int32_t opacity = 100;
    TColor outlinecolour = 0;
    double outlinewidth = 3.0;
    double height = 2.0;
    int32_t hJustify = 6;
    int32_t vjustify = 6;
    int32_t percentSize = 100;
    int32_t effect = 0;
    int32_t extraspace = 0;
    bool halo = false;
    bool autoHeight = true;
    double textHeight = 5.0;
    bool hidden = false;
    int32_t tint = 100;
    int32_t outlinetint = 100;

    void clear();
    void setProperty(int32_t code, int32_t value);
    [[nodiscard]] int32_t getDefault(int32_t code) const;
    // Copies every field but `changed`.
    void assign(const TFontData& source);
};

// A label's call-out arrow.
class TarrowData {
public:
    TarrowData();
    bool changed = true;
    int32_t tipType = 8;
    TColor colour = 0;
    double linewidth = 0.25;
    double size = 3.0;
    bool curved = false;

    void clear();
    void setProperty(int32_t code, int32_t value);
    [[nodiscard]] int32_t getDefault(int32_t code) const;
};

// An effect along a line.
class TeffectData {
public:
    TeffectData();
    bool changed = true;
    int32_t effectType = 0;
    double width = 6.0;
    double spacing = 10.0;
    int32_t randomwidth = 0;
    int32_t randomspacing = 0;
    int32_t opacity = 100;
    TColor colour = 0;

    void clear();
    void setProperty(int32_t code, int32_t value);
    [[nodiscard]] int32_t getDefault(int32_t code) const;
};

// The start or finish of a line: no changed flag, reset by every clear.
class TlineEndData {
public:
    TlineEndData() { clear(); }
    int32_t endType = 0;
    double size = 3.0;

    void clear();
    void setProperty(int32_t code, int32_t value);
    [[nodiscard]] int32_t getDefault(int32_t code) const;
};

// The panel behind a label; codes whose last three digits are below 300 go to its border line.
class TpanelData {
public:
    TpanelData();
    bool changed = true;
    TLineData linedata{20};
    int32_t backType = 1;
    TColor colour = 0xFFFFFF;
    int32_t opacity = 100;
    int32_t defaultOpacity = 100;
    double vmargin = 0.8;
    double hmargin = 1.5;
    double shadow = 0;
    int32_t backMargin = 33;
    int32_t tint = 100;

    void clear();
    void setProperty(int32_t code, int32_t value);
    [[nodiscard]] int32_t getDefault(int32_t code) const;
};

// A label: font, arrow, panel, symbol and its own placement fields.
class TcaptionData {
public:
    TcaptionData();
    bool changed = true;
    TFontData font;
    TarrowData arrow;
    TpanelData panel;
    TSymbolData symbol{1000};
    double lineJustify = 50.0;
    int32_t location = 1;
    double labeloffsetX = 0;
    double labelOffsetY = 0;
    double rotation = 0;

    void clear();
    void setProperty(int32_t code, int32_t value);
    [[nodiscard]] int32_t getDefault(int32_t code) const;
};

// A polygon fill: its own fields by the code's remainder by 30, two hatches and two symbols.
class TFillData {
public:
    TFillData();
    bool changed = true;
    TLineData hatch{20};
    TLineData hatch2{19};
    TSymbolData symbol{1};
    TSymbolData symbol2{1000};
    int32_t filltype = 1;
    int32_t opacity = 60;
    TColor colour = 14483455;
    double randomness = 0;
    TColor dotcolour = 0;
    double dotsize = 0.3;
    double dotsizerandomness = 0;
    double dotspacerandomness = 0;
    double dotspacing = 1.0;
    double edgewidth = 0;
    TColor edgecolour = 180;
    int32_t edgetint = 100;
    int32_t edgeopacity = 50;
    bool edgegraded = false;
    bool edgeout = false;
    bool hassecondhatch = false;
    bool hassecondsymbol = false;
    bool symbolsspillout = false;
    bool squarespacing = false;
    int32_t symbolTrim = 0;
    int32_t polygonDots = 0;
    int32_t symbolMix = 50;
    std::string secondfill;
    int32_t tint = 100;
    int32_t dottint = 100;

    void clear();
    void setProperty(int32_t code, int32_t value);
    [[nodiscard]] int32_t getDefault(int32_t code) const;
};

// A line with its side lines, effects, ends and symbols.
class TFancyLineData {
public:
    TFancyLineData();
    bool changed = true;
    TlineEndData startEnd;
    TlineEndData finishEnd;
    TLineData base{20};
    TLineData right{19};
    TLineData left{19};
    TLineData centre{19};
    TeffectData righteffect;
    TeffectData lefteffect;
    TeffectData centreeffect;
    TSymbolData symbol{1000};
    TSymbolData symbol2{1000};
    int32_t symbolOrientation = 0;
    double maxgap = 10.0;
    bool curved = false;

    void clear();
    void setProperty(int32_t code, int32_t value);
    [[nodiscard]] int32_t getDefault(int32_t code) const;

private:
    // The side line or effect that a code's thousands digit names; nullptr for none.
    [[nodiscard]] const TLineData* lineFor(int32_t code) const;
    [[nodiscard]] const TeffectData* effectFor(int32_t code) const;
    [[nodiscard]] TLineData* lineFor(int32_t code);
    [[nodiscard]] TeffectData* effectFor(int32_t code);
};

// The root of the tree: one per style object, refilled for every object drawn.
class TFancyStyleData {
public:
    TFancyStyleData();
    bool fmetres = false;
    int32_t fobType = 0;
    uint32_t uid = 0;
    TFillData fillD;
    TFancyLineData lineD;
    TSymbolData symbolD{1};
    TFontData textD;
    TcaptionData captionD;

    // uid 0, sizes on paper, and every record cleared.
    void clear();
    // The whole tree from a style list. A pair (801, v) is rewritten to (18111, v) in the list
    // itself first.
    void load(int32_t obType, Tpoints& list);
    // Only the label records (and the point symbol, which is not cleared first).
    void loadCaption(int32_t obType, const Tpoints& list);
    void setProperty(int32_t code, int32_t value);
    [[nodiscard]] int32_t getDefault(int32_t code) const;
};

} // namespace qv
