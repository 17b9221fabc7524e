#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/sys/TStringList.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

class TQVini;
class Tview;
class Tblend;
class TcanvasBitmap;
class TrgnMake;
class Ttrans;

namespace r_style {
class TFillData;
class TFontData;
class TLineData;
class TSymbolData;
class TarrowData;
class Tstyledef;
class Tstylerec;
class Tstylesetrec;
class TstyleSetMan;
class Tsymbol;
class TsymbolMan;
class TlineDraw;
class ThierarchyLines;
class TsymbolDraw;
class TtextDraw;
class TcaptionDraw;
class TfillDraw;
class TcolourRange;
} // namespace r_style
namespace plat::gfx {
class Bitmap;
class Canvas;
class Region;
} // namespace plat::gfx
namespace plat::ui {
class TControl;
}

// The manager of the older style model: the defaults new style records start from, the current
// drawing settings, the fill-type and line-type lists, its colour reading and colour names, and
// the words its style texts and files were written with. The name, code and word operations are
// class-level: the import of older style files calls them through `styleman` whether a manager
// exists or not.
//
// One manager serves the process: ensure() makes it for its first user (a colour button) and it
// lives until the services object shuts down, which frees it before the font registry.
class TstyleMan : public TqvObject {
public:
    QV_CLASS_NAMES(TstyleMan, "r_style")

    // Makes itself `styleman` before anything else, so that what it makes finds it there.
    TstyleMan();
    TstyleMan(const TstyleMan&) = delete;
    TstyleMan& operator=(const TstyleMan&) = delete;
    // Leaves `styleman` empty when it was this manager.
    ~TstyleMan() override;

    // Makes `styleman` when it does not exist yet; answers it.
    static TstyleMan& ensure();

    // ---- defaults of new style records
    double defLineWidth = 0.2;
    double defLineGap = 1.0;
    double defLineDot = 0.5;
    double defLineDash = 2.0;
    TColor defaultColour = 0xDCFFFF; // fill colour: light yellow
    int32_t defOpacity = 60;         // fill opacity, percent
    std::string defFontName = "Arial";
    std::string defLegendCaption = "Abc";
    double defFontSize = 2.0;
    double defSymbolSize = 4.0;
    int32_t defSymbolCode = 1; // solid circle
    double defPointLabelOffset = 8.0;

    // ---- the current drawing
    double ppmm = 4.0;      // pixels per millimetre, for sizes on paper
    double currentMp = 1.0; // metres per pixel, for sizes on the ground
    std::string currentPolygonStyle = "none";
    std::string currentLinestyle = "none";
    std::string currentPointstyle = "none";
    std::string currentTextStyle = "none";
    TColor ghostcolour = 0xDCDCDC;
    int32_t showvertices = 0;
    int32_t roadstatus = 0;
    int32_t mintextheight = 6;
    bool quickpolys = false;
    bool ghost = false;
    bool showLineEnds = false;
    bool quicktransparent = false;
    bool invisible = false;
    bool supressBoundaries = false;
    bool actualSizePointsInPatch = false;
    bool selectedShowVertices = false;
    bool selected = false;
    bool focused = false;
    bool fillOnly = false;
    bool withpolys = true;
    bool withlines = true;
    bool withpoints = true;
    bool withtext = true;
    std::string defaultStylefile;
    std::string fstyle; // the current style name

    // Colours are read as grey (the average of red, green and blue in all three bytes).
    bool grayscale = false;
    // The last colour taken from the map, -1 for none; nothing sets it.
    TColor lastcolour = -1;

