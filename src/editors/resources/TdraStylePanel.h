#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tgob;
class TgobArray;
class TgobSelectPage;
class TmicroLibraryItem;
class TmicroStyle;
class TmicroStyleEdit;
class TQVbutton;
class TsidePopOut;
class Ttabs;

// One object type's page of the restyle panel: a sample object of the type whose style is set
// in the style editor or taken from a style set entry, and given to the drawing's objects.
class TdraStyleItem : public TQVcontrol {
public:
    QV_CLASS_NAMES(TdraStyleItem, "r_UtilityStyle")

    // `style` draws the previews and serves the editor (not owned).
    TdraStyleItem(plat::ui::TComponent* aowner, TmicroStyle* style);
    ~TdraStyleItem() override;
    TdraStyleItem(const TdraStyleItem&) = delete;
    TdraStyleItem& operator=(const TdraStyleItem&) = delete;

    int32_t fobType = 0;
    TmicroStyle* ms = nullptr;
    // The set whose entries the import list shows: ms, or one read from a style file.
    TmicroStyle* ms1 = nullptr;
    std::unique_ptr<Tgob> gob;
    TQVbutton* importBut = nullptr;
    TmicroStyleEdit* mse = nullptr;
    plat::TNotifyEvent onChange;

    // Asked in place of the pop-up menu and file picker: "" cancelled, "system" the system
    // style set, else a style file.
    std::function<std::string()> onChooseSource;
    // Asked in place of the pick list with the entries offered: the index picked, -1 for none.
    std::function<int32_t(const std::vector<TmicroLibraryItem*>& entries)> onPickEntry;

    [[nodiscard]] int32_t obType() const { return fobType; }
    void setType(int32_t type);
    // Empties the sample's style and reloads the editor.
    void clear();
    // Gives the object the sample's style (and, for points and texts, its rotation); with
    // `selectedOnly` an object that is not selected is left alone.
    void apply(Tgob& target, bool selectedOnly);
    // Takes the style of an entry of the system set or a style file; false when nothing was
    // taken.
    bool importStyle(const std::string& source);
    void doClick(plat::TObject* sender);
    void doChange(plat::TObject* sender);
    void doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    [[nodiscard]] std::string chooseSource();
    [[nodiscard]] int32_t pickEntry(const std::vector<TmicroLibraryItem*>& entries);
};

// The restyle panel: for each object type of a drawing a page with a sample style, a selection
// page, "Refresh preview" (the sample's style given to the objects of the opened types, or to
// the selected ones) and "Update file" (the objects written back to the drawing as they stand).
class TdraStylePanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TdraStylePanel, "r_UtilityStyle")

    static constexpr int32_t tabSelect = 99;

    TdraStylePanel(plat::ui::TComponent* aowner, TmicroStyle* style);
    ~TdraStylePanel() override;
    TdraStylePanel(const TdraStylePanel&) = delete;
    TdraStylePanel& operator=(const TdraStylePanel&) = delete;

    TgobArray* fg = nullptr;
    std::string fname;
    TQVbutton* refreshBut = nullptr;
    TQVbutton* updateBut = nullptr;
    Ttabs* tabs = nullptr;
    TdraStyleItem* polyPage = nullptr;
    TdraStyleItem* linePage = nullptr;
    TdraStyleItem* pointPage = nullptr;
    TdraStyleItem* textPage = nullptr;
    bool hasPolys = false;
    bool hasLines = false;
    bool hasPoints = false;
    bool hasText = false;
    plat::TNotifyEvent onNeedRedraw;
    TmicroStyle* ms = nullptr;
    TgobSelectPage* selectPage = nullptr;
    TsidePopOut* sidePopOut = nullptr;

    std::function<void(const std::string&)> onMessage;
    std::function<void()> onDone;

    void setG(TgobArray* collection);
    // The page of an object type, none before its tab was first chosen.
    [[nodiscard]] TdraStyleItem* pageOf(int32_t type) const;
    void refresh();
    // Writes every object to the drawing file; false (said, the old file kept) when it failed.
    bool updateFile();
    void doClick(plat::TObject* sender);
    void doChanged(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    void message(const std::string& text);
    void chooseTab(int32_t id);
};

} // namespace qv
