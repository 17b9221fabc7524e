#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "objects/TboxCoord.h"
#include "objects/TgobPolygons.h"
#include "objects/TgobRareField.h"
#include "objects/TgobStylePairs.h"
#include "objects/TgobValues.h"
#include "objects/TshortText.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace qv {

namespace plat {
class TStringList;
}
class TgobArray;
class TgobPool;
class TsymbolElements;

// Object type codes.
inline constexpr int32_t obPoint = 1;
inline constexpr int32_t obLine = 2;
inline constexpr int32_t obPolygon = 6;
inline constexpr int32_t obMultipoint = 10;
inline constexpr int32_t obMultiline = 11;
inline constexpr int32_t obMultipolygon = 12;
inline constexpr int32_t obText = 20;

// Column identifiers of an object's own values; 0 and above are attribute columns.
namespace gobcol {
inline constexpr int32_t styleNumber = -2;
inline constexpr int32_t objectType = -3;
inline constexpr int32_t id = -4;
inline constexpr int32_t area = -5;
inline constexpr int32_t length = -6;
inline constexpr int32_t altitude = -7;
inline constexpr int32_t hectares = -8;
inline constexpr int32_t caption = -10;
inline constexpr int32_t styleCodes = -13;
inline constexpr int32_t textHeight = -14;
inline constexpr int32_t textRotation = -15;
inline constexpr int32_t serial = -17;
inline constexpr int32_t lineLabelMode = -18;
inline constexpr int32_t labelX = -19;
inline constexpr int32_t labelY = -20;
inline constexpr int32_t tipX = -21;
inline constexpr int32_t tipY = -22;
inline constexpr int32_t labelRotation = -23;
inline constexpr int32_t tipType = -24;
inline constexpr int32_t symbolMultiplier = -25;
inline constexpr int32_t vJustify = -26;
inline constexpr int32_t hJustify = -27;
inline constexpr int32_t labelFactor = -28;
inline constexpr int32_t none = -99;
// The highest attribute column an object reads or writes.
inline constexpr int32_t lastAttribute = 999;
} // namespace gobcol

// The seed x of an object whose label seed point is not computed yet.
inline constexpr double seedNotComputed = 2147483647.0;

// What an object holds only once one of it is set: notes, category, the style name last shown
// for it, attached files and a symbol definition of its own. It hangs from the object's rare
// record (TgobRare), which is made with it.
struct TgobExtras {
    TgobExtras();
    TgobExtras(const TgobExtras&) = delete;
    TgobExtras& operator=(const TgobExtras&) = delete;
    ~TgobExtras();

    std::string notes;
    std::string category;
    std::string lastStyleName;
    // One entry per stored file name, each with an owned TfileImage, which the object frees.
    std::unique_ptr<plat::TStringList> attachments;
    // The definition type lives in the symbols layer; the pointer brings its own deleter.
    std::shared_ptr<TsymbolElements> symbolElements;

    static const TgobExtras& none();
};

// What an object computes from its geometry and keeps until the geometry changes: the seed of
// its label and its area and length. Made the first time one of them is kept, so that an object
// never measured nor labelled holds none.
struct TgobMeasures {
    double seedx = seedNotComputed;
    double seedy = 0;
    double farea = 0;
    double flength = 0;

    static const TgobMeasures& none() {
        static const TgobMeasures defaults;
        return defaults;
    }
};

// What an object holds only once one of it is set away from its default: the placement of its
// label away from its seed, its callout tip, its altitude, the rotation and justification of its
// text, a multipolygon's polygons, its own style pairs, and the extras. Most objects of a large
// drawing never have one.
struct TgobRare {
    double labelRotation = 0;
    double labelFactor = 1.0;
    double labelx = 0;
    double labely = 0;
    double tipy = 0;
    double z = 0;
    double textrotation = 0;
    // The text height when a float cannot hold it exactly.
    double textheight = 0;
    int32_t tipType = 0;
    int32_t labelJustify = 0;
    int32_t fHjustify = 6;
    int32_t fVjustify = 6;
    int32_t justifyFlags = 0;
    uint32_t parentuid = 0;
    std::unique_ptr<TgobExtras> extras;
    std::unique_ptr<TpolyPolyXYvalues> polyxy;
    std::unique_ptr<Tpoints> microstyle;
    // The measures, once kept, of an object that has this record.
    std::unique_ptr<TgobMeasures> measures;