    // ---- the default records, bound to the default definition (the blank line's type is
    // "none"), and the definition and list of the basic styles
    std::unique_ptr<r_style::TLineData> defLine;
    std::unique_ptr<r_style::TLineData> defBlankLine;
    std::unique_ptr<r_style::TFillData> defFill;
    std::unique_ptr<r_style::TSymbolData> defSymbol;
    std::unique_ptr<r_style::TFontData> defFont;
    std::unique_ptr<r_style::TarrowData> defArrow;
    std::unique_ptr<r_style::Tstyledef> basicStyle;
    plat::TStringList basicstyles;
    // The style-set manager: the open style sets by file name.
    std::unique_ptr<r_style::TstyleSetMan> styleSetMan;
    // The working symbol of the symbol lookup.
    std::unique_ptr<r_style::Tsymbol> fsym;
    // The symbol library, made (with the basic symbols) on first use.
    r_style::TsymbolMan& symbolMan();

    // ---- the renderers, made with the manager
    std::unique_ptr<r_style::TlineDraw> line;
    std::unique_ptr<r_style::TsymbolDraw> symbol;
    // The text renderer of text objects (its isTextObject set).
    std::unique_ptr<r_style::TtextDraw> text;
    std::unique_ptr<r_style::ThierarchyLines> LineHierarchy;
    std::unique_ptr<r_style::TcaptionDraw> caption;
    std::unique_ptr<r_style::TfillDraw> fill;
    // The area (square metres) a split-circle caption symbol shows in hectares.
    double pendingArea = 0;
    // The box and angle of the last caption drawn.
    TRect LastCaptionBox;
    double LastCaptionAngle = 0;
    // Draws a loaded symbol for the symbol renderer (the sender); none is set in this model, and
    // the renderer then draws a silver circle.
    plat::TNotifyEvent onSymbolDraw;

    // ---- style definitions, type lists, sizes and progress

    // The current definition: the default one, or the one a caller set.
    [[nodiscard]] r_style::Tstyledef* styleDef() const { return fstyleDef; }
    [[nodiscard]] r_style::Tstyledef& defaultStyleDef() const { return *defStyleDef; }
    // Makes `def` current, the default definition for nullptr, and resets the renderers to
    // their defaults.
    void setStyleDef(r_style::Tstyledef* def);

    // The fill types 0 to 11 and the line types with names of their own, in code order ("none"
    // 19 first); each line's tag is its code.
    [[nodiscard]] const plat::TStringList& filltypes() const { return ffillTypes; }
    [[nodiscard]] const plat::TStringList& linetypes() const { return flineTypes; }

    // A size in pixels: millimetres on paper times ppmm, or metres on the ground over currentMp
    // when the current definition's sizes are on the ground. A positive size never comes out
    // below `min`; a size of 0 or below is returned as it is. Sizes are held within
    // kMostPixels either way (NaN gives 0).
    [[nodiscard]] double PixelWidthD(double mms, double min = 1.0);
    static constexpr double kMostPixels = 1 << 20;
    // PixelWidthD rounded (halves to even), held within 32 bits; NaN gives 0.
    [[nodiscard]] int32_t PixelWidth(double mms);

    // Progress as a fraction 0 to 1: the percent goes the base object's way (its event, else the
    // services object), and the manager's event hears it once more.
    void setProgress(double value);

    // ---- colours (codes 2001 to 2023 name 23 colours; 2004 "light gray" is the fallback) ----

    // The colour and tint of a colour text: "none" (-1 at 100), a number, red, green and blue
    // separated by "," (a fourth field that is wholly a number is the tint), or a colour name;
    // any of them but "none" may be followed by ":" and the tint (100 without one). The colour
    // is not faded. Always true.
    bool colourFromName(std::string_view text, TColor& colour, int32_t& tint) const;
    // The colour of a colour text faded towards white by its tint.
    [[nodiscard]] TColor colourFromName(std::string_view text) const;
    [[nodiscard]] static int32_t colourCodeFromName(std::string_view name);
    [[nodiscard]] static TColor colourFromCode(int32_t code);
    [[nodiscard]] static std::string colourNameFromCode(int32_t code);
    // The name of the last named colour equal to the colour, else the colour in decimal.
    [[nodiscard]] static std::string colourNameFromRGB(TColor rgb);
    // The code of the last named colour equal to the colour, else 2004.
    [[nodiscard]] static int32_t colourCodeFromRGB(TColor rgb);
    // The grey of equal brightness; the top byte is ignored, so -1 gives white.
    [[nodiscard]] static TColor colourToGray(TColor rgb);
    // Replaces the list's lines with the 23 names in code order.
    static void colourList(plat::TStringList& strings);

