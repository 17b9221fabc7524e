#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/WinControl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv::plat::ui {

// Whether an edit box draws the sunken frame around its text.
enum class TBorderStyle { bsNone, bsSingle };

// The class library's edit box: one line of text (TEdit) or many (TMemo), drawn by our own code.
//
// Positions (selStart, selLength, the EM_ messages) count characters, that is code points; in a
// multi-line box a line break is the pair CR LF and counts two, and the caret never stands
// between its halves. The box keeps its text as code points; text() gives it as UTF-8.
//
// What the user does (typing, deleting, cutting, pasting, undoing) obeys readOnly and maxLength;
// what the program does (setText, setSelText, WM_SETTEXT, EM_REPLACESEL) obeys neither, as the
// platform's edit boxes behave. onChange is raised once for every change that leaves a different
// text, whoever made it. Undo is one level deep: undoing again redoes; a run of typed characters,
// of Backspaces or of Deletes undoes as one.
//
// Text the box selects while it has the focus becomes the primary selection (but never a
// password's), and the middle button pastes the primary selection where it is pressed, as a
// change of the user's.
class TCustomEdit : public TCustomControl {
public:
    QV_CLASS_NAMES(TCustomEdit, "StdCtrls")

    explicit TCustomEdit(TComponent* owner);
    ~TCustomEdit() override;

    // ---- text
    [[nodiscard]] std::string text() const;
    void setText(const std::string& text);
    // Length in characters.
    [[nodiscard]] int32_t getTextLen() const { return static_cast<int32_t>(text_.size()); }
    void clear() { setText({}); }

    // ---- selection. The caret stands at the end of the selection where the user extended it.
    [[nodiscard]] int32_t selStart() const;
    // Collapses the selection at the position (clipped to the text).
    void setSelStart(int32_t start);
    [[nodiscard]] int32_t selLength() const;
    // Extends from selStart (clipped to the text; negative lengths select nothing).
    void setSelLength(int32_t length);
    [[nodiscard]] std::string selText() const;
    // Replaces the selection (not limited by readOnly or maxLength).
    void setSelText(const std::string& text);
    void selectAll();
    void clearSelection();
    // The caret's character position.
    [[nodiscard]] int32_t caretIndex() const { return caret_; }

    // ---- clipboard and undo (the user's commands: readOnly and maxLength apply)
    void cutToClipboard();
    void copyToClipboard();
    // Virtual so that a box can follow every paste, however it was asked for.
    virtual void pasteFromClipboard();
    void undo();
    [[nodiscard]] bool canUndo() const { return undo_ != nullptr; }
    void clearUndo();

    // ---- settings
    [[nodiscard]] bool readOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);
    // The most characters the user can put in; 0 for no limit.
    [[nodiscard]] int32_t maxLength() const { return maxLength_; }
    void setMaxLength(int32_t length);
    // Shown in place of every character (0: the text itself). Copying and cutting do nothing
    // while it is set.
    [[nodiscard]] char32_t passwordChar() const { return passwordChar_; }
    void setPasswordChar(char32_t c);
    [[nodiscard]] TAlignment alignment() const { return alignment_; }
    void setAlignment(TAlignment alignment);
    [[nodiscard]] TBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TBorderStyle style);
    // Selects the whole text when the box takes the focus other than by a click.
    bool autoSelect = true;
    // Shows the selection only while the box has the focus.
    [[nodiscard]] bool hideSelection() const { return hideSelection_; }
    void setHideSelection(bool hide);
    // Set by the user's changes; the program clears it.
    [[nodiscard]] bool modified() const { return modified_; }
    void setModified(bool modified) { modified_ = modified; }

    // ---- lines as shown (wrapped lines count separately)
    [[nodiscard]] int32_t displayLineCount() const;
    // The shown line that holds the character (the caret's for -1; the last for positions past
    // the end).
    [[nodiscard]] int32_t lineFromChar(int32_t index) const;
    // The first character of the shown line (the caret's for -1); -1 past the last line.
    [[nodiscard]] int32_t charFromLine(int32_t line) const;
    // The length of the shown line (the caret's for -1); 0 past the last line.
    [[nodiscard]] int32_t displayLineLength(int32_t line) const;
    // The first shown line at the top of the box.
    [[nodiscard]] int32_t topLine() const { return topLine_; }
    void setTopLine(int32_t line);
    // The client position of the character's top left (-1, -1 past the end).
    [[nodiscard]] TPoint posFromChar(int32_t index) const;
    // The character nearest the client point.
    [[nodiscard]] int32_t charFromPos(TPoint p) const;
    // Brings the caret into view.
    void scrollCaret();
    // Pixels the text is scrolled to the left.
    [[nodiscard]] int32_t scrollX() const { return scrollX_; }
    // Height of a text line in pixels.
    [[nodiscard]] int32_t lineHeight() const;
    // The rectangle the text is drawn in (client coordinates).
    [[nodiscard]] TRect textRect() const;

    TNotifyEvent onChange;

    [[nodiscard]] bool isEditControl() const override { return true; }
    void wndProc(TMessage& message) override;

