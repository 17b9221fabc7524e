#pragma once

// The vector page's panels on the headless backend: the controls, and the geometry engine's
// shared objects that the topology work behind the panels uses, made fresh for every test.

#include "controls/ControlsFixture.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"

#include <string>
#include <vector>

namespace qv::test {

class PagesFixture : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        ownTrig = !trig;
        if (ownTrig)
            trig = new Ttrig();
        if (!lineman)
            lineman = new TlineMan();
    }
    void TearDown() override {
        r_Geom::finalization();
        if (ownTrig) {
            delete trig;
            trig = nullptr;
        }
        ControlsFixture::TearDown();
    }
    [[nodiscard]] std::string file(const std::string& name) const {
        return home->path() + "/" + name;
    }

    bool ownTrig = false;
    // What the panel showed and how often it said "DONE".
    std::vector<std::string> messages;
    int dones = 0;
};

} // namespace qv::test
