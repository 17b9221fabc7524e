#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <string>

namespace qv {

// A link label: its text in blue underlined type with the hand pointer. A click opens the
// address in the web browser, or runs the page's own link handler when one is set.
class ThyperLink : public TQVcontrol {
public:
    QV_CLASS_NAMES(ThyperLink, "r_edit")

    explicit ThyperLink(plat::ui::TComponent* aowner);

    std::string faddress;
    // The background, the dialog colour at first.
    TColor colour = 0;
    // Replaces opening the address.
    plat::TNotifyEvent onLink;

    // A label without a text takes the address as its text; the label takes the text's width
    // and 20 scaled pixels of height.
    void setAddress(const std::string& address);

protected:
    void click() override;
    void paint() override;
};

} // namespace qv
