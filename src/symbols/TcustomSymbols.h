#pragma once

#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace qv {

class TQVini;
class TsymbolElements;

// A library of custom symbols: one definition text per line (code "=" name and elements), each
// under a code of 1000000 or more, with the symbol objects parsed from the lines kept beside
// them once asked for. `names` holds the decimal code of each line, in the same order; both lists
// change only through the library's operations, which keep an index of the codes beside them.
//
// Files: "custom symbols.txt" in the configuration folder (the shared library: an optional
// "[symbols]" first line, then the lines), and the "[symbols]" section of project, style-set and
// symbol files. A library that changed writes itself back when destroyed, as a settings file's
// [symbols] section that keeps the section's "filename" lines at its head.
//
// Symbols a drawing carries are lent to the shared library (borrow) so that its objects draw:
// they are looked up like the user's own but never written back, unless the user adds or edits
// one, which makes it the user's.
class TcustomSymbols : public plat::TObject {
public:
    QV_CLASS_NAMES(TcustomSymbols, "r_customSymbols")

    // The shared library on "custom symbols.txt" of the configuration folder.
    TcustomSymbols();
    // A library read from a file: the [symbols] section of a project, style-set or symbol file
    // in settings form, else the file's lines. An empty name gives an empty library on no file.
    explicit TcustomSymbols(const std::string& filename);
    [[nodiscard]] static std::unique_ptr<TcustomSymbols> createEmpty();
    // Writes back when changed (writeBack), then frees the symbols.
    ~TcustomSymbols() override;
    TcustomSymbols(const TcustomSymbols&) = delete;
    TcustomSymbols& operator=(const TcustomSymbols&) = delete;

    TsymbolElements* se = nullptr; // the symbol getItem parsed last
    std::string fname;
    bool changed = false;
    bool readonly = false;
    plat::TStringList list;
    plat::TStringList names;

    // Writes the library into fname's [symbols] section when it changed and may be written:
    // the section's "filename" lines stay at its head, lines with nothing after "=" are dropped.
    // The file is replaced only once the new one is complete. False (reported) when the write
    // failed; true when it was written or there was nothing to write.
    bool writeBack();

    // A code below 1000000 is replaced by a fresh code no line of the library has; true when
    // the code was kept.
    bool checkCode(int32_t& code);

    // Adds a definition line that a drawing carries when no line has its code yet, without
    // marking the library changed; such lines are left out of writeBack until an edit or an add
    // of the same code makes them the user's. False (nothing added) for a line whose code is no
    // custom code or is known already.
    bool borrow(const std::string& line);
    // Whether the line of that code was lent by a drawing and is not the user's.
    [[nodiscard]] bool borrowed(int32_t uid) const { return borrowed_.contains(uid); }

    // Replaces the library with the symbol lines of a file: after an optional first section line
    // up to the next section, leaving out blank and "filename" lines. Lines whose code is no
    // custom code get fresh codes, and the file is then rewritten at once as plain lines.
    void loadFromTextFile(const std::string& filename);
    void loadFromFile(const std::string& filename);
    void loadfromini(const TQVini& ini);
    void addfromini(const TQVini& ini);
    // Writes the [symbols] section of a settings file; false (reported) when it cannot be saved.
    bool saveToFile(const std::string& filename);
    void savetoIni(TQVini& ini);

    [[nodiscard]] int32_t getcount() const { return list.count(); }
    [[nodiscard]] int32_t count() const { return getcount(); }
    [[nodiscard]] bool exists(int32_t uid) const;
    [[nodiscard]] int32_t indexOf(const TsymbolElements* sy) const;
    TsymbolElements* find(int32_t uid);
    TsymbolElements* getItem(int32_t index);
    TsymbolElements* FindOrAdd(int32_t uid);

    // A new empty symbol under a fresh code.
    TsymbolElements* newSymbol();
    // Appends (or inserts) a definition without its code and "=" under a fresh code: the new
    // index (add) or the new code (insert).
    int32_t add(const std::string& text);
    int32_t insert(int32_t index, const std::string& text);
    // Appends a copy of the symbol under its own code (no check for a code present already).
    int32_t add(const TsymbolElements& sy);
    void append(TcustomSymbols& other);
    // Copies the symbol `uid` of another library into this one under the same code; its index,
    // or -1 when the source has no such symbol.
    int32_t copy(TcustomSymbols& source, int32_t uid);
    void update(int32_t uid);
    void update(const TsymbolElements* sy);
    void update();
    void Delete(int32_t index);
    void swap(int32_t a, int32_t b);
    void clear();
    void doChange(plat::TObject* sender);

private:
    struct Tempty {};
    explicit TcustomSymbols(Tempty);
    void attach();
    // A fresh custom code that no line has, nor any code of `reserved`.
    [[nodiscard]] int32_t freshCode(const std::unordered_set<int32_t>& reserved = {}) const;
    TsymbolElements* parsed(int32_t index);
    void setLine(int32_t index, const std::string& line);
    void addLine(int32_t code, const std::string& line);
    void readLinesOf(const std::string& filename);

    void addName(int index, int32_t code);
    void removeName(int index);

    std::vector<std::unique_ptr<TsymbolElements>> objects_; // parallel to list
    std::unordered_multiset<int32_t> codes_;                // the codes of `names`
    std::unordered_set<int32_t> borrowed_;                  // codes of lines lent by drawings
};

// The code in front of a definition line's "=" (the whole line without one).
[[nodiscard]] std::string symbolCodeText(const std::string& line);

} // namespace qv
