#pragma once

#include "foundation/TqvForm.h"
#include "foundation/r_types.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TcheckBox;
class TcomboBox;
class TeditPlus;
class Tedit;
class TgobArray;
class Tgob;
class Tlayers;
class TlistBox;
class TPickLatLong;
class TQVbutton;
class Tview;

// One row of a search: the objects whose key is the same (letter case aside), by their index in
// the searched sequence, and what to do with them on going there.
struct TsearchRec {
    std::vector<int32_t> indices;
    bool asMarkers = false;
    bool asSelect = false;
};

// The small modal go-to dialog. Its face is chosen at construction:
//   1 a name, 2 a coordinate (X and Y, a grid reference on the British National Grid, latitude
//   and longitude, each following the others as they are typed), 3 a search over the objects of
//   one source or of all layers, 5 the attribute field that names imported locations, 6 a pick
//   from a gazetteer's names, 7 a new scale, 8 a search over the markers' captions, 9 a
//   three-word address.
// The caller places it, fills it, runs it with showModal (1 OK, 2 Cancel), reads its fields and
// frees it. Choosing a row of a list face closes it at once.
class TgazDlg : public TqvForm {
public:
    QV_CLASS_NAMES(TgazDlg, "r_navigate")

    // `view` gives the coordinate, scale and search faces their start values; it may be null
    // for the other faces.
    TgazDlg(int32_t x, int32_t y, Tview* view, int32_t option);
    ~TgazDlg() override;
    TgazDlg(const TgazDlg&) = delete;
    TgazDlg& operator=(const TgazDlg&) = delete;

    TQVbutton* okBut = nullptr;
    TQVbutton* cancelBut = nullptr;
    TeditPlus* edit = nullptr;
    TcomboBox* colBox = nullptr;
    TlistBox* listBox = nullptr;
    TlistBox* listBox2 = nullptr;
    TcheckBox* selBox = nullptr;
    TcheckBox* markerBox = nullptr;
    Tedit* xedit = nullptr;
    Tedit* yedit = nullptr;
    Tedit* NGedit = nullptr;
    Tedit* filterEdit = nullptr;
    TPickLatLong* latEdit = nullptr;
    TPickLatLong* longEdit = nullptr;
    // The names of the fields offered for a search over all layers: every column name of the
    // live layer and the searchable layers, first appearance first, letter case aside.
    std::vector<std::string> columnList;
    // The fields chosen for the key, in list order: -10 caption, -4 id, -2 style number,
    // -3 object type, 0 and above a column.
    std::vector<int32_t> filter;
    Tlayers* layers = nullptr;
    TgobArray* g = nullptr;
    TgobArray* liveG = nullptr;
    int32_t option = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    double lat = 55;
    double lon = 0;
    std::string fcaption;
    bool isUK = false;
    bool fabove = false;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The row chosen (face 6) or the field chosen (face 5, -10 at first).
    int32_t resultid = -10;
    bool selOnGoTo = false;
    bool asMarkers = false;
    std::unique_ptr<TsearchRec> gotoRec;
    // The objects of the chosen search row, not owned; set by the caller (the navigation
    // manager's results), emptied and filled by a choice. Without one the dialog keeps its own.
    TgobArray* results = nullptr;

    // Moves the dialog up so that its bottom lies 18 pixels below the anchor.
    void setAbove(bool value);
    // Face 6: the names (before the first "=") of the lines, in order.
    void setList(const std::vector<std::string>& lines);
    // Face 5: the file whose fields are offered.
    void setcap(const std::string& fileName);
    // A search over one collection; the field list fills 20 ms later.
    void initSearch(TgobArray* source);
    // A search over the live layer's objects and every searchable layer.
    void initSearch(Tlayers* allLayers, TgobArray* live);
    // The rows of the result list, from the chosen fields and the filter text.
    void RefreshSearch();
    // The key of a result row; empty outside the list.
    [[nodiscard]] std::string resultKey(int32_t row) const;
    [[nodiscard]] const TsearchRec* resultRec(int32_t row) const;
    // Chooses a result row: fills `results`, the box and `gotoRec`, and closes the dialog.
    void getsearchresult(int32_t row);

    void doFillFields(plat::TObject* sender);
    void doFieldClick(plat::TObject* sender);
    void doFilterChange(plat::TObject* sender);
    void doResultClick(plat::TObject* sender);
    void doListClick(plat::TObject* sender);
    void doColChange(plat::TObject* sender);
    void doCheck(plat::TObject* sender);
    void doXY(plat::TObject* sender);
    void doNG(plat::TObject* sender);
    void doLatLong(plat::TObject* sender);
    void doOk(plat::TObject* sender);
    void doCancel(plat::TObject* sender);
    void doDrawResult(plat::ui::TWinControl* control, int32_t index, TRect rect,
                      plat::ui::TOwnerDrawState state);

    // Enter accepts the faces that have an OK button to press (the list faces are accepted by
    // choosing a row), Esc cancels every face.
    void wndProc(plat::ui::TMessage& message) override;

protected:
    void paint() override;

private:
    struct Trow {
        std::string key;
        TsearchRec rec;
    };
    std::vector<Trow> rows_;
    std::unique_ptr<TgobArray> ownResults_;
    Tview* view_ = nullptr;
    // Walks the searched objects in order with their running index.
    template <class F> void walk(F&& visit);
    [[nodiscard]] std::string fieldText(Tgob& ob, int32_t field, int32_t column) const;
    void layout();
    void setLatLong(double x, double y);
};

} // namespace qv
