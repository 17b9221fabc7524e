#pragma once

#include "controls/Tsidemenu.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TcheckBox;
class TcomboBox;
class Tdata;
class TdataExportOptions;
class TdataPage;
class TDelayedEvent;
class TgobArray;
class TlistBox;
class Tbutton;
class Tcolumns;
class TsideItem;
class TsidePopOut;
class TviewPanel;
class TviewScroll;

// The side menu of the Utilities tab's Databases group: attribute tables handled as files,
// outside any project. It opens a drawing, dBase, CSV or workbook table in its data page for
// editing, writes it back or exports it, deletes columns, and moves attribute values between a
// drawing file and an outside table (export a drawing's attributes, import a table's fields into
// a drawing by a link field, update a table's field from a drawing, strip a drawing's
// user-defined attributes).
class TdataPanel : public Tsidemenu {
public:
    QV_CLASS_NAMES(TdataPanel, "r_utility")

    // Menu entries.
    static constexpr int32_t cmdEdit = 1;
    static constexpr int32_t cmdClearFilters = 2;
    static constexpr int32_t cmdUpdate = 3;
    static constexpr int32_t cmdExport = 4;
    static constexpr int32_t cmdDeleteColumns = 5;
    static constexpr int32_t cmdExportAttributes = 10;
    static constexpr int32_t cmdImportAttributes = 11;
    static constexpr int32_t cmdUpdateField = 12;
    static constexpr int32_t cmdClose = 13;
    static constexpr int32_t cmdRemoveAttributes = 14;
    // Sub-entry of "Edit data table" for a recent entry (its hint holds the entry).
    static constexpr int32_t subRecent = 100;

    // The data page is made on the panel and shown in `pageParent` (hidden at first).
    TdataPanel(plat::ui::TComponent* aowner, plat::ui::TWinControl* pageParent);
    ~TdataPanel() override;
    TdataPanel(const TdataPanel&) = delete;
    TdataPanel& operator=(const TdataPanel&) = delete;

    TdataPage* dataPage = nullptr;
    // The file type of the open table: 0 none, 1 drawing, 15 dBase, 27 CSV, 162 workbook.
    int32_t ftype = 0;
    // The drawing of the running attribute transfer.
    std::unique_ptr<TgobArray> g;
    TviewPanel* vp = nullptr;
    // The preview area lent by the host; the side item and bar the menu stands in.
    TviewScroll* preview = nullptr;
    TsideItem* item = nullptr;
    TdataExportOptions* optPanel = nullptr;
    TsidePopOut* popOut = nullptr;
    // The text last put in the status line.
    std::string status;

    // Asked in place of the file picker: whether to save, the file type, the recent-folder
    // group and a proposed name; answers the chosen file (empty when cancelled) and, for a
    // workbook, the sheet chosen with it.
    std::function<std::string(bool save, int32_t type, const std::string& group,
                              const std::string& proposal, std::string& sheet)>
        onPickFile;
    // Asked in place of the sheet pop-up menu: the sheet names; the chosen one, empty for none.
    std::function<std::string(const std::vector<std::string>& sheets)> onChooseSheet;
    // Asked in place of the column chooser: the schema; false when cancelled, else the indexes
    // of the columns to delete.
    std::function<bool(Tcolumns& columns, std::vector<int32_t>& unticked)> onChooseColumns;
    // Told the messages for the user and each "DONE" badge, in place of the message box and
    // the badge.
    std::function<void(const std::string&)> onMessage;
    std::function<void()> onDone;

