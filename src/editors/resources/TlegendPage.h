#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

class Tbutton;
class TcanvasBitmap;
class TlistBox;
class TmicroLibrary;
class TmicroLibraryItem;
class TmicroSearch;
class TmicroStyle;
class TopenFileButton;
class Ttab;
class Ttabs;

// The working area of the Legends item: the legend being edited, one row per item drawn as the
// legend will print, beside the sources of legend items (the system style set, the project's
// style set or a style file, filtered by object type and a search box). Styles are dragged from
// the source list into the legend, and ordered, renamed and deleted here; the legend panel edits
// the legend's settings and loads and saves it through `target`.
class TlegendPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TlegendPage, "r_resourceEdit")

    // Source tabs and object-type tabs (their ids).
    static constexpr int32_t srcSystem = 1;
    static constexpr int32_t srcProject = 2;
    static constexpr int32_t srcFile = 3;

    // `styles` draws rows and previews; its style set is the system style set. Not owned.
    TlegendPage(plat::ui::TComponent* aowner, TmicroStyle* styles);
    ~TlegendPage() override;
    TlegendPage(const TlegendPage&) = delete;
    TlegendPage& operator=(const TlegendPage&) = delete;

    TlistBox* listBox = nullptr;
    TlistBox* listBox2 = nullptr;
    TmicroStyle* ms = nullptr;
    std::unique_ptr<TmicroLibrary> ml;
    std::unique_ptr<TmicroLibrary> target;
    std::string sourceStyleFile;
    TRect controlBox{};
    TmicroSearch* search = nullptr;
    uint32_t polyMin = 0, polyMax = 9999, lineMin = 0, lineMax = 9999;
    uint32_t pointMin = 0, pointMax = 9999, textMin = 0, textMax = 9999;
    int32_t topMargin = 0;
    std::string polyName, lineName, pointName, textName;
    Tbutton* upBut = nullptr;
    Tbutton* downBut = nullptr;
    Tbutton* delBut = nullptr;
    Tbutton* renameBut = nullptr;
    TopenFileButton* openBut = nullptr;
    Ttabs* tabs = nullptr;
    Ttabs* subTabs = nullptr;
    Ttab* projectTab = nullptr;
    std::unique_ptr<TcanvasBitmap> bm;
    plat::TNotifyEvent onChange;
    plat::TNotifyEvent onItem;
    // Asked in place of the rename pop-up: the text to edit ("|" between lines); false for
    // cancelled. Tests set it.
    std::function<bool(std::string& text)> onRenameText;

    // The first entry of the legend that row 0 shows: 4 when it holds the default entries.
    [[nodiscard]] int32_t firstEntry() const;
    // The legend entry of a row of the legend list; nullptr outside.
    [[nodiscard]] TmicroLibraryItem* rowEntry(int32_t row) const;
    // The source list's style set: the selected source tab's.
    [[nodiscard]] TmicroLibrary* sourceSet() const;
    // Screen pixels a millimetre.
    [[nodiscard]] double ppmm() const;

    void reenter();
    void updatelegend(bool keepSelection);
    void updateButtons();
    void doClick(plat::TObject* sender);
    // Fills the source list from a style set.
    void load(TmicroLibrary* set);
    // Inserts the selected rows of the source list into the legend before legend row `row`
    // (the row count or more appends).
    void dropAt(int32_t row);
    void doResize(plat::TObject* sender);
    void doMeasureItem(plat::ui::TWinControl* control, int32_t index, int32_t& height);
    void doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);
    void doDragOver(plat::TObject* sender, plat::TObject* source, int32_t x, int32_t y,
                    plat::ui::TDragState state, bool& accept);
    void doDragDrop(plat::TObject* sender, plat::TObject* source, int32_t x, int32_t y);

protected:
    void paint() override;

private:
    void sourceTab();
    void searchChanged();
    void styleFileChosen();
    void move(int32_t by);
    void deleteRows();
    void rename();
    void drawLegendRow(int32_t index, const TRect& rect, plat::ui::TOwnerDrawState state);
    void drawSourceRow(int32_t index, const TRect& rect, plat::ui::TOwnerDrawState state);
    [[nodiscard]] int32_t selectedType() const;
    [[nodiscard]] int32_t selectedSource() const;
};

} // namespace qv
