#pragma once

#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

namespace plat {
class TStringList;
}
class TQVini;
class Tcolumns;

// One attribute column: its name, data type code, decimals, default value, unit, display
// caption, widths, pick list and flags. A column's place in its list is its column number.
class Tcolumn : public plat::TObject {
public:
    QV_CLASS_NAMES(Tcolumn, "r_columns")

    // A column named "new" of type 1, width 10 and 2 decimals.
    Tcolumn();

    uint32_t fttype = 1; // data type code; write it through settype
    std::string fdisplay;
    uint32_t tag = 0;     // free for the column's user (the dBase writer keeps the field number)
    int32_t rawIndex = 0; // position in a source table, for readers that map columns
    Tcolumns* columns = nullptr; // the list that created the column; not owned
    bool isLink = false;
    bool hidden = false;
    std::string name = "new";
    std::string value;
    std::string unitname;
    std::string default_; // the default value of new entries (the program's `default`)
    int32_t decplaces = 2;
    int32_t width = 10;   // display width in pixels
    int32_t dbfwidth = 0; // dBase field width in characters
    bool multiline = false;
    bool isIndexed = false;
    bool readOnly = false;
    bool customWidth = false; // the widths were set explicitly rather than taken from the type
    std::string pickListName;
    plat::TStringList* pickList = nullptr; // owned by the pick-list manager

    // Empties unitname, fdisplay and default_, and sets name "new", 2 decimals, width 10, type 1
    // and no multi-line; other fields keep their values.
    void clear();
    // fdisplay, or name when it is empty.
    [[nodiscard]] std::string getdisplay() const;
    [[nodiscard]] std::string displayname() const { return getdisplay(); }
    [[nodiscard]] uint32_t datatype() const { return fttype; }
    // Sets the type together with its default value and display width: 1 gives an empty default
    // and width 200; 2, 3, 4 and 6 give "0" and 80; 5 an empty default and 50; 9 today's date
    // and 80; 11 the present moment and 110; any other type an empty default and 80.
    void settype(uint32_t type);
    // Copies name, type, caption, unit, read-only, default, decimals, multi-line, width, tag,
    // pick list name, hidden and the pick list reference (the source's default and width win
    // over those of settype). rawIndex, columns, isLink, value, dbfwidth, isIndexed and
    // customWidth are not copied.
    void assign(const Tcolumn& source);
};

// The ordered schema of an attribute table. An owning list (the default) creates and frees its
// columns; a non-owning list holds columns owned elsewhere (views over other lists). There is
// no limit on the number of columns.
class Tcolumns : public plat::TObject {
public:
    QV_CLASS_NAMES(Tcolumns, "r_columns")

    Tcolumns();
    ~Tcolumns() override;
    Tcolumns(const Tcolumns&) = delete;
    Tcolumns& operator=(const Tcolumns&) = delete;

    std::unique_ptr<plat::TStringList> flist; // the result of getnames, made on first use
    std::vector<Tcolumn*> a;
    uint32_t fileType = 0;
    // Raised with the list as sender after Insert (and so most Add forms), assign and Merge,
    // after Delete, and after Swap.
    plat::TNotifyEvent onInsert, onDelete, onSwap;
    int32_t changedcolumn = 0; // last inserted or deleted index, or the first index of a swap
    int32_t swapcolumn = 0;
    bool ownsColumns = true;
    std::string setname;
    int32_t setIndex = 0;

    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(a.size()); }
    [[nodiscard]] int32_t count() const { return getcount(); }
    // Resizes the list without events. Growing an owning list adds plain new columns (type 1,
    // width 10, name "new"); a non-owning list gets empty slots. A negative count counts as 0.
    void setcount(int32_t value);
    void clear() { setcount(0); }
    // The column at the index; nullptr outside the list.
    [[nodiscard]] Tcolumn* getitem(int32_t index) const;
    [[nodiscard]] std::string getName(int32_t index) const;
    // `flist` filled with every column's name, each with its type code as the entry's id.
    plat::TStringList& getnames();
    [[nodiscard]] int32_t indexOf(const Tcolumn* column) const;
    // The first column whose name equals `name` with the letters A-Z compared without regard to
    // case; no trimming; -1 when none.
    [[nodiscard]] int32_t indexOf(std::string_view name) const;
    Tcolumn* findOrAdd(const std::string& name, uint32_t type);
    // A new column of the type at the index (clipped to 0 to count), linked to the list; raises
    // onInsert.
    Tcolumn* Insert(int32_t index, uint32_t type);
    Tcolumn* Add(uint32_t type, const std::string& name);
    Tcolumn* Add(uint32_t type);
    Tcolumn* Add();
    // Appends a column parsed from one definition text; raises no event.
    Tcolumn* Add(const std::string& definition);
    // Appends that very column (no copy, no link, no event) and returns its index. An owning list
    // frees it later like its own.
    int32_t Add(Tcolumn* column);
    // Frees the column when the list owns it and closes the gap; raises onDelete. An index
    // outside the list does nothing.
    void Delete(int32_t index);
    // Exchanges two entries; raises onSwap. Indexes outside the list do nothing.
    void Swap(int32_t a1, int32_t b1);
    // Same count and, place by place, names equal character for character.
    [[nodiscard]] bool sameNames(const Tcolumns& other) const;
    // Copies every column of the source (an owning list copies, a non-owning list shares) and its
    // setname; raises onInsert once.
    void assign(const Tcolumns& source);
    // Appends copies of the other list's columns whose names are missing, unless both lists have
    // the same names already.
    void Merge(const Tcolumns& other);
    // 1 for the types 2, 3, 4, 6 and 7, 2 for 5, 3 for 9, 10 and 11, 4 for 16, else 0.
    [[nodiscard]] static int32_t DBFtype(uint32_t type);
    // The definition text of one column, in comma-text form ("name=HEIGHT,type=double,...").
    [[nodiscard]] std::string columnDef(int32_t index) const;
    // One line per column: the index, "=" and the column's definition.
    void savetoList(plat::TStringList& list) const;
    // clear, then one column per line (the text after the line's first "="); null gives none.
    void LoadFromList(const plat::TStringList* list);
    // The lines of savetoList as the section "columns", which an empty list erases.
    void saveToIni(TQVini& ini) const;
    void loadFromIni(const TQVini& ini);

private:
    // The type code that a type word of a definition reads back as: the code whose name it is
    // ("filename" 54, "filepath" 69, the first code for names that two codes share), a named
    // code written in decimal, else 1.
    [[nodiscard]] static uint32_t typeFromWord(std::string_view word);
    // The type word a definition stores: the type's name, or its code in decimal when the name
    // reads back as another code (67 shares "coordinates" with 61, 24 "string" with 1).
    [[nodiscard]] static std::string typeWord(uint32_t type);
    Tcolumn* makeColumn();
    void freeColumn(Tcolumn* column) const;
};

} // namespace qv
