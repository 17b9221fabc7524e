#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>

namespace qv {

class Tbutton;
class Tedit;
class TmicroLibrary;
class TmicroNum;
class TmicroStyle;

// The "Style numbers" page of the style set editor: numbers a serial range of the styles of one
// object type from a first style number, and puts the type's styles in style number order.
// Serials count the type's entries in style set order from 0, the default entries left out.
class TnumberPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TnumberPage, "r_styleEdit2")

    TnumberPage(plat::ui::TComponent* aowner, TmicroStyle* style);
    ~TnumberPage() override;

    TmicroLibrary* flibrary = nullptr;
    // The style number book (set by the host; not owned).
    TmicroNum* microNum = nullptr;
    int32_t fObType = 6;
    int32_t start = 0;
    int32_t finish = 0;
    int32_t limit = 0;
    int32_t first = 0;
    bool duplicates = false;
    Tedit* startEdit = nullptr;
    Tedit* finishEdit = nullptr;
    Tedit* firstEdit = nullptr;
    Tbutton* applyBut = nullptr;
    Tbutton* orderBut = nullptr;
    plat::TNotifyEvent onChanged;
    plat::TNotifyEvent onReorder;

    void setType(int32_t type);
    // Counts the type again; the edits keep their texts.
    void reenter();
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    void count();
};

} // namespace qv
