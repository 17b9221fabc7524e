#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

class Tgob;
class Tcolumns;
class TgobArray;
class TgroupLabels;
class TmicroLibrary;
class TmicroLibraryItem;
class TQVini;
class TdataLinkLite;

// Which style of a style set each object of a vector layer is drawn with, and which label texts
// go with it. The style options:
//   1 one style per object type (polygon, line, point, text), by unique id, found again by name
//     when the id has gone;
//   2 an attribute's value read as a style number; 3 an attribute's value read as a style name;
//   4 the object's own style number (the default; 0 and 5 become 4 when used).
// Lookups go through an index of the style set by (type, style number), (type, name) and unique
// id, made when a drawing starts (`prepare`), so choosing a style costs the same whatever the
// size of the set.
class TstyleChoice : public TqvObject {
public:
    QV_CLASS_NAMES(TstyleChoice, "r_layers")

    // Field identifiers of options 2 and 3 beside the column indexes 0 to 999.
    static constexpr int32_t kFieldStyleNumber = -2;
    static constexpr int32_t kFieldCaption = -10;
    static constexpr int32_t kFieldId = -4;
    // Default unique ids of the one styles.
    static constexpr uint32_t kPolyDefault = 0;
    static constexpr uint32_t kLineDefault = 1000000000u;
    static constexpr uint32_t kPointDefault = 2000000000u;
    static constexpr uint32_t kTextDefault = 3000000000u;

    // A label option: its text and id (0 none, 1 caption, 3 area, 4 length, 8 style number,
    // 9 style name, 10 coordinate, 11-14 grid references, 20 id, 26 hectares, 100-999 attribute
    // column id - 100, 1000-9999 linked column).
    struct TlabelOption {
        std::string text;
        int32_t id = 0;
    };

    TstyleChoice();
    ~TstyleChoice() override;

    int32_t option = 4;
    std::string field;
    int32_t fieldid = kFieldStyleNumber;
    uint32_t onePoly = kPolyDefault;
    uint32_t oneLine = kLineDefault;
    uint32_t onePoint = kPointDefault;
    uint32_t oneText = kTextDefault;
    std::string onePolyName;
    std::string oneLineName;
    std::string onePointName;
    std::string oneTextName;
    TmicroLibraryItem* mliPoly = nullptr;
    TmicroLibraryItem* mliLine = nullptr;
    TmicroLibraryItem* mliPoint = nullptr;
    TmicroLibraryItem* mliText = nullptr;
    // The entry chosen for the last object asked.
    TmicroLibraryItem* mli = nullptr;
    std::vector<TlabelOption> labelOptions;
    bool fLabelActive = false;
    bool labelVisible = true;
    double labelDropIn = 0;
    double labelDropOut = 10000000;
    double labelOffsetX = 0;
    double labelOffsetY = 0;
    double labelCircleDia = 10;
    bool labelCircleAsMetres = false;
    bool labelDuplicates = false;
    bool labelOSgap = false;
    int32_t labelBackground = 1;
    int32_t labelArrow = -1;
    double labelArrowWidth = 0.4;
    Tpoints labelCodes;
    bool withBlueDots = true;
    bool showVertices = false;
    bool showBoundaries = true;
    std::string borderField;
    bool inLegend = false;
    int32_t projectVersion = 5;
    // The outside style file named by the layer ("styles"); empty for none.
    std::string fstylefile;
    // Columns of the layer's objects (not owned); used to bind fields and label entries by name.
    Tcolumns* columns = nullptr;
    // The layer's link to an outside table (not owned); labels and fields "external" read its
    // linked row. Null when the layer has none.
    TdataLinkLite* dataLink = nullptr;

    // The outside style set named by `fstylefile`, opened read-only (owned); null when none.
    std::unique_ptr<TmicroLibrary> externalStyles;
    // The objects of the layer's first file (not owned); null when the layer has none.
    TgobArray* objects = nullptr;
    // The circle labels of backgrounds 2 and 3 over `objects` (owned); made again as each drawing
    // starts, null for other backgrounds or without objects. The renderer draws them in place of
    // its own labels when some polygons share a label.
    std::unique_ptr<TgroupLabels> grouplabels;

