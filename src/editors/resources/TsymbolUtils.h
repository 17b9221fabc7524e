#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tedit;
class TgobArray;
class TlistBox;
class TmicroSymbols;
class TQVbutton;
class TsymbolElements;

// The symbol utilities page: works on the shared custom symbols. By its option it makes a custom
// symbol from a drawing file (15) or a font character (16), imports chosen symbols of a symbols
// file (17), saves chosen custom symbols to a symbols file (18), or renames, deletes, moves and
// sorts them (19).
//
// A symbols file is 8-bit text, one definition a line (code, "=", definition), no header.
class TsymbolUtils : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsymbolUtils, "r_resourceEdit")

    static constexpr int32_t optFromDrawing = 15;
    static constexpr int32_t optFromCharacter = 16;
    static constexpr int32_t optImport = 17;
    static constexpr int32_t optExport = 18;
    static constexpr int32_t optManage = 19;

    // `symbols` draws the rows (not owned).
    TsymbolUtils(plat::ui::TComponent* aowner, TmicroSymbols* symbols);
    ~TsymbolUtils() override;
    TsymbolUtils(const TsymbolUtils&) = delete;
    TsymbolUtils& operator=(const TsymbolUtils&) = delete;

    int32_t foption = 0;
    std::string fsymbols;
    Tedit* nameEdit = nullptr;
    TQVbutton* delBut = nullptr;
    TQVbutton* upBut = nullptr;
    TQVbutton* downBut = nullptr;
    TQVbutton* alphaBut = nullptr;
    TQVbutton* allBut = nullptr;
    TQVbutton* saveBut = nullptr;
    TQVbutton* importBut = nullptr;
    TlistBox* symbolBox = nullptr;
    TlistBox* symbolBox2 = nullptr;
    TmicroSymbols* symbols = nullptr;
    std::unique_ptr<TgobArray> g;
    std::string fdrafile;
    // The symbols file's lines; syObjects[i] is the symbol parsed from line i.
    plat::TStringList syList;
    std::vector<std::unique_ptr<TsymbolElements>> syObjects;
    std::string fontname = "Arial";
    char32_t ch = U'A';
    bool bold = false;
    bool italic = false;

    // Asked in place of the file picker for the file "Save as" writes; empty when cancelled.
    std::function<std::string()> onPickFile;
    // Shows a message in the plain message box unless a test replaces it.
    std::function<void(const std::string&)> onMessage;
    // Shows the brief "done" badge unless a test replaces it.
    std::function<void()> onDone;

    [[nodiscard]] int32_t option() const { return foption; }
    void setOption(int32_t option);
    [[nodiscard]] const std::string& symbolFile() const { return fsymbols; }
    void setsymbols(const std::string& file);
    [[nodiscard]] const std::string& draFile() const { return fdrafile; }
    // Reads the drawing; a file that is no drawing leaves none.
    void setDra(const std::string& file);
    // Options 15 and 16: true when a custom symbol was appended.
    bool execute();

    // The character's outline as polygon objects into `g`; false (no drawing left) when the
    // character has no outline.
    bool LoadChar(char32_t character, const std::string& font, bool asItalic, bool asBold);
    // Appends the lines and polygons of `g`, scaled onto the design square, to the shared custom
    // symbols as a new symbol; false (nothing added) when the drawing has no extent or nothing to
    // draw.
    bool saveg(const std::string& name);
    // Writes the definitions of the custom symbols at the chosen rows to a symbols file; false
    // (the old file kept) when it cannot be written.
    bool writeSymbols(const std::string& file);

    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);

protected:
    void paint() override;

private:
    void message(const std::string& text);
    void done();
    void fillCustom();
    void updateManageButtons();
    [[nodiscard]] std::string pickSave();
    void moveRows(bool up);
};

} // namespace qv