    // The defaults, which an object without a record reads.
    static const TgobRare& none() {
        static const TgobRare defaults;
        return defaults;
    }
};

// The fields of an object kept in its rare records, each its record, its type and its member
// there.
namespace gobrare {
#define QV_GOB_RARE_FIELD(name, rec, T)                                                            \
    struct name {                                                                                  \
        using record = rec;                                                                        \
        using type = T;                                                                            \
        static constexpr T rec::*member = &rec::name;                                              \
    };
QV_GOB_RARE_FIELD(labelRotation, TgobRare, double)
QV_GOB_RARE_FIELD(labelFactor, TgobRare, double)
QV_GOB_RARE_FIELD(labelx, TgobRare, double)
QV_GOB_RARE_FIELD(labely, TgobRare, double)
QV_GOB_RARE_FIELD(tipy, TgobRare, double)
QV_GOB_RARE_FIELD(tipType, TgobRare, int32_t)
QV_GOB_RARE_FIELD(labelJustify, TgobRare, int32_t)
QV_GOB_RARE_FIELD(z, TgobRare, double)
QV_GOB_RARE_FIELD(textrotation, TgobRare, double)
QV_GOB_RARE_FIELD(fHjustify, TgobRare, int32_t)
QV_GOB_RARE_FIELD(fVjustify, TgobRare, int32_t)
QV_GOB_RARE_FIELD(justifyFlags, TgobRare, int32_t)
QV_GOB_RARE_FIELD(parentuid, TgobRare, uint32_t)
QV_GOB_RARE_FIELD(textheight, TgobRare, double)
QV_GOB_RARE_FIELD(seedx, TgobMeasures, double)
QV_GOB_RARE_FIELD(seedy, TgobMeasures, double)
QV_GOB_RARE_FIELD(farea, TgobMeasures, double)
QV_GOB_RARE_FIELD(flength, TgobMeasures, double)
QV_GOB_RARE_FIELD(notes, TgobExtras, std::string)
QV_GOB_RARE_FIELD(category, TgobExtras, std::string)
QV_GOB_RARE_FIELD(lastStyleName, TgobExtras, std::string)
QV_GOB_RARE_FIELD(attachments, TgobExtras, std::unique_ptr<plat::TStringList>)
QV_GOB_RARE_FIELD(symbolElements, TgobExtras, std::shared_ptr<TsymbolElements>)
QV_GOB_RARE_FIELD(polyxy, TgobRare, std::unique_ptr<TpolyPolyXYvalues>)
QV_GOB_RARE_FIELD(microstyle, TgobRare, std::unique_ptr<Tpoints>)
#undef QV_GOB_RARE_FIELD
} // namespace gobrare

// One map object: a point, line, polygon, multi-part object or text with its geometry, caption
// and id, attribute values (one text per column of its collection's schema), style number and
// own style pairs, and the placement of its label and callout tip. The object knows the
// collection that holds it (`g`, never owned) for the schema, data numbers and the changed flag.
//
// Attribute values are kept as stored: a value holding "," is wrapped in one pair of double
// quotes. getcol gives the display form (quotes removed, reals of a real column with the
// column's decimals and the user's separator); rawValue gives the stored value with its quotes
// removed, which is what every copy and export carries.
//
// A large drawing holds hundreds of thousands of objects, so an object carries no more than it
// needs: it derives from TObject alone (no progress, error or procedure state of its own), and
// its fields are ordered so that no 32-bit field leaves a hole before a 64-bit one.
class Tgob : public TObject {
public:
    QV_CLASS_NAMES(Tgob, "r_Dra")

    Tgob();
    ~Tgob() override;

