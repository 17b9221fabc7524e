#pragma once

#include "ViewFixture.h"

#include "foundation/Tunits.h"
#include "objects/TgobArray.h"
#include "view/TbackUpLive.h"
#include "view/TtoolMan.h"
#include "view/r_backUp.h"

#include <filesystem>
#include <memory>

namespace qv::test {

// A tool manager bound to a 200 x 100 view at 1 m a pixel centred on (1000, 2000), over a live
// collection and an undo store, with no "tool options.ini" in the configuration folder. The
// units are set away from their defaults before the tool manager reads the missing file.
class ToolManFixture : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        std::filesystem::create_directories(r_backUp::configFolder());
        std::filesystem::remove(r_backUp::configFolder() + "tool options.ini");
        if (!units) {
            units = new Tunits();
            ownUnits = true;
        }
        units->LinearUnits = 7;
        units->AreaUnits = 7;
        units->LinearDecPlaces = 5;
        units->areaDecPlaces = 5;
        bul = std::make_unique<TbackUpLive>(TbackUpLive::defaultFileName());
        tm = std::make_unique<TtoolMan>(bul.get(), &g);
        tm->setpanel(panel);
        hb->advance(100000);
    }
    void TearDown() override {
        tm.reset();
        bul.reset();
        if (ownUnits) {
            delete units;
            units = nullptr;
        }
        ViewFixture::TearDown();
    }
    bool ownUnits = false;
    TgobArray g;
    std::unique_ptr<TbackUpLive> bul;
    std::unique_ptr<TtoolMan> tm;
};

} // namespace qv::test