    // ---- words of the enumerated style properties: code to word and word to code. Words are
    // matched exactly unless said otherwise; each direction has its own fallback. ----

    [[nodiscard]] static std::string arrowName(int32_t code);
    [[nodiscard]] static int32_t arrowCode(std::string_view text);
    [[nodiscard]] static std::string arrowPathName(int32_t code);
    [[nodiscard]] static int32_t arrowPathCode(std::string_view text);
    [[nodiscard]] static std::string captionbackName(int32_t code);
    [[nodiscard]] static int32_t captionbackCode(std::string_view text);
    [[nodiscard]] static std::string captionfillName(int32_t code);
    [[nodiscard]] static int32_t captionfillCode(std::string_view text);
    [[nodiscard]] static std::string captionName(int32_t code);
    [[nodiscard]] static int32_t captionCode(std::string_view text);
    [[nodiscard]] static std::string captionChoiceName(int32_t code);
    // A text beginning "data" or "external data" (a column may follow) gives 21 or 22.
    [[nodiscard]] static int32_t captionChoiceCode(std::string_view text);
    [[nodiscard]] static std::string lineName(int32_t code);
    [[nodiscard]] static int32_t lineCode(std::string_view text);
    [[nodiscard]] static std::string alignmentName(int32_t code);
    [[nodiscard]] static int32_t alignmentCode(std::string_view text);
    [[nodiscard]] static std::string FillName(int32_t code);
    // -1 for the empty text, 0 for any other unknown word.
    [[nodiscard]] static int32_t FillCode(std::string_view text);
    [[nodiscard]] static bool isHatchFill(int32_t code);
    [[nodiscard]] static std::string JustifyName(int32_t code);
    [[nodiscard]] static int32_t JustifyCode(std::string_view text);
    [[nodiscard]] static std::string lineJustifyName(int32_t code);
    [[nodiscard]] static int32_t lineJustifyCode(std::string_view text);
    [[nodiscard]] static std::string textName(int32_t code);
    [[nodiscard]] static int32_t textCode(std::string_view text);
    [[nodiscard]] static std::string endtypeName(int32_t code);
    [[nodiscard]] static int32_t endtypeCode(std::string_view text);
    [[nodiscard]] static std::string anchorName(int32_t code);
    [[nodiscard]] static int32_t anchorCode(std::string_view text);
    [[nodiscard]] static std::string borderName(int32_t code);
    [[nodiscard]] static int32_t borderCode(std::string_view text);
    [[nodiscard]] static std::string furnitureName(int32_t code);
    [[nodiscard]] static int32_t furnitureCode(std::string_view text);
    [[nodiscard]] static std::string paperName(int32_t code);
    [[nodiscard]] static int32_t paperCode(std::string_view text);
    [[nodiscard]] static std::string SymbolName(int32_t code);
    // The letters A to Z match in either case.
    [[nodiscard]] static int32_t SymbolCode(std::string_view text);
    [[nodiscard]] static std::string TreeFromCode(int32_t code);
    // The letters A to Z match in either case.
    [[nodiscard]] static int32_t TreeFromName(std::string_view text);
    [[nodiscard]] static std::string ObjectName(int32_t obType);
    // "fill" is a polygon too, and so is any unknown word.
    [[nodiscard]] static int32_t ObjectCode(std::string_view text);
    // The plural of the drawable types: "points", "lines", "polygons", "text".
    [[nodiscard]] static std::string ObjectNames(int32_t obType);
    [[nodiscard]] static std::string ModName(int32_t code);
    [[nodiscard]] static int32_t ModCode(std::string_view text);
    [[nodiscard]] static std::string labelName(int32_t code);
    [[nodiscard]] static int32_t labelCode(std::string_view text);
    [[nodiscard]] static std::string EffectFromCode(int32_t code);
    [[nodiscard]] static int32_t EffectFromName(std::string_view text);
    [[nodiscard]] static std::string TextEffectFromCode(int32_t code);
    [[nodiscard]] static int32_t TextEffectFromName(std::string_view text);
    [[nodiscard]] static std::string sizeFromCode(int32_t code);
    [[nodiscard]] static int32_t sizeFromName(std::string_view text);
    [[nodiscard]] static std::string criteriaFromCode(int32_t code);
    [[nodiscard]] static int32_t criteriaFromName(std::string_view text);
    [[nodiscard]] static std::string RelationFromCode(int32_t code);
    // "inside" and "all inside" are accepted as 8 and 9.
    [[nodiscard]] static int32_t RelationFromName(std::string_view text);
    [[nodiscard]] static std::string FindFromCode(int32_t code);
    [[nodiscard]] static int32_t FindFromName(std::string_view text);
    [[nodiscard]] static std::string NameFromCollar(int32_t code);
    [[nodiscard]] static int32_t CollarFromName(std::string_view text);
    [[nodiscard]] static std::string NameFromGrid(int32_t code);
    [[nodiscard]] static int32_t gridFromName(std::string_view text);
    [[nodiscard]] static std::string NameFromTime(int32_t code);
    [[nodiscard]] static int32_t TimeFromName(std::string_view text);
    [[nodiscard]] static std::string toolname(int32_t code);
    [[nodiscard]] static int32_t ToolCode(std::string_view text);
    [[nodiscard]] static std::string opStr(int32_t code);
    [[nodiscard]] static int32_t OpCode(std::string_view text);
    [[nodiscard]] static std::string DataRuleName(int32_t code);
    [[nodiscard]] static int32_t DataRuleCode(std::string_view text);
    [[nodiscard]] static std::string TokenName(int32_t code);
    [[nodiscard]] static int32_t TokenCode(std::string_view text);

