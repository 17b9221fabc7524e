#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {
namespace plat::ui {
class TRichEdit;
}
class TfontPick;
class TcharPickLt;
class TcomboBox;
class TcheckBox;
class TQVbutton;
class TcolourButton;
namespace r_pick {
class TopenFileButton;
class TsaveFileButton;
} // namespace r_pick

// A rich-text editing panel: the rich-text box under a toolbar of font, size, colour, bold,
// italic, underline, paragraph alignment, a special-character panel and a list of insertable
// tokens, with buttons to import a file (RTF, text, or a word-processor document converted to
// RTF) and to export RTF. The host gives it the tokens and keeps the document as RTF text.
class TRtfEdit : public TQVcontrol {
public:
    QV_CLASS_NAMES(TRtfEdit, "r_RtfEdit")

    explicit TRtfEdit(plat::ui::TComponent* aowner);
    ~TRtfEdit() override;

    int32_t hit = 0;
    TColor fcolour = 0;
    int32_t fspace = 0;
    int32_t fspacePercent = 100;
    bool fopen = false;
    bool firstTime = true;
    plat::ui::TRichEdit* rtfedit = nullptr;
    // Entry 0: the token list's caption; then the tokens.
    std::vector<std::string> ftokens;
    TfontPick* fontPick = nullptr;
    TcharPickLt* cp = nullptr;
    TcomboBox* sizebox = nullptr;
    TcomboBox* tokenBox = nullptr;
    TcheckBox* boldbox = nullptr;
    TcheckBox* italicbox = nullptr;
    TcheckBox* underlinebox = nullptr;
    // The text colour: a pick applies the button's colour with its tint to the selection.
    TcolourButton* colBut = nullptr;
    // The colour last applied or shown (0x00BBGGRR).
    int32_t colourValue = 0;
    TRect jlbox;
    TRect jcbox;
    TRect jrbox;
    TQVbutton* charBut = nullptr;
    r_pick::TopenFileButton* openBut = nullptr;
    r_pick::TsaveFileButton* saveBut = nullptr;
    TNotifyEvent onChange;
    TNotifyEvent onChangeParam;
    // Why the last load or save failed; empty after a success.
    std::string lastError;

    // The document as RTF (UTF-8 text; every character beyond ASCII is escaped in it).
    [[nodiscard]] std::string gettext() const;
    // Loads RTF text; an empty text clears the document, except before any text was set.
    void settext(const std::string& value);
    // RTF or text files directly, word-processor documents through doc2rtf; other types are
    // ignored. False (document unchanged, lastError set) when the file cannot be used.
    bool loadfromfile(const std::string& fileName);
    // Writes RTF; the file is replaced only when the new one is complete.
    bool savetofile(const std::string& fileName);
    void setcolour(TColor colour);
    void setLineSpacing(int32_t twips);
    void setLinePercent(int32_t percent);
    // The selection's colour (0x00BBGGRR), as the colour button applies it.
    void setTextColour(int32_t value);
    // The default font of the box. Setting the name or size also shows it in the toolbar once
    // the lists are filled (the size with its line spacing of size x 20 twips); the colour is
    // shown by the colour button.
    [[nodiscard]] std::string fontname() const;
    void setFontname(const std::string& value);
    [[nodiscard]] int32_t fontsize() const;
    void setFontsize(int32_t points);
    [[nodiscard]] int32_t fontcolour() const;
    void setFontcolour(int32_t value);
    [[nodiscard]] bool bold() const;
    [[nodiscard]] bool italic() const;
    [[nodiscard]] bool underline() const;
    void GoToNextLine();
    void goToPriorLine();
    [[nodiscard]] int32_t GetLineFromChar(int32_t index) const;
    [[nodiscard]] int32_t GetLineIndex(int32_t line) const;

    // The one handler of the toolbar parts (and the text box's clicks).
    void doclick(plat::TObject* sender);
    // Lays out the toolbar and the box.
    void layout();

protected:
    void paint() override;
    void mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                   int32_t y) override;
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;
    void resize() override;

private:
    void showSelection();
    // Shows a colour on the colour button as its decimal colour text.
    void showColour(int32_t value);
    void boxChanged(plat::TObject* sender);
    void boxKeyUp(plat::TObject* sender, uint16_t& k, plat::ui::TShiftState shift);
    void boxKeyDown(plat::TObject* sender, uint16_t& k, plat::ui::TShiftState shift);
    uint16_t downKey_ = 0;
    void openResult(plat::TObject* sender);
    void saveResult(plat::TObject* sender);
    bool loadBytes(const std::string& bytes, bool asRtf);
    bool holdChange_ = false;
};

} // namespace qv
