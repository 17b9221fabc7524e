#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <memory>

namespace qv {

class TcheckBox;
class Tedit;
class TeditPlus;
class TMemoPlus;
class TmicroArray;
class TmicroStyle;

// The "Attributes" page of the one-style editor: legend name, description, legend label,
// categories, drawing order and ground units of the entries it holds. Every change is written to
// every entry. With several entries a control whose entries differ shows mixed values.
class TstyleNamePage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TstyleNamePage, "r_styleEdit2")

    TstyleNamePage(plat::ui::TComponent* aowner, TmicroStyle* style);
    ~TstyleNamePage() override;

    TmicroStyle* ms = nullptr;
    // The entries edited (the array is owned, its entries are not).
    std::unique_ptr<TmicroArray> fma;
    // Kept hidden: the one-style editor shows its own name and number edits.
    TeditPlus* nameedit = nullptr;
    Tedit* numedit = nullptr;
    TMemoPlus* namememo = nullptr;
    TMemoPlus* memo = nullptr;
    Tedit* labelEdit = nullptr;
    TMemoPlus* catmemo = nullptr;
    Tedit* priorityEdit = nullptr;
    TcheckBox* sizeBox = nullptr;
    // Mixed-values marks of the controls that have no such state of their own.
    bool nameMixed = false;
    bool legNameMixed = false;
    bool notesMixed = false;
    bool categoryMixed = false;
    // Raised after a name, label, number or ground-units change (sender the page, or the box).
    plat::TNotifyEvent onchanged;
    // Raised when a change may alter the rows' heights (the page), or only their look (none).
    plat::TNotifyEvent onSizeChange;
    plat::TNotifyEvent onUnitsChanged;

    // Shows the entries of fma.
    void update() override;
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    bool updating_ = false;
    void sizeChange(bool rowsMayChange);
};

} // namespace qv
