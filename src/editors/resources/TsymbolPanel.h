#pragma once

#include "controls/Tsidemenu.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class TmicroStyle;
class TsideItem;
class TsymbolEditor;
class TsymbolElements;
class TsymbolUtils;

// The menu of the system's custom symbols: makes a symbol from a drawing, a font character or an
// existing symbol, creates and edits single symbols in the symbol editor, changes the custom
// symbol library to another file, and runs the symbol utilities page to import, export and
// manage symbols.
class TsymbolPanel : public Tsidemenu {
public:
    QV_CLASS_NAMES(TsymbolPanel, "r_resourceEdit")

    static constexpr int32_t idEdit = 12;
    static constexpr int32_t idCreate = 13;
    static constexpr int32_t idImportOne = 14;
    static constexpr int32_t subFromDrawing = 15;
    static constexpr int32_t subFromCharacter = 16;
    static constexpr int32_t subFromSymbol = 99;
    static constexpr int32_t idImport = 17;
    static constexpr int32_t idExport = 18;
    static constexpr int32_t idManage = 19;
    static constexpr int32_t idChangeSet = 20;

    // What the font character chooser gave.
    struct Tcharacter {
        std::string font;
        char32_t ch = U'A';
        bool bold = false;
        bool italic = false;
    };

    // `styles` is the system style set, whose symbol set draws and resolves symbols (not owned).
    TsymbolPanel(plat::ui::TComponent* aowner, TmicroStyle* styles);
    ~TsymbolPanel() override;
    TsymbolPanel(const TsymbolPanel&) = delete;
    TsymbolPanel& operator=(const TsymbolPanel&) = delete;

    TsymbolEditor* symbolEdit = nullptr;
    TsymbolUtils* symbolPage = nullptr;
    TsideItem* item = nullptr;
    TsymbolElements* sy = nullptr;
    TmicroStyle* ms = nullptr;
    // The command that ran last (the clicked entry's id).
    int32_t lastCommand = 0;

    // Asked in place of the pickers: a file of the type (empty when cancelled); a font character
    // (false when cancelled); a symbol of the system symbol set to copy (none when cancelled);
    // the code of a custom symbol to edit (0 when cancelled).
    std::function<std::string(int32_t type)> onPickFile;
    std::function<bool(Tcharacter& choice)> onPickCharacter;
    std::function<TsymbolElements*()> onPickSymbol;
    std::function<int32_t()> onPickCustom;
    // Shows a message in the plain message box unless a test replaces it.
    std::function<void(const std::string&)> onMessage;

    // Enables the entries that need custom symbols exactly when there are some.
    void reenter();
    void doCustomChange(plat::TObject* sender);
    void doCustomClose(plat::TObject* sender);
    void docustom(TsymbolElements* symbol);
    void dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);
    void doClick(plat::TObject* sender);

protected:
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    void freeEditor();
    void message(const std::string& text);
    [[nodiscard]] std::string pickFile(int32_t type);
    [[nodiscard]] int32_t pickCustom();
    // Runs the utilities page hidden on a conversion; the new symbol, or none when the library
    // did not grow.
    TsymbolElements* convert(int32_t option);
    void showPage(int32_t option, bool visible);
};

} // namespace qv
