#pragma once

// The side panel of TemplatePanelFixture with a box of a chosen kind added and selected, its
// property page fetched from the tab the panel made it for, the changes it raises counted, and
// a control's pixels as the panel's form shows them.

#include "TemplatePanelFixture.h"

#include "controls/Ttabs.h"
#include "page/panels/TboxPage.h"
#include "platform/gfx/Bitmap.h"

#include <cstdint>
#include <vector>

namespace qv::test {

class FinishingPagesFixture : public TemplatePanelFixture {
protected:
    // A box of the type added to the page (40 x 20 mm at 30, 30) and selected.
    Tpageitem* addBox(int32_t type) {
        Tpageitem* b = f->root->getItem(f->root->add(type));
        b->leftmm = 30;
        b->topmm = 30;
        b->fwidth = 40;
        b->fheight = 20;
        select(b);
        return b;
    }
    // The page of a tab, made by a click on the tab when it is not made yet, with its changes
    // counted.
    template <class P> P* pageOf(int32_t tabId) {
        if (!sp->pageOf(tabId))
            for (const auto& t : sp->tabs->list)
                if (t->id == tabId) {
                    sp->tabs->setSel(t.get());
                    app->processMessages();
                }
        auto* p = dynamic_cast<P*>(sp->pageOf(tabId));
        if (p)
            p->onChange = {this, &FinishingPagesFixture::countChange};
        return p;
    }
    void countChange(plat::TObject* /*sender*/) { ++changes; }
    // The control's pixels as its form shows them, row by row.
    std::vector<int32_t> pixelsOf(const plat::ui::TControl& c) {
        app->processMessages();
        plat::gfx::Bitmap shot(1, 1, plat::gfx::PixelFormat::Bgr24);
        EXPECT_TRUE(hb->capture(*panelForm, shot));
        const TPoint o = panelForm->screenToClient(c.clientToScreen({0, 0}));
        std::vector<int32_t> out;
        for (int32_t y = o.y; y < o.y + c.height() && y < shot.height(); ++y)
            for (int32_t x = o.x; x < o.x + c.width() && x < shot.width(); ++x)
                out.push_back(shot.pixel(x, y));
        return out;
    }
    int changes = 0;
};

} // namespace qv::test
