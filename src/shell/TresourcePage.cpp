/*
 * Sets up a side bar with one item and builds the gazetteer panel and its editor page when that
 * item first asks for its panel. Afterwards the panel sits in the bar, the page takes the space to
 * its right, and closing the page goes through the panel.
 */
#include "shell/TresourcePage.h"

#include "controls/TsideBar.h"
#include "foundation/Tos.h"
#include "navigation/TgazPanel.h"

#include <algorithm>

namespace qv {

namespace {
constexpr int32_t kGazetteers = 61;
}

TresourcePage::TresourcePage(plat::ui::TComponent* aowner) : TsidePage(aowner) {
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    TsideItem* item = fbar->add(word("utility", "Gazetteers"), kGazetteers);
    item->helpString = "navigate|gazetteers";
    onNeedPanel = {this, &TresourcePage::doNeedPanel};
    onResize2 = {this, &TresourcePage::doResize2};
    // Items copy the bar's panel request when they are added: give it to the one made above.
    fbar->onNeedPanel = onNeedPanel;
    for (TsideItem* s : fbar->a)
        s->onNeedPanel = onNeedPanel;
}

TresourcePage::~TresourcePage() {
    markDestroying();
    onNeedPanel = {};
    onResize2 = {};
    if (fbar) {
        fbar->onNeedPanel = {};
        for (TsideItem* s : fbar->a)
            s->onNeedPanel = {};
    }
}

void TresourcePage::doNeedPanel(plat::TObject* sender) {
    auto* item = dynamic_cast<TsideItem*>(sender);
    // An item that already has its panel is left alone.
    if (!item || item->fpanel || item->code != kGazetteers)
        return;
    if (!gazPanel) {
        gazPanel = new Tgazpanel(this);
        gazPage = new TgazPage(this);
        gazPage->setParent(this);
        gazPage->setVisible(false);
        gazPanel->gazPage = gazPage;
        gazPanel->si = item;
        gazPage->panel = gazPanel;
        gazPage->onClose = {gazPanel, &Tgazpanel::doClose};
    }
    gazPanel->setWidth(fbar->width());
    item->setPanel(gazPanel);
    // The new page has missed earlier resizes, so it is placed here.
    doResize2(this);
    doResize(this);
}

void TresourcePage::doResize2(plat::TObject*) {
    // A page 1000 wide with a bar of 250 gives gazPage 750; a bar wider than the page gives 0.
    if (gazPage)
        gazPage->setBounds(fbar->width(), 0, std::max(width() - fbar->width(), 0), height());
}

} // namespace qv
