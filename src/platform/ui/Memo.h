#pragma once

#include "platform/ui/CustomEdit.h"

#include <string>
#include <string_view>

namespace qv::plat {
class TStringList;
}

namespace qv::plat::ui {

class TMemo;

// The lines of a memo: the pieces of its text between line breaks (wrapping does not split
// them). An empty last piece after a final line break is not a line. Indexes out of range read
// as an empty line and change nothing.
class TMemoLines {
public:
    explicit TMemoLines(TMemo& memo) : memo_(memo) {}
    TMemoLines(const TMemoLines&) = delete;
    TMemoLines& operator=(const TMemoLines&) = delete;

    [[nodiscard]] int count() const;
    [[nodiscard]] std::string strings(int index) const;
    [[nodiscard]] std::string operator[](int index) const { return strings(index); }
    void setString(int index, const std::string& s);
    // Answers the index of the new line.
    int add(const std::string& s);
    // Inserts before the line (index == count appends).
    void insert(int index, const std::string& s);
    void remove(int index);
    void clear();
    // Every line followed by CR LF.
    [[nodiscard]] std::string text() const;
    void setText(std::string_view text);
    void assign(const TStringList& list);
    // The first character of the line (-1 out of range).
    [[nodiscard]] int32_t lineStart(int index) const;

private:
    friend class TMemo;
    // [start, end) of the line's characters and the start of the next one.
    bool span(int index, int32_t& start, int32_t& end, int32_t& next) const;
    TMemo& memo_;
};

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// The class library's multi-line edit box: word wrap (on at first), Enter makes a line break,
// line access through lines(), the caret as a column and line.
class TMemo : public TCustomEdit {
public:
    QV_CLASS_NAMES(TMemo, "StdCtrls")

    explicit TMemo(TComponent* owner);

    [[nodiscard]] TMemoLines& lines() { return lines_; }
    [[nodiscard]] const TMemoLines& lines() const { return lines_; }
    [[nodiscard]] bool wordWrap() const { return wordWrapOn(); }
    void setWordWrap(bool wrap) { setWordWrapOn(wrap); }
    [[nodiscard]] TScrollStyle scrollBars() const { return scrollBars_; }
    void setScrollBars(TScrollStyle style);
    // The caret as (column, line) of lines(); setting clips to the lines and their lengths.
    [[nodiscard]] TPoint caretPos() const;
    void setCaretPos(TPoint pos);

private:
    friend class TMemoLines;
    TMemoLines lines_{*this};
    TScrollStyle scrollBars_ = TScrollStyle::ssNone;
};

} // namespace qv::plat::ui
