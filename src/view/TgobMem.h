#pragma once

#include "foundation/TqvObject.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class Tgob;
class TgobArray;
class Tcolumns;

// A box of world coordinates for a filtered load; two equal x values mean no box.
struct TgobMemBox {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// The snapshot of a whole object collection as one self-contained block of bytes, which the undo
// and back-up stores keep as SQLite blobs.
//
// Layout (little-endian, unaligned): a 48-byte header (total size, version 1, the collection's
// bounds left/top/right/bottom, object count, column block size), the column schema as 8-bit text
// lines, then one block per object in drawing order: a 144-byte record of the object's own
// fields, its attribute text, caption and id (UTF-16LE) and its coordinates by type.
//
// A snapshot gives back the objects as they were, not only as they look: each record also keeps
// the object's uid and data id (in spare fields, flagged), and whatever else it holds (parent
// uid, altitude, justifications as stored, style pairs, notes, category, symbol definition,
// attachments) follows its coordinates as tagged items. The collection's own settings (settings
// file, attached files, projection, data id count, version, decimal places) follow the last
// object the same way. Items at their defaults are not written.
//
// 8-bit texts (the column schema and attribute values) are Windows-1252 when every character
// fits, else UTF-8, and are read as UTF-8 when valid, else Windows-1252. Sizes beyond a 16-bit
// field keep their high halves in the unused bytes beside it (header 46; record 140 and 142), so
// a block within the 16-bit limits is the plain layout. A point's record box is its vertex.
//
// Reading checks every size and count against the bytes present and decodes into a collection
// of its own; the target is replaced only when the whole block read, so a damaged block leaves
// the target as it was.
class TgobMem : public TqvObject {
public:
    QV_CLASS_NAMES(TgobMem, "r_gobMem")

    static constexpr int32_t fheadsize = 48;
    static constexpr int32_t recordSize = 144;

    TgobMem();
    ~TgobMem() override;
    TgobMem(const TgobMem&) = delete;
    TgobMem& operator=(const TgobMem&) = delete;

    // The offset of the first object block and the column block's size, set by each write.
    int32_t fstart = fheadsize;
    int32_t fcolumnsSize = 0;

    // Writes the collection as one block; `mem` is sized to exactly the block. Throws
    // std::length_error for a collection whose block would not fit a 32-bit size.
    void saveToMem(TgobArray& g, std::vector<uint8_t>& mem);

    // Replaces the collection's content by the block's objects; true when it then holds at least
    // one. A damaged block gives false and leaves the collection untouched (`damaged` tells).
    bool loadFromMem(TgobArray& g, const std::vector<uint8_t>& mem);
    // Only the objects whose type code is in the set (an empty set: every object).
    bool loadFromMem(TgobArray& g, const std::bitset<256>& types, const std::vector<uint8_t>& mem);
    // Only the objects whose box meets the box; false with the collection emptied when the
    // block's bounds miss it.
    bool loadFromMem(TgobArray& g, const std::vector<uint8_t>& mem, const TgobMemBox& box);
    bool loadFromMem(TgobArray& g, const uint8_t* data, std::size_t size,
                     const std::bitset<256>* types, const TgobMemBox* box);
    // Whether the last load met a block that does not hold together, and why.
    [[nodiscard]] bool damaged() const { return !lastError.empty(); }
    std::string lastError;

    // The column schema of a block; true when it has one.
    bool getColumns(Tcolumns& columns, const std::vector<uint8_t>& mem);
    // The schema from `size` bytes of column text; false, changing nothing, for size 0.
    bool getColumns(const void* data, std::size_t size, Tcolumns& columns);
    // Decodes one object block into the scratch object, which the next call reuses; nullptr for
    // a block that does not hold together.
    Tgob* getGob(const void* data, std::size_t size);

    // ---- One object or the collection's own part at a time, for stores that keep changes.

    // The object's block as the whole-collection block holds it; valid until the next call.
    const std::vector<uint8_t>& objectBlock(const Tgob& gob);
    // Whether an object block holds together (its first four bytes give its size).
    [[nodiscard]] static bool objectHoldsTogether(const uint8_t* data, std::size_t size);
    // A new object decoded from a block that holds together, belonging to `owner` at `slot`
    // (its uid and data id as the block keeps them; the owner's data id count stays above it).
    [[nodiscard]] static std::unique_ptr<Tgob> newObject(const uint8_t* data, std::size_t size,
                                                         TgobArray& owner, int32_t slot);
    // The collection's own part: its column text and its settings items, as a uint32 size of
    // the column text, the text, then the items.
    void collectionPart(TgobArray& g, std::vector<uint8_t>& out);
    [[nodiscard]] static bool collectionPartHoldsTogether(const uint8_t* data, std::size_t size);
    // Whether two parts that hold together differ in nothing but the highest data id handed out
    // (which every new object raises); `counter` gets the second part's.
    [[nodiscard]] static bool partsDifferInCounterOnly(const uint8_t* a, std::size_t aSize,
                                                       const uint8_t* b, std::size_t bSize,
                                                       uint32_t& counter);
    // Gives the collection the schema and settings of a part that holds together; what the part
    // does not name takes its default.
    static void setCollectionPart(TgobArray& g, const uint8_t* data, std::size_t size);

private:
    // Composes one object's block in `fblock`.
    void composeObject(const Tgob& gob);

    std::unique_ptr<Tgob> fgob;
    // Scratch of the write, reused from object to object.
    std::vector<uint8_t> fblock;
    std::string fattr;
    std::vector<uint8_t> ftail;
};

} // namespace qv
