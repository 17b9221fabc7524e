/*
 * Makes the property page for a side panel tab and connects it to what it edits and reports to.
 * The scale and north pages work directly on drawers that belong to the furniture and are created
 * here when first needed, while the file pages receive hooks for messages, conversion and the
 * legend editor. The two painting helpers give pages a common face and captions.
 */
#include "page/panels/TfinishingPages.h"

#include "page/Tfurniture.h"
#include "page/TscaleBar.h"
#include "page/panels/TscalePage.h"
#include "page/panels/TtemplatePanel.h"

#include "foundation/TQVcontrol.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "page/Tnorth.h"
#include "page/panels/TfilePages.h"
#include "page/panels/TnorthPage.h"
#include "page/panels/TtextPage.h"
#include "page/panels/r_printPanels_p.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"

#include <functional>
#include <memory>
#include <string>

namespace qv {

namespace {

// Tells the user through the panel's message hook, or the plain message box.
std::function<void(const std::string&)> teller(TtemplatePanel& panel) {
    // The panel is held by reference and its hook is looked up at each message, so a hook set
    // later still takes effect. The returned function must not be used after the panel is gone.
    return [&panel](const std::string& text) {
        if (panel.onMessage)
            panel.onMessage(text);
        else
            r_base::yo(text);
    };
}

} // namespace

TboxPage* makeFinishingPage(TtemplatePanel& panel, int32_t tabId) {
    Tfurniture* f = panel.furniture();
    switch (tabId) {
    case TtemplatePanel::tabScale: {
        auto* page = new TscalePage(&panel);
        if (f) {
            if (!f->scalebar)
                f->scalebar = std::make_unique<TscaleBar>();
            // The furniture keeps ownership and the page only borrows the pointer, so the drawer
            // must not be replaced while the page uses it.
            page->scaleBar = f->scalebar.get();
        }
        return page;
    }
    case TtemplatePanel::tabNorth: {
        auto* page = new TnorthPage(&panel);
        if (f) {
            if (!f->north)
                f->north = std::make_unique<Tnorth>();
            page->north = f->north.get();
        }
        page->onMessage = teller(panel);
        return page;
    }
    case TtemplatePanel::tabText:
        return new TtextPage(&panel);
    case TtemplatePanel::tabRtf:
        return new TrtfPage(&panel);
    case TtemplatePanel::tabImage: {
        auto* page = new r_Page::TimagePage(&panel);
        page->onMessage = teller(panel);
        return page;
    }
    case TtemplatePanel::tabDoc: {
        auto* page = new TdocPage(&panel);
        page->onConvert = {&panel, &TtemplatePanel::doConvert};
        page->onMessage = teller(panel);
        return page;
    }
    case TtemplatePanel::tabLegend: {
        auto* page = new TlegendBoxPage(&panel);
        // The event is copied now, unlike the message hook: a handler assigned to the panel
        // afterwards does not reach this page.
        page->onGoToLegend = panel.onGoToLegend;
        return page;
    }
    default:
        return nullptr;
    }
}

void paintPageFace(TQVcontrol& page) {
    plat::gfx::Canvas& c = page.canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect(page.clientRect());
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    // Callers wanting another text colour must set it after this call.
    c.font().setColor(0);
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
}

// The text ends gp(2) above the control: with its top at 40, a text height of 13 and gp(2) equal
// to 2, drawing starts at 25.
void captionAbove(plat::gfx::Canvas& c, const plat::ui::TControl& ctl, const std::string& text) {
    if (ctl.visible())
        c.textOut(ctl.left(), ctl.top() - c.textHeight(text) - print_panels::gp(2), text);
}

} // namespace qv
