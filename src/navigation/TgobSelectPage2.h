#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TQVini;
class Tbutton;
class TcheckBox;
class TgobArray;
class TgobFilter;
class TgobSelectItem;
class Tlayers;
class TselPage2;
class Tsidemenu;

// The Criteria section of the selection panel: the query layer's name, the objects picked by
// hand, the criteria rows and the invert switch, from which it computes the selection. It also
// chooses the query layer, sets the select tool's line query range, selects all objects, and
// saves and loads sets of criteria as criteria files.
//
// A criteria file is a settings file: [settings] "invert" = "yes" when invert was on, then one
// section "criterion N" (N from 1, in row order) per row with the row's keys.
class TgobSelectPage2 : public TQVcontrol {
public:
    QV_CLASS_NAMES(TgobSelectPage2, "r_select")

    // Menu entry ids.
    static constexpr int32_t cmdClear = 1;
    static constexpr int32_t cmdLayer = 2;
    static constexpr int32_t cmdAdd = 3;
    static constexpr int32_t cmdRange = 4;
    static constexpr int32_t cmdSave = 5;
    static constexpr int32_t cmdLoad = 6;
    static constexpr int32_t cmdSelectAll = 8;
    // Sub-menu ids of the query layer entry: the live layer, and a layer's list id above this.
    static constexpr int32_t liveLayerId = 99;
    static constexpr int32_t firstLayerId = 100;
    // The most rows a criteria file gives: each row is a control of its own.
    static constexpr int32_t maxLoadedRows = 100;

    explicit TgobSelectPage2(plat::ui::TComponent* aowner);
    ~TgobSelectPage2() override;

    Tsidemenu* sm = nullptr;
    TselPage2* selpage = nullptr;
    // "tool options.ini" (not owned).
    TQVini* ini = nullptr;
    // The selection, shared with the other sections (not owned; the page's own until the panel
    // points it elsewhere). It never owns its objects.
    TgobArray* fg = nullptr;
    // The objects picked by hand, in pick order (not owned by this collection).
    std::unique_ptr<TgobArray> fmanual;
    std::vector<TgobSelectItem*> a;
    // The query layer's objects (not owned). The Selected objects section hands them over.
    TgobArray* queryObjects = nullptr;
    // The project's layers and the live layer's objects, for the query layer menu (not owned).
    Tlayers* layers = nullptr;
    TgobArray* live = nullptr;
    std::string layername;
    plat::TStringList queryLayers;
    TcheckBox* invertBox = nullptr;
    Tbutton* refreshBut = nullptr;
    plat::TNotifyEvent onChange;
    plat::TNotifyEvent onRefreshMap;
    plat::TNotifyEvent onChangeLayer;
    plat::TNotifyEvent onSelChange;
    plat::TNotifyEvent onSizeChange;
    std::unique_ptr<TgobFilter> filter;

    // Asked in place of the file picker (save or open a criteria file); empty for cancelled.
    std::function<std::string(bool save)> onPickFile;
    // Asked in place of the value pop-up for the line query range; false for cancelled.
    std::function<bool(double& metres)> onPickValue;
    // Shows a message in the plain message box unless a test replaces it.
    std::function<void(const std::string&)> onMessage;

    // Frees the rows, unchecks invert and hides "refresh map"; the manual selection stays.
    void clear();
    // Rebuilds the query layer and recent criteria sub-menus.
    void update() override;
    // Computes the selection from the manual selection, the rows and invert.
    void refreshSelection();
    [[nodiscard]] int32_t getNheight() const;
    // Forgets the query layer, the manual selection and the selection, so that nothing refers
    // to objects of a layer that may go (a change of project or of query layer).
    void forgetObjects();

    // A menu choice: the entry's id, the chosen sub-entry's id and caption.
    void command(int32_t topId, int32_t id, const std::string& caption);
    TgobSelectItem* addCriterion();
    void deleteRow(TgobSelectItem* row);
    void selectAll();
    // The select tool's line query range in metres, read as the tool reads it.
    [[nodiscard]] double lineRange() const;
    void setLineRange(double metres);
    // Writes the rows to a criteria file; false (with a message) when it could not be written.
    bool saveCriteria(const std::string& file);
    // Reads rows from a criteria file; false when nothing was loaded.
    bool loadCriteria(const std::string& file);
    // The two count lines as painted (empty when not shown).
    [[nodiscard]] std::string countLine1() const;
    [[nodiscard]] std::string countLine2() const;

    void doMenuClick(plat::TObject* sender);
    void doInvert(plat::TObject* sender);
    void doRefresh(plat::TObject* sender);
    void doRowDelete(plat::TObject* sender);
    void doRowAtt(plat::TObject* sender);
    void doRowChange(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    void layout();
    void enableEntries();
    void message(const std::string& text);
    [[nodiscard]] std::string pick(bool save);
    [[nodiscard]] int32_t manualCount() const;
    [[nodiscard]] int32_t queryCount() const;
    [[nodiscard]] int32_t line1Number() const;
    void showRange();
    void raise(const plat::TNotifyEvent& event);

    std::unique_ptr<TgobArray> ownResult_;
    // Rows are being read from a file: one size change at the end, not one per row.
    bool loading_ = false;
};

} // namespace qv