    // Objects made with new live in a pool of large blocks (TgobPool), which a drawing of a
    // million objects fills far faster than the general heap; builds with a sanitizer take each
    // from the general heap, so that every object stays checked on its own.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    // That pool, or nullptr in the builds that take each object from the general heap.
    [[nodiscard]] static TgobPool* pool();

    int32_t fobtype = 0;
    int32_t symbolMultiply = 100;
    TgobArray* g = nullptr;
    uint32_t uid = 0;
    uint32_t index = 0;
    int32_t styleNumber = 0;
    int32_t state = 0;
    TgobValuesSlot fdataList;
    int32_t transitoryIndex = 0;
    uint32_t dataid = 0;
    TshortText fid;
    TshortText fcaption;
    uint8_t transitoryHjustify = 0;
    uint8_t transitoryVjustify = 0;
    uint8_t groupId = 0;
    bool isNoSymbol = false;
    // The text height stays in the object, as every object that was cleared holds 5 there and the
    // readers set it for every object: in 4 bytes, a height a float cannot hold going to the
    // rare record.
    TgobCompactReal<gobrare::textheight> textheight;
    TpolyXyValues xy;
    // tipx stays in the object, as every line holds its label's place along it there.
    double tipx = 0;
    // The bounding box; every change of a side is counted (TboxCoord), which is how the
    // collection's hit index learns that a box moved.
    TboxCoord x1;
    TboxCoord y1;
    TboxCoord x2;
    TboxCoord y2;

    // The fields below live in the object's records (TgobRare, its TgobExtras, TgobMeasures),
    // made the first time one of them leaves its default; they read and write as plain members,
    // and the two lists as the lists they are.
    // The uid of the object this one was made from (0 for none).
    [[no_unique_address]] TgobRareField<gobrare::parentuid> parentuid;
    // The altitude in metres.
    [[no_unique_address]] TgobRareField<gobrare::z> z;
    // The label seed point, kept until the geometry changes; seedx seedNotComputed until then.
    [[no_unique_address]] TgobRareField<gobrare::seedx> seedx;
    [[no_unique_address]] TgobRareField<gobrare::seedy> seedy;
    // Text justification codes (6: the object sets none) and which of them the object set.
    [[no_unique_address]] TgobRareField<gobrare::fHjustify> fHjustify;
    [[no_unique_address]] TgobRareField<gobrare::fVjustify> fVjustify;
    [[no_unique_address]] TgobRareField<gobrare::justifyFlags> justifyFlags;
    [[no_unique_address]] TgobRareText<gobrare::lastStyleName> lastStyleName;
    [[no_unique_address]] TgobRareField<gobrare::textrotation> textrotation;
    [[no_unique_address]] TgobRareField<gobrare::labelRotation> labelRotation;
    [[no_unique_address]] TgobRareField<gobrare::labelFactor> labelFactor;
    [[no_unique_address]] TgobRareField<gobrare::labelJustify> labelJustify;
    [[no_unique_address]] TgobRareField<gobrare::labelx> labelx;
    [[no_unique_address]] TgobRareField<gobrare::labely> labely;
    [[no_unique_address]] TgobRareField<gobrare::tipy> tipy;
    [[no_unique_address]] TgobRareField<gobrare::tipType> tipType;
    // The area and length caches: 0 while not computed.
    [[no_unique_address]] TgobRareField<gobrare::farea> farea;
    [[no_unique_address]] TgobRareField<gobrare::flength> flength;
    // Attached files: one entry per stored file name, each with an owned TfileImage; made on the
    // first attachment.
    [[no_unique_address]] TgobRarePointer<gobrare::attachments> attachments;
    // The symbol definition the object carries.
    [[no_unique_address]] TgobRarePointer<gobrare::symbolElements> symbolElements;
    [[no_unique_address]] TgobRareText<gobrare::notes> notes;
    [[no_unique_address]] TgobRareText<gobrare::category> category;
    // A multipolygon's polygons, held only when there are any.
    [[no_unique_address]] TgobPolygons polyxy;
    // (property code, value) pairs, held only when there are any.
    [[no_unique_address]] TgobStylePairs microstyle;

