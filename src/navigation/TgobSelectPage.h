#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Tbutton;
class TcheckBox;
class TgobArray;
class TgobFilter;
class TgobSelectItem;

// A self-contained page that selects objects of one collection by criteria rows and by gestures
// on a preview; the utility pages embed it. Its result is the objects' state: after a refresh the
// selected objects are in state 4 and all others in state 0. A manual-selection row, always the
// first, stands for the objects picked by hand.
class TgobSelectPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TgobSelectPage, "r_select")

    // Gesture types of manualSelect.
    static constexpr int32_t selPoint = 0;
    static constexpr int32_t selBox = 1;
    static constexpr int32_t selCircle = 2;
    static constexpr int32_t selPolygon = 3;
    static constexpr int32_t selLine = 4;

    explicit TgobSelectPage(plat::ui::TComponent* aowner);
    ~TgobSelectPage() override;

    // The collection selected from (not owned).
    TgobArray* fg = nullptr;
    int32_t topIndex = 0;
    int32_t filterHeight = 0;
    std::vector<TgobSelectItem*> a;
    Tbutton* addBut = nullptr;
    Tbutton* refreshBut = nullptr;
    Tbutton* clearBut = nullptr;
    Tbutton* upBut = nullptr;
    Tbutton* downBut = nullptr;
    TcheckBox* invertBox = nullptr;
    plat::TNotifyEvent onChange;
    std::unique_ptr<TgobFilter> filter;
    // Slots of the objects picked by hand, in pick order.
    std::vector<int32_t> fmanual;

    // Clears, then selects from the collection.
    void setg(TgobArray* collection);
    // Frees the rows and forgets the manual selection and the filter's criteria.
    void clear();
    // Nothing narrows the selection, or everything is selected.
    [[nodiscard]] bool getall() const;
    // A gesture on a preview: hits by the type (0 point within snap, 1 box of the first two
    // points, 2 circle round the first point, 3 polygon, 4 line within radius); with replace they
    // become the manual selection, otherwise each hit object is toggled in or out of it.
    void manualSelect(int32_t selectType, const Txyvalues& points, bool replace, double snap,
                      double radius);
    // Computes the selection into the objects' states.
    void refresh();
    TgobSelectItem* addCriterion();
    void deleteRow(TgobSelectItem* row);
    void clearAll();
    // The count line as painted, and its colour (maroon while the count is out of date).
    [[nodiscard]] std::string countLine() const;
    [[nodiscard]] TColor countColour() const;

    void doClick(plat::TObject* sender);
    void doRowDelete(plat::TObject* sender);
    void doRowAtt(plat::TObject* sender);
    void doRowChange(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    void layout();
    void setAllStates(int32_t state);
    [[nodiscard]] bool firstIsManual() const;
    void raiseChange();
};

} // namespace qv