protected:
    // Raises onChange.
    virtual void change();
    // Puts the selection on the clipboard for copying and cutting (as text; a box with more
    // than text puts that beside it).
    virtual void copySelection();
    // A box that keeps more than the text (the rich-text box's formats) keeps it in the undo
    // step too: undoStepTaken is called when a step is taken, before the change; undoStepSwapped
    // when undo has put the step's text and selection back, before change() runs (the box puts
    // back what it keeps, and keeps the present as the step that undo brings back next);
    // undoStepDropped when the step is forgotten.
    virtual void undoStepTaken() {}
    virtual void undoStepSwapped() {}
    virtual void undoStepDropped() {}
    // Takes an undo step of the present text and selection, for a change that leaves the text
    // as it is (a format applied); typing after it starts a step of its own.
    void takeUndoStep();
    // Replaces the selection as the user does (readOnly and maxLength apply, undoable in one
    // step); false when refused.
    bool replaceSelectionAsUser(std::u32string insert);
    // A multi-line box (memos) with or without word wrap.
    void setMultiLine(bool multiLine, bool wordWrap);
    [[nodiscard]] bool multiLine() const { return multiLine_; }
    [[nodiscard]] bool wordWrapOn() const { return wordWrap_; }
    void setWordWrapOn(bool wrap);
    // The multi-line box's own scroll bars (WS_HSCROLL, WS_VSCROLL). They stay shown, disabled
    // while there is nothing to scroll; the vertical bar counts shown lines, the horizontal one
    // pixels.
    void setOwnScrollBars(bool horizontal, bool vertical);

    void createParams(TCreateParams& params) const override;
    void paint() override;
    void keyDown(uint16_t& key, TShiftState shift) override;
    void keyPress(char32_t& key) override;
    void mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void mouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void mouseMove(TShiftState shift, int32_t x, int32_t y) override;
    bool doMouseWheel(TShiftState shift, int32_t wheelDelta, TPoint mousePos) override;
    void textChanged() override;
    void boundsChanged(const TRect& oldBounds) override;

    // The text as code points (for the multi-line box's line access).
    [[nodiscard]] const std::u32string& text32() const { return text_; }
    // The width of the character at the index as shown (never a tab); the box's font measures
    // it unless a derived box gives characters fonts of their own.
    [[nodiscard]] virtual int32_t charAdvance(int32_t index) const;
    // The alignment of the shown line that starts at the index (the box's own unless a derived
    // box aligns paragraphs of its own).
    [[nodiscard]] virtual TAlignment lineAlignment(int32_t lineStart) const;
    // Lines are at least this high (0: the font's height).
    void setMinLineHeight(int32_t height);
    // Lays the lines out again after charAdvance or lineAlignment changed their answers.
    void relayout();
    // Replaces characters [from, to) as the program does: no limits, no undo of its own unless
    // asked; the caret ends after the inserted text.
    void replaceText(int32_t from, int32_t to, std::u32string insert);