    // --- Properties.
    [[nodiscard]] int32_t obType() const { return fobtype; }
    [[nodiscard]] const TshortText& getcaption() const { return fcaption; }
    [[nodiscard]] const TshortText& caption() const { return fcaption; }
    [[nodiscard]] const TshortText& getid() const { return fid; }
    [[nodiscard]] int32_t hJustify() const { return fHjustify; }
    [[nodiscard]] int32_t vJustify() const { return fVjustify; }

    // Stores the type. Types 1, 2 and 6 take the collection's next data number when the object
    // has none yet and belongs to a collection. A line gets its label at 50 percent along it
    // and line label mode 0.
    void setType(int32_t value);
    // The attribute list, made empty on first use.
    TgobValues& getDataList();
    // The value under a column identifier, as tables and filters show it.
    [[nodiscard]] std::string getcol(int32_t column);
    // Writes the value under a column identifier; marks the collection changed after every call.
    // Attribute columns above 999, which getcol cannot read back, are refused.
    void setcol(int32_t column, const std::string& value);
    // The stored value of attribute column i with one pair of surrounding quotes removed; empty
    // beyond the list.
    [[nodiscard]] std::string rawValue(int32_t i) const;
    // Stores a value in attribute column i as setcol does (wrapped in quotes when it holds ","),
    // without marking the collection changed; columns above 999 are refused.
    void setRawValue(int32_t i, const std::string& value);
    // A value as an attribute column stores it: wrapped in double quotes when it holds ",".
    [[nodiscard]] static std::string storedValue(const std::string& value);
    // Attribute access by column name (letter case ignored). getdata answers "caption",
    // "default caption", "id", "default id", "style" and "default style" for names that are no
    // column; setdata ignores names that are no column.
    [[nodiscard]] std::string getdata(const std::string& name);
    void setdata(const std::string& name, const std::string& value);

    // Style pairs.
    void updateStyle(int32_t code, int32_t value);
    // Keeps only values that differ from the default: a value equal to it removes the pair.
    void updateStyle(int32_t code, int32_t value, int32_t defaultValue);
    [[nodiscard]] int32_t styleValue(int32_t code, int32_t defaultValue) const;

    // Sets the bounding box; gobBoxEpoch advances once when any side changed.
    void setBox(double left, double bottom, double right, double top);
    // Recomputes the bounding box from every vertex (left as it was without vertices) and resets
    // the area and length caches; with resetSeed the seed is marked not computed.
    void updateBounds(bool resetSeed = true);
    // -1 or 99 clear the object's horizontal justification (6, flag bit 0 off); other values set
    // it.
    void setHjustify(int32_t value);
    // -1 clears the vertical justification (6, flag bit 1 off); other values, 99 included, set it.
    void setVjustify(int32_t value);
    // Back to an empty object of type 0 with text height 5; keeps uid, dataid, index, parentuid,
    // the collection, the box, label position, notes, category, attachments and symbol.
    void clear();
    // Takes over the non-geometric description of another object; with withData its attribute
    // values too, value for value.
    void inherit(const Tgob& source, bool withData = true);
    // A full copy of the source, except state, notes, category, attachments and symbol.
    void assign(const Tgob& source);
    // Everything the object holds and a drawing file keeps, as it is: assign, then uid, parent
    // uid, data id, state, both justifications and their flags as stored, notes, category, a
    // copy of the symbol definition and of the attachment list (the attached content files are
    // shared). The collection, index and scratch fields stay.
    void assignWhole(const Tgob& source);
    // The attachment list as a copy of the source's (the same content files, new TfileImage
    // records); none when the source has none.
    void copyAttachments(const Tgob& source);
    // Area in square metres (types 6 and 12), cached while above 0. Rings that run the wrong
    // way (outer ring negative, holes positive) are reversed in place and the collection marked
    // changed.
    double getarea();
    // Length in metres (types 2, 6, 11 and 12), cached while not exactly 0.
    double getlength();

