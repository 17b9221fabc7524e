#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TcustomSymbols;
class TgobArray;
class TlistBox;
class TmicroStyle;
class TmicroSymbols;
class TopenFileButton;
class TQVbutton;
class TquickButton;
class TsaveFileButton;
class TsymEdit;
class TsymbolElements;
class Ttab;
class Ttabs;

// The "Manage symbols" page: orders, deletes, duplicates and sorts the symbols of one library
// (whose rows the page's list shows one to one), makes new ones (blank, from a font character,
// from a drawing file, from a standard symbol), imports chosen symbols of a symbols or project
// file and exports the library.
class TsymManage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsymManage, "r_symbolEdit")

    TsymManage(plat::ui::TComponent* aowner, TmicroStyle* style);
    ~TsymManage() override;
    TsymManage(const TsymManage&) = delete;
    TsymManage& operator=(const TsymManage&) = delete;

    int32_t findex = -1;
    TsymEdit* se = nullptr;
    TmicroStyle* fms = nullptr;
    Ttabs* tabs = nullptr;
    Ttab* editT = nullptr;
    TlistBox* listBox2 = nullptr;
    TlistBox* listBox3 = nullptr;
    std::unique_ptr<TcustomSymbols> symbols2;
    std::unique_ptr<TmicroSymbols> symb2;
    TQVbutton* upBut = nullptr;
    TQVbutton* downBut = nullptr;
    TQVbutton* delBut = nullptr;
    TQVbutton* sortBut = nullptr;
    TQVbutton* copyBut = nullptr;
    TQVbutton* dupBut = nullptr;
    TquickButton* newBut = nullptr;
    TopenFileButton* importBut = nullptr;
    TsaveFileButton* exportBut = nullptr;
    plat::TNotifyEvent onChanged;
    TcustomSymbols* symbols = nullptr;
    TlistBox* listBox = nullptr;

    [[nodiscard]] int32_t itemindex() const { return findex; }
    void setIndex(int32_t index);
    void UpdateButtons();
    void doclick(plat::TObject* sender);
    // Makes a new symbol: 1 blank, 2 from a font character, 3 from a drawing file, 4 from a
    // standard symbol. The choosers of ways 2 to 4 open here; cancelling one makes nothing.
    void importSymbol(int32_t way);
    // The definition (without code and "=") placed as a new symbol at the selection, or at the
    // end without one, and selected.
    void addSymbol(const std::string& definition);
    // Way 2 after the choice: false (said) when the character has no outline.
    bool fromFontChar(char32_t ch, const std::string& fontName, bool bold, bool italic);
    // Way 3 after the choice: false (said) when the file is no drawing or has no extent.
    bool fromDrawing(const std::string& file);
    // Reads a symbols or project file into the import list.
    void importFile(const std::string& file);
    // Writes the library to a file; false (said) when it could not be written.
    bool exportFile(const std::string& file);
    void refreshlist();

    // Orders a library's symbols by name, letter case ignored; equal names keep their order.
    static void sortByName(TcustomSymbols& library);
    // An imported symbol (`line` its definition text with code) replaces the library's symbol
    // of its code in place, or is appended under its own code when the library has none.
    static void takeSymbol(TcustomSymbols& library, TsymbolElements& symbol,
                           const std::string& line);

    // The outline of one character as polygon objects in a drawing of character pixels, y up
    // (a 1200-pixel square, the character at 500 points); none when it has no outline.
    [[nodiscard]] static std::unique_ptr<TgobArray>
    LoadChar(char32_t ch, const std::string& fontName, bool bold, bool italic);
    // The lines and polygons of a drawing scaled onto the design square as a symbol named
    // `name`, each element `lineWidth` wide: its definition without code and "=". Empty when the
    // drawing has no extent.
    [[nodiscard]] static std::string saveg(TgobArray& drawing, const std::string& name,
                                           double lineWidth = 0.1);

    void doresize(plat::TObject* sender);
    void dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);

protected:
    void paint() override;
};

} // namespace qv
