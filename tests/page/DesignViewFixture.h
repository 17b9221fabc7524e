#pragma once

// The page design view in its host on the headless backend: an A4 page with a map box showing
// a preview, a text box with a callout arrow into the map, a panel holding a text, and an image
// with a fixed aspect. The view shows the page at a known number of page millimetres a pixel.

#include "PageDrawing.h"

#include "bitmap/TosDraw.h"
#include "controls/r_edit.h"
#include "foundation/Tview.h"
#include "foundation/UiFixture.h"
#include "page/Tfurniture.h"
#include "page/TmapBox.h"
#include "page/Tpageitem.h"
#include "page/TtokenMan.h"
#include "page/panels/TtemplatePage.h"
#include "page/panels/TtemplateView.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

class DesignViewFixture : public UiFixture {
protected:
    void SetUp() override {
        registerBitmapServices();
        UiFixture::SetUp();
        r_edit::initialization();
        fonts = std::make_unique<ScopedFonts>();
        tokens = std::make_unique<TtokenMan>(home->path() + "system.tokens", false);
        keptTokens = tokenman;
        tokenman = tokens.get();
        form = shownForm(720, 660);
        host = new TtemplatePage(form.get());
        host->setBounds(0, 0, 700, 640);
        app->processMessages();
        tv = host->tv.get();
        f = tv->f;
        buildPage();
        f->onDrawMap = {this, &DesignViewFixture::renderMap};
        f->onDetoken = {this, &DesignViewFixture::detoken};
        tv->supressredraw = false;
        zoom(0.5);
    }
    void TearDown() override {
        form.reset();
        tokenman = keptTokens;
        tokens.reset();
        fonts.reset();
        r_edit::finalization();
        UiFixture::TearDown();
    }

    // Page millimetres from the page's left and top edges.
    Tpageitem& add(Tpageitem& parent, int32_t type, double left, double top, double w, double h) {
        Tpageitem& it = *parent.getItem(parent.add(type));
        it.leftmm = left;
        it.topmm = top;
        it.fwidth = w;
        it.fheight = h;
        return it;
    }
    void buildPage() {
        Tpageitem& root = *f->root;
        root.fwidth = 210;
        root.fheight = 297;
        map = &add(root, piMap, 20, 20, 150, 100);
        Tmapdata& md = *map->mapData;
        md.showPreview = true;
        md.specifyCentre = true;
        md.specifyScale = true;
        md.scale = 25000;
        md.centrex = 400000;
        md.centrey = 300000;
        md.collarType = 0;
        text = &add(root, piText, 20, 140, 60, 20);
        text->textData->text = "T";
        text->arrowUsed = true;
        // The tip 50 mm above the box centre, inside the map.
        text->arrowymm = 50;
        panel = &add(root, piPanel, 100, 140, 80, 60);
        child = &add(*panel, piText, 50, 35, 20, 10);
        child->textData->text = "C";
        image = &add(root, piImage, 20, 210, 40, 20);
        image->aspect = 2;
    }
    // The view at `mmPerPixel` page millimetres a pixel around a page point, drawn afresh.
    void zoom(double mmPerPixel, double xmm = 105, double topmm = 148.5) {
        Tview& v = *tv->view;
        v.setmp(mmPerPixel / 1000);
        v.centrex = xmm / 1000;
        v.centrey = (f->root->fheight - topmm) / 1000;
        f->magnify = 1 / v.fscale;
        tv->drawFurniture(true);
        tv->invalidate();
        app->processMessages();
    }
    // The view pixel (and screen point) of a page point in mm from the left and top edges.
    [[nodiscard]] TPoint px(double xmm, double topmm) const {
        TPoint p;
        tv->view->screenXY(xmm / 1000, (f->root->fheight - topmm) / 1000, p.x, p.y);
        return p;
    }
    void moveTo(TPoint p) {
        hb->mouseMove(p.x, p.y);
        app->processMessages();
    }
    void down() {
        hb->mouseDown();
        app->processMessages();
    }
    void up() {
        hb->mouseUp();
        app->processMessages();
    }
    // A drag with the left button in one-pixel steps along the longer axis.
    void drag(TPoint from, TPoint to) {
        moveTo(from);
        down();
        const int32_t n = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y));
        for (int32_t i = 1; i <= n; ++i)
            moveTo({from.x + (to.x - from.x) * i / n, from.y + (to.y - from.y) * i / n});
        up();
    }

    // The map content: a pattern of the view pixel, counted.
    void renderMap(plat::TObject* sender) {
        ++renders;
        auto* mb = dynamic_cast<TmapBox*>(sender);
        if (!mb || !mb->pendingView || !mb->pendingView->fbm)
            return;
        plat::gfx::Bitmap& b = *mb->pendingView->fbm;
        const TRect r = TRect::intersect(mb->pendingBox, {0, 0, b.width(), b.height()});
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                b.setPixel(x, y, pattern(x, y));
    }
    [[nodiscard]] static int32_t pattern(int32_t x, int32_t y) {
        return ((x * 5) & 255) | (((y * 3) & 255) << 8) | (((x + y) & 255) << 16);
    }
    // Every text the page draws passes here: a count of the texts drawn, then the view's own
    // detokeniser.
    void detoken(plat::TObject* sender) {
        ++texts;
        if (auto* mb = dynamic_cast<TmapBox*>(sender); mb && mb->p)
            ++mapTexts[mb->p];
        tv->doDetoken(sender);
        if (auto* o = dynamic_cast<TqvObject*>(sender))
            resolved.push_back(o->key);
    }

    std::unique_ptr<ScopedFonts> fonts;
    std::unique_ptr<TtokenMan> tokens;
    TtokenMan* keptTokens = nullptr;
    std::unique_ptr<plat::ui::TForm> form;
    TtemplatePage* host = nullptr;
    TtemplateView* tv = nullptr;
    Tfurniture* f = nullptr;
    Tpageitem* map = nullptr;
    Tpageitem* text = nullptr;
    Tpageitem* panel = nullptr;
    Tpageitem* child = nullptr;
    Tpageitem* image = nullptr;
    int renders = 0;
    int texts = 0;
    std::map<const Tpageitem*, int> mapTexts;
    // The texts as drawn, in order.
    std::vector<std::string> resolved;
};

} // namespace qv::test
