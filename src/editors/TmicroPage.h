#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tbutton;
class TcanvasBitmap;
class TcheckBox;
class TimportPage;
class TlistBox;
class TmicroArray;
class TmicroLibrary;
class TmicroLibraryItem;
class TmicroNum;
class TmicroRange;
class TmicroSearch;
class TmicroStyle;
class TmicroStyleEdit;
class TnumberPage;
class TopenFileButton;
class TquickButton;
class Ttab;
class Ttabs;

// The style list of a style set editor: the styles of one object type in style set order (the
// default entries and every entry whose unique id is a multiple of 10000 left out), one or many
// selected, with buttons that add, insert, delete, move, cut, copy, paste, duplicate and sort
// styles, a search box, and styles dropped from the import list. Its selection drives the
// one-style editor (one or two rows) and the range editor (three or more).
class TmicroPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TmicroPage, "r_styleEdit2")

    TmicroPage(plat::ui::TComponent* aowner, TmicroStyle* style);
    ~TmicroPage() override;
    TmicroPage(const TmicroPage&) = delete;
    TmicroPage& operator=(const TmicroPage&) = delete;

    TmicroStyle* ms = nullptr;
    int32_t obType = 6;
    Ttabs* tabs = nullptr;
    TcheckBox* withBox = nullptr;
    // The filter bits (1 point, 2 line, 4 polygon, 8 text).
    int32_t fwith = 0;
    TmicroSearch* searchBox = nullptr;
    TlistBox* listBox = nullptr;
    TmicroLibraryItem* lastMli = nullptr;
    Tbutton* addBut = nullptr;
    Tbutton* insertBut = nullptr;
    Tbutton* deleteBut = nullptr;
    Tbutton* upBut = nullptr;
    Tbutton* downBut = nullptr;
    Tbutton* cutBut = nullptr;
    Tbutton* copyBut = nullptr;
    Tbutton* pasteBut = nullptr;
    Tbutton* dupBut = nullptr;
    TquickButton* sortBut = nullptr;
    // The cut or copied entries; after a Cut the page owns them (cutOwned) until they are pasted
    // or replaced.
    std::unique_ptr<TmicroArray> cutMa;
    std::vector<std::unique_ptr<TmicroLibraryItem>> cutOwned;
    bool isCopy = false;
    // The selected rows' entries (the range editor's array).
    std::unique_ptr<TmicroArray> selMa;

    // Set by the host (not owned).
    TmicroNum* microNum = nullptr;
    TnumberPage* numberPage = nullptr;
    TmicroStyleEdit* mse = nullptr;
    TmicroRange* range = nullptr;
    TimportPage* importPage = nullptr;
    TlistBox* importListBox = nullptr;
    bool withNumbers = false;
    bool fWithImport = false;
    // Raised with the chosen entry as sender, or none.
    plat::TNotifyEvent onSelected;
    // The style set changed.
    plat::TNotifyEvent onChanged;

    [[nodiscard]] TmicroLibrary* library() const;
    void fillList(int32_t type);
    void selectDefault();
    // Shows the entry's type and selects exactly its row.
    void setSel(TmicroLibraryItem* entry);
    void UpdateButtons();
    [[nodiscard]] int32_t findSel() const;
    [[nodiscard]] TmicroLibraryItem* entryAt(int32_t row) const;
    void doRange(plat::TObject* sender);
    void doSizeChange(plat::TObject* sender);
    void refreshList();
    void refreshSelected();
    void doMeasureItem(plat::ui::TWinControl* control, int32_t index, int32_t& height);
    void doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);
    void doDragOver(plat::TObject* sender, plat::TObject* source, int32_t x, int32_t y,
                    plat::ui::TDragState state, bool& accept);
    void doDragDrop(plat::TObject* sender, plat::TObject* source, int32_t x, int32_t y);
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    std::unique_ptr<TcanvasBitmap> bm_;
    [[nodiscard]] int32_t filterBit() const;
    [[nodiscard]] bool shown(const TmicroLibraryItem& e);
    // Selects one row (none for -1), makes it the item index and scrolls it into view.
    void selectRow(int32_t row);
    void selectTab(int32_t type);
    // Lets the editors go of the selected entries before they leave the set.
    void releaseSelection();
    void clearCut();
    void added(int32_t index);
    void afterPaste(int32_t row);
    void doDelete();
    void doCut(bool copy);
    void doPaste();
    void doInsert(bool duplicate);
    void doMove(int32_t step);
    void doSort(int32_t how);
};

// The "Import styles" page: another style set opened read-only, whose styles of one type are
// dragged from its list into the style list.
class TimportPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TimportPage, "r_styleEdit2")

    explicit TimportPage(plat::ui::TComponent* aowner);
    ~TimportPage() override;
    TimportPage(const TimportPage&) = delete;
    TimportPage& operator=(const TimportPage&) = delete;

    int32_t fobtype = 6;
    // The opened style set (owned), its file.
    std::unique_ptr<TmicroStyle> ms;
    std::string fname;
    TopenFileButton* importBut = nullptr;
    TcheckBox* withBox = nullptr;
    TmicroSearch* searchBox = nullptr;
    TlistBox* listBox = nullptr;
    TmicroLibraryItem* lastMli = nullptr;

    // Opens a style set read-only (as the file button's choice does); false when none was read.
    bool open(const std::string& fileName);
    void FillList(int32_t type);
    [[nodiscard]] TmicroLibraryItem* entryAt(int32_t row) const;
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void doMeasureItem(plat::ui::TWinControl* control, int32_t index, int32_t& height);
    void doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);

protected:
    void paint() override;

private:
    std::unique_ptr<TcanvasBitmap> bm_;
};

// The page shown while no style is selected.
class TemptyPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TemptyPage, "r_styleEdit2")

    explicit TemptyPage(plat::ui::TComponent* aowner);

protected:
    void paint() override;
};

} // namespace qv