    void reenter() {}
    // Borrows the host's preview area (the panel hears when it is freed).
    void setPreview(TviewScroll* area);
    void RefreshMenu();
    void doDataChanged(plat::TObject* sender);
    void doFilter(plat::TObject* sender);
    // The menu's clicks, the options pop-out's finish and the pop-out's closing.
    void doClick(plat::TObject* sender);
    void doDraw(plat::TObject* sender);
    // Carries out a menu choice: the entry, its sub-entry and the sub-entry's hint.
    void command(int32_t topId, int32_t subId, const std::string& value);
    // Opens a table in the data page (a workbook's sheet when given); false when it was refused
    // or could not be read. A table reopened from the recent list shows no style-name column.
    bool openTable(const std::string& file, const std::string& sheet, bool fromRecent = false);
    void closeTable();
    // Ends a transfer: frees its options pop-out and drawing.
    void closeTransfer();

protected:
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    std::string pickFile(bool save, int32_t type, const std::string& group,
                         const std::string& proposal, std::string& sheet);
    void message(const std::string& text);
    void done();
    void setStatus(const std::string& text);
    void editTable(int32_t type);
    void editRecent(const std::string& entry);
    void exportTable(int32_t type);
    void deleteColumns();
    void startTransfer(int32_t topId, int32_t type);
    void removeAttributes();
    void finished(plat::TObject* sender);
    void closeLater(plat::TObject* sender);
    TDelayedEvent* closing = nullptr;
};

// The options pop-out of the attribute transfers between a drawing and an outside table.
// Modes: 1 import table fields into the drawing, 2 update a table field from the drawing,
// 3 export the drawing's attributes.
class TdataExportOptions : public TQVcontrol {
public:
    QV_CLASS_NAMES(TdataExportOptions, "r_utility")

    static constexpr int32_t modeImport = 1;
    static constexpr int32_t modeUpdate = 2;
    static constexpr int32_t modeExport = 3;
    // "serial order" in the DRA link field list.
    static constexpr int32_t serialOrder = -99;

    explicit TdataExportOptions(plat::ui::TComponent* aowner);
    ~TdataExportOptions() override;
    TdataExportOptions(const TdataExportOptions&) = delete;
    TdataExportOptions& operator=(const TdataExportOptions&) = delete;

    int32_t foption = 0;
    TgobArray* g = nullptr;
    std::string draFile;
    std::string dataFile;
    std::string tablename;
    int32_t format = 0;
    std::string sourceName;
    std::unique_ptr<Tdata> data;
    TcomboBox* intBox = nullptr;
    TcomboBox* linkBox = nullptr;
    TlistBox* fieldBox = nullptr;
    TcomboBox* intFieldBox = nullptr;
    Tbutton* applyBut = nullptr;
    Tbutton* selAllBut = nullptr;
    Tbutton* deselBut = nullptr;
    // Raised by Apply (or Save as).
    plat::TNotifyEvent onFinish;
    // Asked before fields that exist in the drawing are overwritten; true to go on.
    std::function<bool(const std::string& question)> onAsk;
    // The stored pairing of mode 2: per data field entry, the DRA field chosen with it
    // (serialOrder while none was).
    std::vector<int32_t> pairing;
    // The tint of a paired data field entry.
    static constexpr TColor pairedColour = 0xF0FFF0;

    // Fills the controls for the mode; modes 1 and 2 open the outside table first. False when
    // the table could not be opened.
    bool setOption(int32_t mode);
    // Mode 3: writes the ticked fields of every object to the file; false when nothing was
    // ticked or the file could not be written.
    bool saveTo(const std::string& name);
    // Mode 1: false when the question was declined or the drawing was not written.
    bool importFields();
    // Mode 2: false when the table was not written.
    bool updateField();
    // The table row each object links to (-1 for none), by the chosen link fields.
    [[nodiscard]] std::vector<int32_t> linkedRows();
    // The identifiers of the ticked fields.
    [[nodiscard]] std::vector<int32_t> tickedFields() const;
    void doClick(plat::TObject* sender);
    // Draws a row of the data field list in mode 2: paired entries on the pale green tint.
    void doDrawField(plat::ui::TWinControl* control, int32_t index, TRect rect,
                     plat::ui::TOwnerDrawState state);

protected:
    void paint() override;

private:
    void layout();
    [[nodiscard]] std::string draValue(int32_t gobIndex, int32_t field);
};

} // namespace qv
