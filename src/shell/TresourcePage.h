#pragma once

#include "controls/TsidePage.h"

#include <cstdint>

namespace qv {

class Tgazpanel;
class TgazPage;

// The Resources tab. So far it hosts the gazetteer manager only: its side item 61 carries the
// manager's menu, and the editor page fills the work area right of the side bar. The symbol,
// style-set and other resource editors are not built yet.
class TresourcePage : public TsidePage {
public:
    QV_CLASS_NAMES(TresourcePage, "r_resource")

    explicit TresourcePage(plat::ui::TComponent* aowner);
    ~TresourcePage() override;

    Tgazpanel* gazPanel = nullptr;
    TgazPage* gazPage = nullptr;

    void doNeedPanel(plat::TObject* item);
    void doResize2(plat::TObject* sender);
};

} // namespace qv