    // A record (TgobRare, TgobExtras or TgobMeasures), made when it was not.
    template <class Record> Record& rareRecord() {
        if constexpr (std::is_same_v<Record, TgobExtras>) {
            std::unique_ptr<TgobExtras>& e = rareRecord<TgobRare>().extras;
            if (!e)
                e = std::make_unique<TgobExtras>();
            return *e;
        } else if constexpr (std::is_same_v<Record, TgobRare>) {
            return madeRare();
        } else {
            return madeMeasures();
        }
    }
    // A record, or its defaults when it is not made.
    template <class Record> [[nodiscard]] const Record& rareOrNone() const {
        const Record* r = findRecord<Record>();
        return r ? *r : Record::none();
    }
    // Whether a record is made (an object whose fields there all kept their defaults has none).
    template <class Record> [[nodiscard]] bool hasRareRecord() const {
        return findRecord<Record>() != nullptr;
    }

private:
    void storeValue(int32_t i, const std::string& value);

    // One word holds the records: none; the measures alone, marked by the lowest bit; or the
    // rare record, which then holds the measures if there are any. Most objects have none, and
    // one measured or labelled has only the measures.
    static constexpr uintptr_t measuresOnly = 1;
    [[nodiscard]] TgobRare* rarePtr() const {
        return (side & measuresOnly) != 0 ? nullptr : reinterpret_cast<TgobRare*>(side);
    }
    [[nodiscard]] TgobMeasures* measuresPtr() const {
        if ((side & measuresOnly) != 0)
            return reinterpret_cast<TgobMeasures*>(side & ~measuresOnly);
        return side != 0 ? reinterpret_cast<TgobRare*>(side)->measures.get() : nullptr;
    }
    TgobRare& madeRare();
    TgobMeasures& madeMeasures();
    void freeRecords() noexcept;

    template <class Record> [[nodiscard]] const Record* findRecord() const {
        if constexpr (std::is_same_v<Record, TgobExtras>) {
            const TgobRare* r = rarePtr();
            return r ? r->extras.get() : nullptr;
        } else if constexpr (std::is_same_v<Record, TgobRare>) {
            return rarePtr();
        } else {
            return measuresPtr();
        }
    }

    uintptr_t side = 0;
};

#pragma GCC diagnostic push
// Tgob is no standard-layout class (it has a base with virtual members); offsetof within it is
// supported by both compilers the program is built with.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define QV_GOB_FIELD_OFFSET(name)                                                                  \
    template <> inline std::size_t gobFieldOffset<gobrare::name>() {                               \
        return offsetof(Tgob, name);                                                               \
    }
QV_GOB_FIELD_OFFSET(labelRotation)
QV_GOB_FIELD_OFFSET(labelFactor)
QV_GOB_FIELD_OFFSET(labelx)
QV_GOB_FIELD_OFFSET(labely)
QV_GOB_FIELD_OFFSET(tipy)
QV_GOB_FIELD_OFFSET(tipType)
QV_GOB_FIELD_OFFSET(labelJustify)
QV_GOB_FIELD_OFFSET(z)
QV_GOB_FIELD_OFFSET(textrotation)
QV_GOB_FIELD_OFFSET(fHjustify)
QV_GOB_FIELD_OFFSET(fVjustify)
QV_GOB_FIELD_OFFSET(justifyFlags)
QV_GOB_FIELD_OFFSET(parentuid)
QV_GOB_FIELD_OFFSET(textheight)
QV_GOB_FIELD_OFFSET(seedx)
QV_GOB_FIELD_OFFSET(seedy)
QV_GOB_FIELD_OFFSET(farea)
QV_GOB_FIELD_OFFSET(flength)
QV_GOB_FIELD_OFFSET(notes)
QV_GOB_FIELD_OFFSET(category)
QV_GOB_FIELD_OFFSET(lastStyleName)
QV_GOB_FIELD_OFFSET(attachments)
QV_GOB_FIELD_OFFSET(symbolElements)
QV_GOB_FIELD_OFFSET(polyxy)
QV_GOB_FIELD_OFFSET(microstyle)
#undef QV_GOB_FIELD_OFFSET
#pragma GCC diagnostic pop

