#pragma once

// The side panel of TemplatePanelFixture with a box of a chosen kind added and selected, its
// property page fetched from the tab the panel made it for, the changes it raises counted, and
// a control's pixels as the panel's form shows them.

#include "TemplatePanelFixture.h"

#include "controls/Ttabs.h"
#include "page/panels/TboxPage.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/MetafileDC.h"
#include "support/Programs.h"

#include <string>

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
    // A JPEG of w x h pixels made by ImageMagick in the test's home.
    std::string writeJpeg(const std::string& name, int32_t w, int32_t h) {
        const std::string path = home->path() + name;
        EXPECT_EQ(runProgram({"convert", "-size", std::to_string(w) + "x" + std::to_string(h),
                              "xc:#2060C0", path},
                             home->path() + "convert.log"),
                  0);
        return path;
    }
    // An enhanced metafile whose frame is w x h hundredths of a millimetre, filled red.
    std::string writeEmf(const std::string& name, int32_t w, int32_t h) {
        plat::gfx::MetafileDC mdc(plat::gfx::MetafileDC::Reference{}, TRect{0, 0, w, h});
        (void)mdc.fillRect({0, 0, w * 96 / 2540, h * 96 / 2540}, plat::gfx::Brush::solid(0x0000FF));
        const plat::gfx::Metafile mf = mdc.close();
        const std::string path = home->path() + name;
        EXPECT_TRUE(mf.saveToFile(path));
        return path;
    }
    int changes = 0;
};

} // namespace qv::test
