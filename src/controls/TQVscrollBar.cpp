/*
 * Adapts the platform's scroll bar: a scroll passes through scroll() to doScroll(), which sorts it
 * into one of two host events, while setRange() keeps range, page and position consistent.
 */
#include "controls/TQVscrollBar.h"

#include "platform/ui/Application.h"

namespace qv {

using namespace plat::ui;

TQVscrollBar::TQVscrollBar(TComponent* aowner) : TScrollBar(aowner) {
    if (auto* w = dynamic_cast<TWinControl*>(aowner))
        setParent(w);
    setKind(TScrollBarKind::sbVertical);
    setRange(0, 100, 10);
}

void TQVscrollBar::setHoriz(bool on) {
    fhoriz = on;
    setKind(on ? TScrollBarKind::sbHorizontal : TScrollBarKind::sbVertical);
}

void TQVscrollBar::setRange(int32_t min, int32_t max, int32_t page) {
    if (page < 0)
        page = 0;
    // The width is taken in 64 bits, because a range such as -2000000000 to 2000000000 overflows
    // int32_t.
    if (min < max && static_cast<int64_t>(page) < static_cast<int64_t>(max) - min) {
        const int32_t old = position();
        // The old page is dropped before the new, perhaps shorter, range comes in. For 0 to 50
        // with page 10, an old position of 80 then becomes 40.
        setPageSize(0);
        setParams(min, min, max);
        setPageSize(page);
        setPosition(static_cast<int64_t>(old) > static_cast<int64_t>(max) - page
                        ? max - page
                        : (old < min ? min : old));
        setEnabled(true);
    } else {
        setPosition(min);
        setEnabled(false);
    }
}

void TQVscrollBar::scroll(TScrollCode code, int32_t& scrollPos) {
    TScrollBar::scroll(code, scrollPos);
    doScroll(this, code, scrollPos);
}

void TQVscrollBar::doScroll(plat::TObject*, TScrollCode code, int32_t) {
    if (code == TScrollCode::scTrack) {
        ftracking = true;
        onTrack.raise(this);
    } else if (code != TScrollCode::scEndScroll) {
        // The end of a scroll raises neither event and leaves ftracking as it was.
        ftracking = false;
        onScroll.raise(this);
    }
}

} // namespace qv
