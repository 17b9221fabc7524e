#pragma once

#include "foundation/Thitrec.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

// An ordered list of hit records, as the hit tests, the snapper and the selection and edit tools
// fill and read them.
//
// Ownership is kept per record: a record the list created (add without argument, or a copy made
// by append) is owned and freed with the list; a record added by reference (add(h)) stays the
// caller's and is never freed here. Moving records from another list (append or assign with
// clearSource) moves their ownership with them, so a record is freed exactly once whatever mix of
// owned and borrowed records the lists hold.
class ThitList : public plat::TObject {
public:
    QV_CLASS_NAMES(ThitList, "r_base")

    ThitList() = default;
    ThitList(const ThitList&) = delete;
    ThitList& operator=(const ThitList&) = delete;
    // Frees the records the list owns.
    ~ThitList() override;

    // Free for the owner.
    bool changed = false;
    // A flag of the hit test, carried by append and cleared by clear.
    bool isAnEnd = false;
    int32_t mostRelevant = 0;
    double newx = 0;
    double newy = 0;

    [[nodiscard]] int32_t getcount() const;
    [[nodiscard]] int32_t count() const { return getcount(); }
    // The record at index, 0 to count - 1; std::out_of_range outside.
    [[nodiscard]] Thitrec& getitem(int32_t index) const;
    [[nodiscard]] Thitrec& item(int32_t index) const { return getitem(index); }
    // Whether the list frees the record at index (std::out_of_range outside).
    [[nodiscard]] bool ownsItem(int32_t index) const;

    // Appends a new empty record that the list owns; answers its index.
    int32_t add();
    // Appends the caller's record, which must outlive its place in the list; answers its index.
    int32_t add(Thitrec& h);
    // The program's `delete` (a C++ keyword): frees the record at index when the list owns it and
    // closes the gap. std::out_of_range outside 0 to count - 1.
    void Delete(int32_t index);
    // Frees the owned records, empties the list and clears isAnEnd.
    void clear();
    // Appends the source's records: copies (owned by this list) or, with clearSource, the records
    // themselves, after which the source is empty. Nothing at all for an empty source, whose
    // isAnEnd is then not copied either.
    void append(ThitList& source, bool clearSource = false);
    // clear, then append.
    void assign(ThitList& source, bool clearSource = false);

    // The position of the first record with this uid; -1 when none.
    [[nodiscard]] int32_t IndexOf(int32_t uid) const;
    // Some record's `index` field equals index.
    [[nodiscard]] bool inList(int32_t index) const;
    [[nodiscard]] bool IncludesObType(int32_t obType) const;
    // Deletes every record whose obType differs, from the last record to the first.
    void PurgeAllBut(int32_t obType);
    // Keeps only the commonest of the kinds text (20), line (2), point (1) and polygon (6); ties
    // go to polygon, then point, then line, then text. Other kinds are not counted, so a list of
    // other kinds only is emptied.
    void PurgeAllButCommonest();

private:
    struct Tentry {
        Thitrec* rec = nullptr;
        // Set only when the list owns rec.
        std::unique_ptr<Thitrec> own;
    };
    [[nodiscard]] std::size_t checked(int32_t index) const;

    std::vector<Tentry> a;
};

} // namespace qv
