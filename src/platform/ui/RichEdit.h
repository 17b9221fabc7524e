#pragma once

#include "platform/ui/Memo.h"
#include "platform/ui/RichEditRtf.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::plat::gfx {
class Canvas;
class DC;
} // namespace qv::plat::gfx

namespace qv::plat::ui {

// Which attributes setSelAttributes and setParaAttributes change.
enum TRichCharMask : uint32_t {
    rcmFont = 1,
    rcmSize = 2,
    rcmColor = 4,
    rcmBold = 8,
    rcmItalic = 16,
    rcmUnderline = 32,
    rcmAll = 63,
};
enum TRichParaMask : uint32_t {
    rpmAlignment = 1,
    rpmSpaceBefore = 2,
    rpmSpaceAfter = 4,
    rpmLineSpacing = 8,
    rpmAll = 15,
};

// The rich-text box: a multi-line edit box whose characters carry a font name, size, colour and
// bold, italic and underline styles, and whose paragraphs carry an alignment and spacing in
// twips. It loads and saves RTF and plain text. Editing, the selection, line mapping
// (lineFromChar, charFromLine) and the change, key and click events are the memo's; typed text
// takes the attributes of the character before it, or those set on an empty selection.
//
// Lines are laid out, and the caret placed, by the characters' own fonts; every line is as high
// as the tallest font in the document, and the paragraphs' spacing is kept in the document (and
// in what is saved) but not shown.
//
// Undo brings back the characters' and paragraphs' formats with the text, and a format applied
// to a selection (setSelAttributes, setParaAttributes) is a step of its own. Copying puts the
// selection on the clipboard as text with its RTF beside it; pasting takes the RTF when the
// clipboard holds some, with its formats, else the text.
class TRichEdit : public TMemo {
public:
    QV_CLASS_NAMES(TRichEdit, "ComCtrls")

    explicit TRichEdit(TComponent* owner);
    ~TRichEdit() override;

    // ---- loading and saving. Bytes that start as RTF load as rich text, others as plain
    // text (UTF-8 when valid, else Windows-1252). Saving writes RTF, or plain text while
    // plainText is set.
    void loadFromBytes(std::string_view bytes);
    [[nodiscard]] std::string saveToBytes() const;
    // False with a reason when the file cannot be read; the document is then unchanged.
    [[nodiscard]] bool loadFromFile(const std::string& path, std::string* error = nullptr);
    // The file is replaced only when the new one is complete.
    [[nodiscard]] bool saveToFile(const std::string& path, std::string* error = nullptr) const;
    bool plainText = false;

    // The document as the box holds it.
    [[nodiscard]] const TRichText& document() const { return doc_; }

    // ---- attributes of the selection: those of its first character (with an empty selection,
    // those that typing would give). An empty font name and a colour of -1 come back as the
    // box's own. Setting changes the masked attributes of every selected character; with an
    // empty selection it sets what typing at the caret gives.
    [[nodiscard]] TRichCharFormat selAttributes() const;
    void setSelAttributes(const TRichCharFormat& format, uint32_t mask = rcmAll);

    // ---- attributes of the paragraph that holds the selection's start; setting changes every
    // paragraph the selection touches.
    [[nodiscard]] TRichParaFormat paraAttributes() const;
    void setParaAttributes(const TRichParaFormat& format, uint32_t mask = rpmAll);

    // The selected characters with their formats, and the paragraphs they touch.
    [[nodiscard]] TRichText selectionDocument() const;
    void pasteFromClipboard() override;

protected:
    void change() override;
    void copySelection() override;
    void undoStepTaken() override;
    void undoStepSwapped() override;
    void undoStepDropped() override;
    void paint() override;
    [[nodiscard]] int32_t charAdvance(int32_t index) const override;
    [[nodiscard]] TAlignment lineAlignment(int32_t lineStart) const override;

private:
    void install(TRichText doc);
    [[nodiscard]] TRichCharFormat defaultFormat() const;
    [[nodiscard]] TRichCharFormat resolved(TRichCharFormat f) const;
    // The format typed text takes at a position.
    [[nodiscard]] TRichCharFormat typingFormat(int32_t at) const;
    // Selects the format's font into a canvas; answers the text colour.
    int32_t applyFormat(gfx::Canvas& c, uint32_t format) const;
    // After the characters' formats changed: measures and lines again.
    void formatsChanged();
    // Gives the characters from `at` on, and the paragraphs their marks end, the formats of
    // pasted rich text whose characters they are.
    void takeFormats(const TRichText& pasted, std::size_t at);

    TRichText doc_;
    // The document as the undo step holds it.
    std::optional<TRichText> undoDoc_;
    // Rich text being pasted at pasteAt_: change() takes its formats.
    const TRichText* pasting_ = nullptr;
    int32_t pasteAt_ = 0;
    // Set on an empty selection; dropped when the caret moves or the text changes.
    TRichCharFormat typing_;
    bool hasTyping_ = false;
    int32_t typingAt_ = -1;
    bool loading_ = false;

    // Character widths by format and character, for the box's font of that time.
    mutable std::unique_ptr<gfx::DC> measureDc_;
    mutable std::unique_ptr<gfx::Canvas> measure_;
    mutable std::map<std::pair<uint32_t, char32_t>, int32_t> advances_;
    mutable std::string measuredFont_;
    // The first character of each paragraph.
    std::vector<int32_t> paraStarts_{0};
    mutable int32_t measuredHeight_ = 0;
};

} // namespace qv::plat::ui