    // ---- unit texts: the user's units (`units`) against the metric values styles store; the
    // texts written always use "." ----

    // A ground length in the user's ground unit to metres, 6 decimals.
    [[nodiscard]] static std::string worldToMetric(std::string_view text);
    // A paper size in the user's paper unit to millimetres, 6 decimals.
    [[nodiscard]] static std::string ToMetric(std::string_view text);
    // Metres to the user's ground unit, 2 decimals.
    [[nodiscard]] static std::string worldFromMetric(double metres);
    // Millimetres to the user's paper unit, 2 decimals.
    [[nodiscard]] static std::string FromMetric(double millimetres);
    [[nodiscard]] static std::string worldUnitStr();
    [[nodiscard]] static std::string UnitStr(bool sizeOnTheGround);
    // The caption (a word of the group "styles") left of the edit and the unit of its size
    // (UnitStr) right of it, drawn on the canvas by the font registry; nothing without one.
    static void SizeCaption(plat::gfx::Canvas& canvas, const plat::ui::TControl* edit,
                            const std::string& caption, bool sizeOnGround);

    // ---- property keys: dotted paths whose first component names the record ("fill", "line",
    // "symbol", "caption", "text"; none for the definition's own keys)

    // The value type of a key, by its last component: 1 text, 3 integer, 5 yes/no, 6 real,
    // 51 colour.
    [[nodiscard]] static int32_t PropertyType(std::string_view key);
    // The built-in default of a key for an object type (1 point, 2 line, 6 polygon, 20 text);
    // empty for a key no table names. Numbers from the manager's defaults have six decimals.
    [[nodiscard]] std::string defProp(int32_t obType, std::string_view prop) const;
    // The based-on lines' value when they hold the key (in any case), else the built-in default.
    [[nodiscard]] std::string defProp(int32_t obType, std::string_view prop,
                                      const plat::TStringList* basedOn) const;
    // The built-in default for a polygon style.
    [[nodiscard]] std::string defProp(std::string_view prop) const;
    // The polygon default as a number; 0 when it is not one.
    [[nodiscard]] int32_t defPropI(std::string_view prop) const;
    [[nodiscard]] double defPropD(std::string_view prop) const;
    // A definition's value: its modifiers, then its own lines, then its based-on lines, then the
    // polygon default whatever the definition's own object type.
    [[nodiscard]] std::string getProperty(const r_style::Tstyledef& def,
                                          std::string_view prop) const;