// The object that holds a field, found from the field's place in it.
template <class Tag> const Tgob& gobOwnerOf(const void* field) {
    return *reinterpret_cast<const Tgob*>(static_cast<const char*>(field) - gobFieldOffset<Tag>());
}
template <class Tag> Tgob& gobOwnerOf(void* field) {
    return *reinterpret_cast<Tgob*>(static_cast<char*>(field) - gobFieldOffset<Tag>());
}

template <class Tag> typename Tag::type TgobRareField<Tag>::get() const {
    return gobOwnerOf<Tag>(this).template rareOrNone<typename Tag::record>().*Tag::member;
}

template <class Tag> void TgobRareField<Tag>::set(value_type v) {
    Tgob& gob = gobOwnerOf<Tag>(this);
    using R = typename Tag::record;
    if (!gob.hasRareRecord<R>() && v == R::none().*Tag::member)
        return;
    gob.rareRecord<R>().*Tag::member = v;
}

template <class Tag> const std::string& TgobRareText<Tag>::str() const {
    return gobOwnerOf<Tag>(this).template rareOrNone<typename Tag::record>().*Tag::member;
}

template <class Tag> void TgobRareText<Tag>::set(std::string_view v) {
    Tgob& gob = gobOwnerOf<Tag>(this);
    using R = typename Tag::record;
    if (!gob.hasRareRecord<R>() && v.empty())
        return;
    gob.rareRecord<R>().*Tag::member = std::string(v);
}

template <class Tag> std::string TgobRareText<Tag>::take() {
    Tgob& gob = gobOwnerOf<Tag>(this);
    using R = typename Tag::record;
    if (!gob.hasRareRecord<R>())
        return {};
    return std::exchange(gob.rareRecord<R>().*Tag::member, std::string());
}

template <class Tag> const typename Tag::type& TgobRarePointer<Tag>::ptr() const {
    return gobOwnerOf<Tag>(this).template rareOrNone<typename Tag::record>().*Tag::member;
}

template <class Tag> void TgobRarePointer<Tag>::set(pointer_type&& p) {
    Tgob& gob = gobOwnerOf<Tag>(this);
    using R = typename Tag::record;
    if (!gob.hasRareRecord<R>() && !p)
        return;
    gob.rareRecord<R>().*Tag::member = std::move(p);
}

template <class Tag> double TgobCompactReal<Tag>::fromRecord() const {
    return gobOwnerOf<Tag>(this).template rareOrNone<typename Tag::record>().*Tag::member;
}

template <class Tag> void TgobCompactReal<Tag>::toRecord(double v) {
    gobOwnerOf<Tag>(this).template rareRecord<typename Tag::record>().*Tag::member = v;
}

template <class List, class Tag> const List* TgobListHolder<List, Tag>::peek() const {
    const TgobRare& rare = gobOwnerOf<Tag>(this).template rareOrNone<TgobRare>();
    return (rare.*Tag::member).get();
}

template <class List, class Tag> List* TgobListHolder<List, Tag>::peek() {
    Tgob& gob = gobOwnerOf<Tag>(this);
    return gob.template hasRareRecord<TgobRare>()
               ? (gob.template rareRecord<TgobRare>().*Tag::member).get()
               : nullptr;
}

template <class List, class Tag> void TgobListHolder<List, Tag>::clear() noexcept {
    Tgob& gob = gobOwnerOf<Tag>(this);
    if (gob.template hasRareRecord<TgobRare>())
        (gob.template rareRecord<TgobRare>().*Tag::member).reset();
}

template <class List, class Tag> List& TgobListHolder<List, Tag>::made() {
    std::unique_ptr<List>& p = gobOwnerOf<Tag>(this).template rareRecord<TgobRare>().*Tag::member;
    if (!p)
        p = std::make_unique<List>();
    return *p;
}

} // namespace qv
