#pragma once

#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv::r_style {

class TFancyLineData;
class TFillData;
class TFontData;
class TSymbolData;
class TcaptionData;
class Tstylesetrec;

// One resolved style of the older style model: its own settings and a record for each kind of
// drawing it has (fill, line, symbol, caption, text), filled key by key from dotted key=value
// lines. Keys beginning "fill.", "line.", "symbol.", "caption." or "text." go to that record,
// made on first use.
//
// With storeValues (storeModifiedValues) set, each change is also kept in `thisdef`
// (`modifiers`), which then holds exactly the keys whose values differ from their defaults.
class Tstyledef : public plat::TObject {
public:
    QV_CLASS_NAMES(Tstyledef, "r_style")

    // Makes the style manager when there is none, and starts cleared.
    Tstyledef();
    ~Tstyledef() override;
    Tstyledef(const Tstyledef&) = delete;
    Tstyledef& operator=(const Tstyledef&) = delete;

    // The resolved lines that getResolved built.
    plat::TStringList resList;
    // The uid of the style-set entry the definition came from.
    std::string uid;
    // Called before each change is applied, with modifiedKey set to its key.
    plat::TNotifyEvent onChanged;
    std::string modifiedKey;
    bool storeValues = false;
    bool storeModifiedValues = false;
    // Lines laid over the definition's own, its own lines, and the lines of the style it is
    // based on; a key is looked for in that order.
    plat::TStringList modifiers;
    plat::TStringList thisdef;
    plat::TStringList basedondef;
    // The set the definition belongs to (not owned).
    Tstylesetrec* ssr = nullptr;
    std::string name;
    std::string basedon;
    std::string caption;
    std::string description;
    std::string category;
    int32_t obType = 6;
    bool hidden = false;
    // Sizes are metres on the ground rather than millimetres on paper.
    bool sizeOnTheGround = false;
    bool showInLegend = true;
    int32_t priority = 0;
    double styleNum = 0;
    std::unique_ptr<TcaptionData> cap;
    std::unique_ptr<TFillData> Fill;
    std::unique_ptr<TFancyLineData> Line;
    std::unique_ptr<TSymbolData> Symbol;
    std::unique_ptr<TFontData> Text;
    double previewscale = 10000;
    bool rectangularPreview = true;
    bool straightPreview = false;

    // Frees the records and resets the settings and lists; the uid, the set, onChanged and the
    // store flags stay.
    void clear();
    // Takes the key's line out of the lists that are being kept.
    void revert(std::string_view key);
    void setProperty(std::string_view key, std::string_view value);
    // Each line as key=value, in order.
    void setProperties(const plat::TStringList& lines);
    // The text split into lines at its line breaks.
    void setProperties(std::string_view text);
    // Appends every key with its default text: the definition's own, then its records'.
    void properties(plat::TStringList& list);
    void slideProperty(std::string_view key, double value, double percent);
    // "type=" and the object type, then the modifiers, then the own lines and the based-on
    // lines whose key is not there yet. The list is resList.
    plat::TStringList& getResolved();
    // Resolves the definition again through its set; says so and changes nothing without one.
    void refresh();

    TcaptionData& needCaption();
    TFillData& needFill();
    TFancyLineData& needLine();
    TSymbolData& needSymbol();
    TFontData& needText();

private:
    void store(plat::TStringList& list, std::string_view key, std::string_view value) const;
};

} // namespace qv::r_style