    // Names the outside style file and opens it as a read-only style set when it exists; an
    // empty name, "default" or a missing file leaves the layer on the project's or the system's
    // set.
    void setFile(const std::string& value);
    // The style set in force: the outside set when open, else the project's, else the system's.
    [[nodiscard]] TmicroLibrary* getms() const;
    // prepare with the style set in force; nothing without one.
    void prepare();
    // The one-style entry of a type (1, 2, 6, 20) by its unique id in the set in force, else the
    // set's default entry for the type.
    [[nodiscard]] TmicroLibraryItem* OneStyle(int32_t obtype) const;
    // Property 1301 (polygon label style) of the one polygon style; 0 when there is none.
    [[nodiscard]] int32_t getPolyLabelStyle() const;
    // Stores the object's style name in its last-style-name field.
    void doNeedStylename(Tgob& ob);
    // Copies another choice: field, one styles, option, legend flag, label options and codes,
    // the columns (when asked and both have them) and the label settings. The outside style
    // file, vertices, boundaries, blue dots and border field are not copied.
    void assign(const TstyleChoice& source, bool copyColumns);

    // Prepares for a drawing with the style set in force: indexes it, resolves the one styles
    // (by id, else by name, taking over the found entry's id, else the type's default), binds
    // attribute label entries to their columns again by name, dropping those whose column is
    // gone, and makes the circle group labels.
    void prepare(TmicroLibrary& set);
    // The vector renderer's style callback (its onWantStyle): without a sender it prepares for a
    // drawing with the style set in force; with the renderer it answers the pending object's
    // style codes (none when no entry is chosen, so the object's own style is used).
    void doWantStyle(plat::TObject* sender);
    // The renderer's caption callback (its onWantCaption): asked without an object it vetoes the
    // drawing's labels (scale 0) when there are none or the scale is outside the drop range;
    // asked with an object it fills the pending captions, offsets and circle diameter, and with
    // background 4 hands the label codes as the pending style.
    void doWantCaptions(plat::TObject* sender);
    // Options 1 to 3: gives each object of the collection the style codes of the entry chosen
    // for it as its own style; objects without an entry keep theirs.
    void applyStyles(TgobArray& g);
    // The entry an object is drawn with, or null (the object's own style is used).
    TmicroLibraryItem* chooseStyle(Tgob& ob);
    // The name of the style the object gets.
    [[nodiscard]] std::string styleName(Tgob& ob);
    // Whether labels are drawn at the view's scale: there are label options and
    // labelDropIn <= scale < labelDropOut.
    [[nodiscard]] bool labelsAtScale(double scale) const;
    // The label lines of an object (empty when it has none); `scale` is the view's.
    [[nodiscard]] std::vector<std::string> labelTexts(Tgob& ob, double scale);
    [[nodiscard]] bool isDefaultCaption() const;

    // The value of the option 2 and 3 field for an object.
    [[nodiscard]] std::string fieldValue(Tgob& ob) const;

    void loadFromIni(const std::string& group, const TQVini& ini, Tcolumns* cols);
    void SaveToIni(const std::string& group, TQVini& ini) const;
    void loadfromStr(const std::string& value);

    // The id of a label option's name; the name of an id.
    [[nodiscard]] static int32_t labelIdOf(const std::string& name);
    [[nodiscard]] static std::string labelNameOf(int32_t id);

private:
    TmicroLibrary* indexed = nullptr;
    std::unordered_map<uint64_t, TmicroLibraryItem*> byNumber;
    // The last key findNumber looked up and its answer: neighbouring objects mostly share their
    // style number. Forgotten whenever byNumber changes.
    mutable uint64_t lastNumberKey = 0;
    mutable TmicroLibraryItem* lastNumberEntry = nullptr;
    mutable bool haveLastNumber = false;
    std::unordered_map<uint32_t, TmicroLibraryItem*> byUid;
    std::unordered_map<std::string, TmicroLibraryItem*> byName;

    [[nodiscard]] TmicroLibraryItem* findNumber(int32_t obtype, int32_t number) const;
    [[nodiscard]] TmicroLibraryItem* findName(int32_t obtype, const std::string& name) const;
    [[nodiscard]] TmicroLibraryItem* findUid(uint32_t uid) const;
    [[nodiscard]] TmicroLibraryItem* defaultEntry(int32_t obtype) const;
    [[nodiscard]] TmicroLibraryItem* oneStyleOf(int32_t obtype) const;
    void setOneStyles(const std::string& text, bool byNumberBand);
    void readLabels(const std::string& text);
    void setFieldId(bool fromIni);
    [[nodiscard]] int32_t columnIndex(const std::string& name) const;
    // The index of a column of the linked table; -1 when there is no table or no such column.
    [[nodiscard]] int32_t linkedIndex(const std::string& name) const;
    // The linked row's value of a linked column (id 1000 + index) for an object.
    [[nodiscard]] std::string linkedValue(const Tgob& ob, int32_t linkedId) const;
    [[nodiscard]] std::string labelText(Tgob& ob, const TlabelOption& o, double scale);
    void makeGroupLabels();
    // The group labels' data callback: the style name for column -16, nothing else (there is no
    // linked table).
    void doGroupData(plat::TObject* sender);
};

} // namespace qv