    // ---- the style store: entries of a style set found, resolved, listed, edited, drawn as
    // previews and exchanged with style list files (comma-separated, one entry a row) ----

    [[nodiscard]] static std::string BasicStyleName(int32_t code);
    [[nodiscard]] static int32_t BasicStyleCode(std::string_view name);
    [[nodiscard]] static std::string ChartName(int32_t code);
    [[nodiscard]] static int32_t ChartCode(std::string_view name);

    // Whether the first entry of the uid has the type.
    [[nodiscard]] bool styleExists(const r_style::Tstylesetrec* ssr, int32_t obType,
                                   std::string_view uid) const;
    // Resolves the entry of the name and type into the definition; false when there is none.
    bool getStyle(r_style::Tstylesetrec* ssr, std::string_view name, int32_t obType,
                  r_style::Tstyledef& def, const plat::TStringList* modifiers = nullptr);
    // As getStyle, but a name of no entry gives a new, empty style of that name and true.
    bool getStyleOrNew(r_style::Tstylesetrec* ssr, std::string_view name, int32_t obType,
                       r_style::Tstyledef& def);
    bool getStyle(r_style::Tstylesetrec* ssr, std::string_view name, r_style::Tstyledef& def,
                  const plat::TStringList* modifiers, int32_t obType, bool allowNew);
    // The entry of the uid, with its own type.
    bool getStyleByUid(r_style::Tstylesetrec* ssr, std::string_view uid, r_style::Tstyledef& def);
    void quickGetStyle(r_style::Tstylesetrec* ssr, std::string_view name, int32_t obType,
                       r_style::Tstyledef& def);
    // The entry of the uid written as the number, else the first entry; an empty set clears the
    // definition.
    void quickGetStyle(r_style::Tstylesetrec* ssr, int32_t number, r_style::Tstyledef& def);
    void getDefaultStyle(int32_t obType, r_style::Tstyledef& def);

    // The entries of the style's type it may be based on, each its uid with the entry.
    void getAllowableBasedOn(r_style::Tstylesetrec* ssr, std::string_view uid,
                             plat::TStringList& list);
    [[nodiscard]] bool CanBeBasedOn(r_style::Tstylesetrec* ssr, int32_t obType,
                                    std::string_view uid, std::string_view base);
    bool RenameStyle(r_style::Tstylesetrec* ssr, int32_t obType, std::string_view oldName,
                     std::string_view newName);
    void setProperty(r_style::Tstylesetrec* ssr, std::string_view uid, std::string_view prop,
                     std::string_view value);
    void setProperty(r_style::Tstylesetrec* ssr, int32_t obType, std::string_view name,
                     std::string_view prop, std::string_view value);
    void deleteStyle(r_style::Tstylesetrec* ssr, int32_t obType, std::string_view name);
    [[nodiscard]] int32_t GetPriority(r_style::Tstylesetrec* ssr, std::string_view name,
                                      int32_t obType);
    // Each entry's name tagged with its type; no set leaves the list as it is.
    void getStyleList(const r_style::Tstylesetrec* ssr, plat::TStringList& list);
    void getTypeList(int32_t obType, const r_style::Tstylesetrec* ssr, plat::TStringList& list);
    void getTypeList(const std::bitset<256>& types, const r_style::Tstylesetrec* ssr,
                     plat::TStringList& list);
    r_style::Tstylerec* addRange(std::string_view typeName, r_style::Tstylesetrec* ssr,
                                 std::string_view definition);

