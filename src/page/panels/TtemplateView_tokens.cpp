// The design view's own text tokens (the scale, centre and projection of the map a text belongs
// to) and the refresh of the page's text boxes.

#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "navigation/TnavMan.h"
#include "page/Tfurniture.h"
#include "page/TmapBox.h"
#include "page/Tpageitem.h"
#include "page/TtokenMan.h"
#include "page/panels/TtemplateView.h"
#include "platform/base/Utf8.h"

#include <exception>
#include <utility>

namespace qv {

namespace {

// Puts the token manager's location handler back when the text is done, whatever happens.
class TlocationHandlerScope {
public:
    TlocationHandlerScope(TtokenMan& tm, plat::TNotifyEvent handler)
        : tm_(tm), kept_(tm.onNeedLocation) {
        tm.onNeedLocation = handler;
    }
    ~TlocationHandlerScope() { tm_.onNeedLocation = kept_; }
    TlocationHandlerScope(const TlocationHandlerScope&) = delete;
    TlocationHandlerScope& operator=(const TlocationHandlerScope&) = delete;

private:
    TtokenMan& tm_;
    plat::TNotifyEvent kept_;
};

void takeMap(Tview& v, double cx, double cy, double scale) {
    v.centrex = cx;
    v.centrey = cy;
    v.setscale(scale);
}

} // namespace

void TtemplateView::doDetoken(plat::TObject* sender) {
    if (!tokenman)
        return;
    if (sender == tokenman) {
        // The token manager asks for the place name of the current map.
        tokenman->key = tokenman->namedLocation;
        return;
    }
    if (f && f->projectView)
        tokenView->assign(*f->projectView);
    const TlocationHandlerScope scope(*tokenman, {this, &TtemplateView::doDetoken});
    if (auto* o = dynamic_cast<TqvObject*>(sender)) {
        // The token manager scans the result again: every "<" left in it (a literal "<<" or one
        // inside a value) is written doubled so that scan gives it back as it stands.
        std::string escaped;
        for (const char ch : scanTokens(o->key, sender)) {
            escaped += ch;
            if (ch == '<')
                escaped += '<';
        }
        o->key = std::move(escaped);
    }
    tokenman->doDetoken(sender);
}

std::string TtemplateView::scanTokens(const std::string& text, plat::TObject* sender) {
    return TtokenMan::replaceTokens(text, [this, sender](const std::string& token) {
        return TtokenMan::valueFor(sender, resolveToken(token, sender));
    });
}

std::string TtemplateView::resolveToken(const std::string& token, plat::TObject* sender) {
    const std::string lower = plat::asciiLower(token);
    if (f && (lower == "scale" || lower == "centre x" || lower == "centre y")) {
        f->UpdateMapViews();
        const auto* drawer = dynamic_cast<const TmapBox*>(sender);
        if (drawer) {
            const Tmapdata& md = drawer->p && drawer->p->mapData
                                     ? *drawer->p->mapData
                                     : static_cast<const Tmapdata&>(*drawer);
            takeMap(*tokenView, md.centrex, md.centrey, md.scale);
        } else if (f->fmainMap && f->fmainMap->p && f->fmainMap->p->mapData) {
            const Tmapdata& md = *f->fmainMap->p->mapData;
            takeMap(*tokenView, md.centrex, md.centrey, md.scale);
        }
    }
    if (tokenman)
        tokenman->view = tokenView.get();
    if (lower == "projection")
        return f && f->projectView ? f->projectView->projection : std::string();
    if (lower == "scale") {
        if (!f || !f->fmainMap)
            return "[scale]";
        const double s = f->fmainMap->scale;
        if (!(s > 0))
            return "{scale}";
        try {
            if (!units)
                return "[[scale]]";
            return units->scalestr(s);
        } catch (const std::exception&) {
            return "[[scale]]";
        }
    }
    return tokenman ? tokenman->getToken(token) : "<" + token + ">";
}

void TtemplateView::updateTextBoxes() {
    if (!f || !f->root)
        return;
    std::vector<Tpageitem*> order = f->root->subtree();
    for (Tpageitem* it : order) {
        if (it->ftype == piMap && it->mapData && !it->mapData->asLocation) {
            if (tokenman)
                tokenman->namedLocation =
                    navman ? navman->NamedLocation(it->mapData->centrex, it->mapData->centrey,
                                                   it->mapData->scale)
                           : std::string();
        } else if (it->ftype == piRichText || it->ftype == piText || it->ftype == piWord) {
            if (width() > 0 && height() > 0 && view->fscale > 0) {
                view->canvas = bmCanvas.get();
                view->fbm = bm;
                view->fbm24 = bm24.get();
                f->Draw(*view, *it, false);
            }
        }
    }
}

} // namespace qv