private:
    struct Line {
        int32_t start = 0;
        int32_t end = 0;  // past the last shown character (before the line break)
        int32_t next = 0; // start of the next line
    };
    struct Snapshot {
        std::u32string text;
        int32_t anchor = 0;
        int32_t caret = 0;
    };
    // Who changes the text: the program (no undo), the user in a way that may run on (typing,
    // Backspace, Delete) or in one step.
    enum class Edit { Program, Typing, Backspace, Delete, Other };

    void edit(int32_t from, int32_t to, std::u32string insert, Edit kind);
    // The user's replacement of the selection; false when refused (read only, no room).
    bool userReplace(std::u32string insert, Edit kind);
    void setSelection(int32_t anchor, int32_t caret);
    void moveCaret(int32_t index, bool extend);
    void afterTextChange();
    void syncCaption();
    [[nodiscard]] std::u32string normalised(std::u32string_view s) const;

    void layout() const;
    [[nodiscard]] const std::vector<Line>& lines() const;
    [[nodiscard]] int32_t lineOf(int32_t index) const;
    [[nodiscard]] char32_t shown(char32_t c) const;
    [[nodiscard]] int32_t advance(char32_t c) const;
    // Width of characters [from, to) of the text as shown, from the start of a line (tab
    // stops count from there).
    [[nodiscard]] int32_t widthOf(int32_t from, int32_t to) const;
    [[nodiscard]] int32_t lineWidth(const Line& line) const;
    // The left of the line's first character in client coordinates (scroll and alignment in).
    [[nodiscard]] int32_t lineLeft(const Line& line) const;
    // The character positions before and after one (a line break is one step).
    [[nodiscard]] int32_t prevIndex(int32_t index) const;
    [[nodiscard]] int32_t nextIndex(int32_t index) const;
    [[nodiscard]] int32_t indexAtX(const Line& line, int32_t x) const;
    [[nodiscard]] int32_t visibleLines() const;
    [[nodiscard]] int32_t wordStart(int32_t index) const;
    [[nodiscard]] int32_t wordEnd(int32_t index) const;
    // One step of a selection dragged with the mouse, towards dragPoint_.
    void dragStep();
    void endDrag();
    // Takes the focus for a mouse press, without selecting the whole text.
    void focusByMouse();
    void selectWordAt(int32_t index);
    void selectLineAt(int32_t index);
    void clampScroll();
    // Brings the own bars' range, page and position up to date.
    void updateScrollBars();
    // A scroll code from the own bars.
    void scrollBarCode(bool vertical, WPARAM wParam);
    void measureFont() const;
    void drawLine(gfx::Canvas& c, const Line& line, int32_t y, int32_t selFrom, int32_t selTo,
                  bool showSel);

    std::u32string text_;
    int32_t anchor_ = 0;
    int32_t caret_ = 0;
    // Where Up and Down aim (client x), kept while the caret moves vertically.
    int32_t aimX_ = -1;
    std::unique_ptr<Snapshot> undo_;
    // The run of edits the undo snapshot covers (Program: none) and where it goes on.
    Edit runKind_ = Edit::Program;
    int32_t runPos_ = 0;

    bool multiLine_ = false;
    bool wordWrap_ = false;
    bool readOnly_ = false;
    bool hideSelection_ = true;
    bool modified_ = false;
    int32_t maxLength_ = 0;
    char32_t passwordChar_ = 0;
    TAlignment alignment_ = TAlignment::taLeftJustify;
    TBorderStyle borderStyle_ = TBorderStyle::bsSingle;

    int32_t minLineHeight_ = 0;
    int32_t scrollX_ = 0;
    int32_t topLine_ = 0;
    bool horzBar_ = false;
    bool vertBar_ = false;
    bool inScrollUpdate_ = false;
    bool syncing_ = false;
    bool mouseFocusing_ = false;
    bool selecting_ = false;
    // Where the dragging pointer is (client) and whether the drag timer runs.
    TPoint dragPoint_;
    bool dragTimer_ = false;
    // The last double click (for a third click that selects the line).
    uint32_t dblClickTime_ = 0;
    TPoint dblClickPos_;
    bool dblClickValid_ = false;

    // Layout and font measures, rebuilt on demand.
    mutable std::vector<Line> lines_;
    mutable bool layoutValid_ = false;
    mutable std::unordered_map<char32_t, int32_t> advances_;
    mutable int32_t lineHeight_ = 0;
    mutable int32_t tabWidth_ = 0;
    mutable std::unique_ptr<gfx::DC> measureDc_;
    mutable std::unique_ptr<gfx::Canvas> measure_;
};

// The single-line edit box.
class TEdit : public TCustomEdit {
public:
    QV_CLASS_NAMES(TEdit, "StdCtrls")
    explicit TEdit(TComponent* owner);
};

} // namespace qv::plat::ui