    // The entry's preview: 140 pixels wide, 50 high (66 for a polygon, inset by 8); nothing for
    // an entry that is no polygon, line, point or text style.
    void UpdatePreview(r_style::Tstylerec& rec);
    void UpdatePreviews(r_style::Tstylesetrec& ssr);

    // Copies the entries of the uids, and the symbol entries they name, each uid once.
    void Importstyles(r_style::Tstylesetrec& source, r_style::Tstylesetrec& target,
                      const plat::TStringList& uids, bool overwrite);
    // Empties the set and reads the style list file into it; false for a file that is no style
    // list or a row of another field count (the rows before it stay).
    bool importStyles(const std::string& listFile, r_style::Tstylesetrec& ssr);
    // Converts a style list file into a style-set file; nothing is written when it fails.
    bool importStyles(const std::string& listFile, const std::string& styleSetFile);
    // Writes the entries (of the types; none means all) as a style list file, through a
    // temporary file; true when it was written.
    bool ExportStyles(r_style::Tstylesetrec& ssr, const std::string& fileName,
                      const std::bitset<256>& types = {});
    // Saves the set, or only the entries named "type,name" in the list, as a style-set file.
    bool ExportStyles(r_style::Tstylesetrec& ssr, const plat::TStringList* names,
                      const std::string& fileName);
    // Copies the default styles into section [styles].
    void SaveDefaultStyles(TQVini& ini);
    void SaveDefaultStyles(const std::string& fileName);

    // ---- object drawing: previews and map objects drawn with the current definition

    // Pen width 1, solid, black; brush solid, white; font "Arial", 9 points, no style.
    static void DefaultCanvas(plat::gfx::Canvas& canvas);
    // The preview of the current definition in the box, and whether one was drawn (points,
    // lines, polygons, compound styles and texts). The short form draws the border unless
    // `fillOnly` and is enabled; a disabled preview is grey.
    bool Patch(plat::gfx::Canvas& canvas, const TRect& box, double ppmm_);
    bool Patch(plat::gfx::Canvas& canvas, const TRect& box, double ppmm_, bool withborder,
               bool enabled);
    // The line preview: one sine period across the box in 13 points.
    [[nodiscard]] static Tpoints sinePreview(const TRect& box);
    // The ellipse inscribed in the box in 25 points.
    [[nodiscard]] static Tpoints ellipsePreview(const TRect& box);

    // A colour range as a row of band swatches in the box, with the styles of the set for
    // ranges of styles; a disabled preview is grey. Leaves actualSizePointsInPatch set.
    void RangePatch(plat::gfx::Canvas& canvas, const TRect& box, r_style::Tstylesetrec* ssr,
                    r_style::TcolourRange& cr, double ppmm_, bool enabled = true);

    // A polygon of points with ring lengths on the view's canvas.
    void Polygon(Tview& view, const Tpoints& a, const TiList& polys);
    void Polyline(Tview& view, const Tpoints& a, bool closed = false);
    // Each part of a multi-part line open; a single part as a whole.
    void Polyline(Tview& view, const Tpoints& a, const TiList& polys);
    void Point(Tview& view, int32_t x, int32_t y);
    void Point(Tview& view, int32_t x, int32_t y, r_style::Tstyledef* sd);
    // A text object with the current definition's text: the renderer draws every argument
    // within the view's box, in `ghostcolour` for quick or ghosted drawing, highlighted when
    // `selected` (for this one drawing).
    void TextObject(Tview& view, const Tpoints& a, int32_t textHeight, int32_t hJustify,
                    int32_t vJustify, double rotation, const std::string& value, double maxgap,
                    const Txyvalues* original);
    // The value at one point, unrotated and unjustified.
    void TextObject(Tview& view, int32_t x, int32_t y, int32_t textHeight,
                    const std::string& value);
    // The caption of `sd` (made current) along the world points: its text height on the ground
    // over the view's metres per pixel, its justification, turned to the first segment.
    void TextObject(Tview& view, const Txyvalues& xy, r_style::Tstyledef* sd);
    // The caption of the current definition; "§" is left out of the value. The drawn box goes
    // to LastCaptionBox and the angle to LastCaptionAngle.
    void DrawCaption(Tview& vw, int32_t x, int32_t y, int32_t tipx, int32_t tipy, double rotation,
                     const std::string& value);
    void DrawCaption(Tview& vw, int32_t x, int32_t y, const std::string& value);
    void DrawCaption(Tview& vw, int32_t x, int32_t y, int32_t tipx, int32_t tipy,
                     const std::string& value);
    [[nodiscard]] TRect MeasureCaption(Tview& vw, int32_t x, int32_t y, int32_t tipx, int32_t tipy,
                                       double rotation, const std::string& value);
    // A caption against a line whose direction at (x, y) is (dx, dy), by the caption's location.
    void DrawLineCaption(Tview& vw, int32_t x, int32_t y, double dx, double dy,
                         const std::string& value);

