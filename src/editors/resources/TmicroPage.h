#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

class Tbutton;
class TlistBox;
class TmicroArray;
class TmicroLibrary;
class TmicroLibraryItem;
class TmicroStyle;
class TopenFileButton;
class TsymbolEditor;
class Ttabs;

namespace r_resourceEdit {

// The earlier style-set page: the styles of one set by object type, with add, delete, move,
// cut, copy and paste, and a second style file opened beside the list whose styles are dragged
// to and from it.
class TmicroPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TmicroPage, "r_resourceEdit")

    // `style` is the style set shown (not owned).
    TmicroPage(plat::ui::TComponent* aowner, TmicroStyle* style);
    ~TmicroPage() override;
    TmicroPage(const TmicroPage&) = delete;
    TmicroPage& operator=(const TmicroPage&) = delete;

    TlistBox* listBox = nullptr;
    // The imported style file's list; only while a file is imported.
    TlistBox* importListBox = nullptr;
    Ttabs* tabs = nullptr;
    TRect controlBox{};
    bool isCopy = false;
    // The clipboard: copies of copied entries, or the cut entries themselves, all owned here.
    std::unique_ptr<TmicroArray> cutMa;
    std::vector<std::unique_ptr<TmicroLibraryItem>> cutOwned;
    std::unique_ptr<TmicroStyle> fImport;
    TopenFileButton* importBut = nullptr;
    Tbutton* upBut = nullptr;
    Tbutton* downBut = nullptr;
    Tbutton* delBut = nullptr;
    Tbutton* addbut = nullptr;
    Tbutton* copyBut = nullptr;
    Tbutton* cutBut = nullptr;
    Tbutton* pasteBut = nullptr;
    TsymbolEditor* feditor = nullptr;
    // Raised with the chosen entry as sender, or with none.
    plat::TNotifyEvent onSelected;
    TmicroStyle* ms = nullptr;
    int32_t obType = 6;
    TmicroLibraryItem* selected = nullptr;

    void UpdateButtons();
    void fillList(int32_t type);
    void refreshImport();
    // Opens a style file beside the list (none closes it); false when it could not be read.
    bool openImport(const std::string& file);
    void doClick(plat::TObject* sender);
    void doPreClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);
    void doDragOver(plat::TObject* sender, plat::TObject* source, int32_t x, int32_t y,
                    plat::ui::TDragState state, bool& accept);
    void doDragDrop(plat::TObject* sender, plat::TObject* source, int32_t x, int32_t y);
    TsymbolEditor* geteditor();
    [[nodiscard]] TmicroLibraryItem* entryAt(const TlistBox& list, int32_t row) const;

protected:
    void paint() override;

private:
    [[nodiscard]] TmicroLibrary* library() const;
    void clearCutMa();
    void select(TmicroLibraryItem* entry);
    void selectTab(int32_t type);
    void closeImport();
};

} // namespace r_resourceEdit
} // namespace qv
