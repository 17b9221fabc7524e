#pragma once

#include "DrawManFixture.h"

#include "drawman/TgobEdit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

// The object editor as the drawing manager makes it, on the live collection, with its events
// recorded in `trail`; the style name asked for is "named" and the style number.
class GobEditFixture : public DrawManFixture {
protected:
    void SetUp() override {
        DrawManFixture::SetUp();
        ed = new TgobEdit(form.get(), ms.get());
        ed->setParent(form.get());
        ed->backUp = dm->bul.get();
        ed->styleChoice = live->styleChoice.get();
        ed->setBounds(0, 0, 300, 600);
        ed->onChange = {this, &GobEditFixture::changed};
        ed->onNeedRedrawlive = {this, &GobEditFixture::redrawn};
        ed->onQuitEdit = {this, &GobEditFixture::quit};
        ed->onDelete = {this, &GobEditFixture::deleted};
        ed->onNeedStyleName = {this, &GobEditFixture::styleName};
        ed->setToolMan(dm->toolMan.get());
        ed->show();
    }
    void changed(plat::TObject*) { trail.emplace_back("change"); }
    void redrawn(plat::TObject*) { trail.emplace_back("redraw"); }
    void quit(plat::TObject* sender) {
        trail.emplace_back(sender == ed->revBut ? "quit revert" : "quit finish");
    }
    void deleted(plat::TObject*) {
        trail.emplace_back("delete");
        const int32_t i = liveG.IndexOf(ed->fgob);
        if (i >= 0)
            liveG.Delete(i);
    }
    void styleName(plat::TObject* sender) {
        if (auto* g = dynamic_cast<Tgob*>(sender))
            g->lastStyleName = "named " + std::to_string(g->styleNumber);
    }

    TgobEdit* ed = nullptr;
    std::vector<std::string> trail;
};

} // namespace qv::test