    // A clip region polygon drawing combines with its own and restores afterwards; none when
    // empty.
    std::unique_ptr<plat::gfx::Region> clipR;
    // The blender and transform stack of the object drawing, made on first use.
    std::unique_ptr<Tblend> blend;
    std::unique_ptr<Ttrans> trans;
    // The region builder of polygon clips (the rings within the view's box), made on first use.
    std::unique_ptr<TrgnMake> rm;
    // Vertex marks of mode 2 (a narrow triangle, white transparent): blue at a line's ends,
    // blue-grey elsewhere; made on first use, each with the mask of its pixels that are not white.
    std::unique_ptr<TcanvasBitmap> vertexBM;
    std::unique_ptr<TcanvasBitmap> vertexBM2;
    std::unique_ptr<plat::gfx::Bitmap> vertexMask;
    std::unique_ptr<plat::gfx::Bitmap> vertexMask2;

    // The leader of a caption from (x, y) to the tip into `a`, and the angle of its arrow head
    // (0, pi, pi/2 and -pi/2 the head's four orientations): path type 0 straight, 1 and 2
    // orthogonal with a horizontal or vertical last leg, 3 and 4 curved ending horizontally or
    // vertically, 5 the curved one by the larger offset, 6 orthogonal against the extent box.
    // Other types give no points and leave the angle.
    static void ArrowPath(int32_t tipsize, int32_t x, int32_t y, int32_t tipx, int32_t tipy,
                          int32_t pathType, double labelRotation, const TRect& extent, Tpoints& a,
                          double& arrowangle);

    // The manager's one working symbol, filled from the entry (overwritten by the next call).
    r_style::Tsymbol& getSymbol(r_style::Tstylesetrec* ssr, const r_style::Tstylerec& rec);
    // The symbol of a name: an entry of that number (false), else the basic symbol of the name,
    // "solid circle" for an unknown one (true).
    bool getSymbol(r_style::Tstylesetrec* ssr, std::string_view name, r_style::Tsymbol*& out);
    r_style::TsymbolMan& getSymbolMan() { return symbolMan(); }

private:
    [[nodiscard]] std::string symbolDefault(std::string_view prop) const;
    [[nodiscard]] std::string fontDefault(int32_t obType, std::string_view prop) const;
    // The line keys under `rest`, with `lineType` the default of "type".
    [[nodiscard]] std::string lineDefault(std::string_view rest, std::string_view lineType) const;

    std::unique_ptr<r_style::Tstyledef> defStyleDef;
    std::unique_ptr<r_style::TsymbolMan> fsymbolMan;
    r_style::Tstyledef* fstyleDef = nullptr; // not owned unless it is defStyleDef
    plat::TStringList ffillTypes;
    plat::TStringList flineTypes;
};

// The one legacy style manager; nullptr until TstyleMan::ensure makes it and again once the
// services object's shutdown has freed it.
extern TstyleMan* styleman;

} // namespace qv
