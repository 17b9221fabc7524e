#pragma once

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/sys/Folders.h"
#include "support/TestHome.h"
#include "view/TgobMirror.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace qv::test {

// A services object on a temporary home.
class GobMemFixture : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TestHome>();
        os = new Tos();
        os->setconfig(plat::folders().config); // the case's own, not the one beside the program
    }
    void TearDown() override {
        r_base::finalization();
        home.reset();
    }

    std::unique_ptr<TestHome> home;
};

// The limit on the undo store's state of a layer, lowered for a test and put back after it.
struct BlockLimit {
    explicit BlockLimit(uint64_t bytes) { TgobMirror::blockLimit = bytes; }
    ~BlockLimit() { TgobMirror::blockLimit = was; }
    BlockLimit(const BlockLimit&) = delete;
    BlockLimit& operator=(const BlockLimit&) = delete;
    uint64_t was = TgobMirror::blockLimit;
};

} // namespace qv::test
