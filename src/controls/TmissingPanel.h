#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <string>

namespace qv {

class TsideItem;

// A side-bar panel that stands where the real panel cannot be made: it shows its title and a
// line saying what it lacks (the Page tab's project tokens without a token manager).
class TmissingPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TmissingPanel, "r_sidePanel2")

    TmissingPanel(plat::ui::TComponent* aowner, std::string title, std::string missing);

    // The side item the panel belongs to (none for a panel outside the side bar).
    TsideItem* item = nullptr;
    [[nodiscard]] const std::string& title() const { return title_; }
    [[nodiscard]] const std::string& missing() const { return missing_; }

protected:
    void paint() override;

private:
    std::string title_;
    std::string missing_;
};

} // namespace qv
