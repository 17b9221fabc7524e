#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

#include <string>
#include <vector>

namespace qv {

class Tpageitem;

// A property page of the page design side panel: an owner-drawn panel bound to one box of the
// page (`fp`), that writes the user's changes into the box and reports each with onChange (the
// page itself as sender).
//
// A page never owns its box. Before the side panel frees boxes it hands their list to every
// page through `release`: a page bound to one of them lets go of it, so that nothing it still
// has pending (an edit's delayed change, a deferred layout) can reach the freed box; such a
// change then finds no box and does nothing.
class TboxPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TboxPage, "r_Page")

    explicit TboxPage(plat::ui::TComponent* aowner);

    Tpageitem* fp = nullptr;
    plat::TNotifyEvent onChange;

    // Binds the page to a box and shows its settings; raises no change.
    virtual void setP(Tpageitem* item);
    // Lets go of the bound box when it is among `freed`.
    virtual void release(const std::vector<Tpageitem*>& freed);

protected:
    // Raises onChange with the page as sender.
    void changed();
};

} // namespace qv
