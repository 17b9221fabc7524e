#pragma once

#include "page/panels/TboxPage.h"

#include <array>

namespace qv {

class TcomboBox;
class Tedit;
class TfontPanel;

// The "Edge text" page of a map box: the six texts in the margin around the map (top left,
// centre and right, bottom left, centre and right) with their common font, and a list of the
// placeholder tokens, one of which is inserted at the caret of the edit typed in last by way of
// the system clipboard.
class TedgePage : public TboxPage {
public:
    QV_CLASS_NAMES(TedgePage, "r_Page")

    explicit TedgePage(plat::ui::TComponent* aowner);

    TfontPanel* fontPanel = nullptr;
    TcomboBox* tokenBox = nullptr;
    // In the order top left, top centre, top right, bottom left, bottom centre, bottom right.
    std::array<Tedit*, 6> edit{};
    // The edit typed in last; none until the user types.
    Tedit* lastEdit = nullptr;

    void setP(Tpageitem* item) override;
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    void insertToken();
};

} // namespace qv
