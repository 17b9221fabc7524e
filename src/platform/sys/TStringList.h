#pragma once

#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::plat {

// The class library's string list: ordered lines, each with an optional object and a small
// integer tag, compared ignoring the letter case of A-Z unless caseSensitive is set, optionally
// kept sorted, with "name=value" access. Files are 8-bit text: read as UTF-8 when valid, else
// Windows-1252; written in Windows-1252 when every character fits, else UTF-8.
class TStringList : public TObject {
public:
    enum class Duplicates { Accept, Ignore, Error };

    QV_CLASS_NAMES(TStringList, "Classes")

    bool caseSensitive = false;
    Duplicates duplicates = Duplicates::Accept;
    TNotifyEvent onChange;

    [[nodiscard]] int count() const { return static_cast<int>(items_.size()); }
    [[nodiscard]] bool empty() const { return items_.empty(); }
    [[nodiscard]] const std::string& operator[](int i) const { return items_.at(idx(i)).s; }
    [[nodiscard]] const std::string& strings(int i) const { return items_.at(idx(i)).s; }
    void setString(int i, std::string s);
    [[nodiscard]] TObject* objects(int i) const { return items_.at(idx(i)).obj; }
    void setObject(int i, TObject* o) { items_.at(idx(i)).obj = o; }
    [[nodiscard]] intptr_t tag(int i) const { return items_.at(idx(i)).tag; }
    void setTag(int i, intptr_t t) { items_.at(idx(i)).tag = t; }

    // Makes room for n lines at least, so that adding up to n lines allocates nothing more.
    void reserve(int n) {
        if (n > 0)
            items_.reserve(static_cast<std::size_t>(n));
    }
    int add(std::string s) { return addObject(std::move(s), nullptr); }
    // Index of the new line (or of the existing one when duplicates are ignored in a sorted list).
    int addObject(std::string s, TObject* o);
    void insert(int i, std::string s, TObject* o = nullptr);
    void remove(int i);
    void clear();
    void exchange(int a, int b);

    [[nodiscard]] int indexOf(std::string_view s) const;
    [[nodiscard]] int indexOfObject(const TObject* o) const;
    [[nodiscard]] bool sorted() const { return sorted_; }
    void setSorted(bool v);
    void sort();

    // name=value lines.
    [[nodiscard]] int indexOfName(std::string_view name) const;
    [[nodiscard]] std::string names(int i) const;
    [[nodiscard]] std::string valueFromIndex(int i) const;
    [[nodiscard]] std::string values(std::string_view name) const;
    void setValue(std::string_view name, std::string_view value); // empty value removes the line

    // Lines joined with `lineBreak` after each line (the class library's text form).
    [[nodiscard]] std::string text(std::string_view lineBreak = "\r\n") const;
    // Splits at CR LF, LF or CR; a final line break does not make an empty last line.
    void setText(std::string_view t);
    [[nodiscard]] std::string commaText() const;

    // False when the file cannot be read; `error` (when given) then gets the errno, which tells
    // a missing file (isMissingFileError) from one that is there but unreadable.
    bool loadFromFile(const std::string& path, int* error = nullptr);
    [[nodiscard]] bool saveToFile(const std::string& path, std::string_view lineBreak = "\n") const;

    [[nodiscard]] int compare(std::string_view a, std::string_view b) const;

    // A number that stands for the lines as they are now: every change of the lines takes a new
    // one, never given before to any list, so that what was worked out from the lines of a list
    // can be kept and known to hold while the number is the same. A copy shares its original's
    // number until either changes; a list whose lines were moved away takes a new one.
    [[nodiscard]] uint64_t contentStamp() const { return stamp_.value; }

private:
    struct Tstamp {
        static uint64_t next();
        uint64_t value = next();
        Tstamp() = default;
        Tstamp(const Tstamp&) = default;
        Tstamp& operator=(const Tstamp&) = default;
        Tstamp(Tstamp&& other) noexcept : value(other.value) { other.value = next(); }
        Tstamp& operator=(Tstamp&& other) noexcept {
            value = other.value;
            other.value = next();
            return *this;
        }
        ~Tstamp() = default;
    };

    struct Item {
        std::string s;
        TObject* obj = nullptr;
        intptr_t tag = 0;
    };
    [[nodiscard]] std::size_t idx(int i) const { return static_cast<std::size_t>(i); }
    // Binary search in a sorted list: true when found, `at` = index found or insertion point.
    bool find(std::string_view s, int& at) const;
    void changed();

    std::vector<Item> items_;
    bool sorted_ = false;
    int updating_ = 0;
    Tstamp stamp_;
};

} // namespace qv::plat
