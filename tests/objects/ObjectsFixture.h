#pragma once

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/Folders.h"
#include "support/SquareRing.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv::test {

// A services object on a temporary home whose user writes decimals with a comma, so that
// display forms and stored forms of numbers differ.
class ObjectsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TestHome>();
        os = new Tos();
        os->setconfig(plat::folders().config); // the case's own, not the one beside the program
        os->decimalseparator = ",";
        os->UKformatDecimals = false;
    }
    void TearDown() override {
        r_base::finalization();
        home.reset();
    }

    std::unique_ptr<TestHome> home;
};

} // namespace qv::test
