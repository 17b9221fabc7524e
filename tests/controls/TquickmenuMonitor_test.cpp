#include "controls/TquickmenuMonitor.h"

#include "foundation/FoundationFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace qv::test::TquickmenuMonitor_test {
namespace {

// A stand-in quick menu: registers itself when made, unregisters when freed and frees its
// sub-menus, as the real menus do.
struct StandInMenu : plat::TObject {
    StandInMenu(std::string n, std::vector<std::string>& log) : name(std::move(n)), freed(log) {
        r_sidePanel::quickMenuMonitor().add(this);
    }
    ~StandInMenu() override {
        // Sub-menus go before the name is logged, so they precede their parent in the log.
        for (StandInMenu* s : subs)
            delete s;
        freed.push_back(name);
        // finalization() leaves the global null, hence the test before use.
        if (QuickMenuMonitor)
            QuickMenuMonitor->remove(this);
    }
    StandInMenu(const StandInMenu&) = delete;
    StandInMenu& operator=(const StandInMenu&) = delete;
    std::string name;
    std::vector<std::string>& freed;
    std::vector<StandInMenu*> subs;
};

class QuickMenuMonitorTest : public FoundationFixture {
protected:
    void TearDown() override {
        // Menus still registered are freed here and write to freed, so this must run while the
        // fixture's members exist.
        r_sidePanel::finalization();
        FoundationFixture::TearDown();
    }
    std::vector<std::string> freed;
};

TEST_F(QuickMenuMonitorTest, ClearFreesTheLastRegisteredFirstAndEmptiesTheRegistry) {
    new StandInMenu("a", freed);
    new StandInMenu("b", freed);
    new StandInMenu("c", freed);
    ASSERT_EQ(QuickMenuMonitor->count(), 3);
    QuickMenuMonitor->clear();
    EXPECT_EQ(freed, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(QuickMenuMonitor->count(), 0);
    // Nothing registered: nothing happens.
    QuickMenuMonitor->clear();
    EXPECT_EQ(freed.size(), 3u);
}

TEST_F(QuickMenuMonitorTest, RemoveTakesEveryOccurrenceAndLeavesTheOthersInOrder) {
    auto a = std::make_unique<StandInMenu>("a", freed);
    auto b = std::make_unique<StandInMenu>("b", freed);
    QuickMenuMonitor->add(a.get());
    QuickMenuMonitor->add(b.get());
    QuickMenuMonitor->add(a.get());
    // Two entries come from the constructors and three from add(): a, b, a, b, a.
    ASSERT_EQ(QuickMenuMonitor->count(), 5);
    QuickMenuMonitor->remove(a.get());
    EXPECT_EQ(QuickMenuMonitor->a, (std::vector<plat::TObject*>{b.get(), b.get()}));
    QuickMenuMonitor->remove(b.get());
    // Leaving the test destroys b, then a, and each calls remove() again with no entry left.
    EXPECT_EQ(QuickMenuMonitor->count(), 0);
    EXPECT_EQ(os->getProc(), "");
}

TEST_F(QuickMenuMonitorTest, MenusThatUnregisterWhileFreedDoNotDisturbClear) {
    // A parent with two registered sub-menus, registered before them, and a menu registered
    // twice: every menu is freed exactly once (the sanitizer catches a second free or a read of
    // a freed entry).
    auto* parent = new StandInMenu("parent", freed);
    parent->subs.push_back(new StandInMenu("sub1", freed));
    parent->subs.push_back(new StandInMenu("sub2", freed));
    auto* twice = new StandInMenu("twice", freed);
    QuickMenuMonitor->add(twice);
    QuickMenuMonitor->add(parent);
    // The list is now parent, sub1, sub2, twice, twice, parent. Freeing the last entry takes both
    // sub-menus and the other parent entry with it, which leaves the two entries of twice for a
    // single free.
    QuickMenuMonitor->clear();
    EXPECT_EQ(freed, (std::vector<std::string>{"sub1", "sub2", "parent", "twice"}));
    EXPECT_EQ(QuickMenuMonitor->count(), 0);
}

TEST_F(QuickMenuMonitorTest, HoldsTheMouseActivityListenerUntilFreed) {
    r_sidePanel::quickMenuMonitor();
    EXPECT_EQ(os->onMouseActivity,
              TNotifyEvent(QuickMenuMonitor, &TquickmenuMonitor::doMouseActivity));
    // Not deleted by the test: finalization() has to free it.
    new StandInMenu("left open", freed);
    r_sidePanel::finalization();
    EXPECT_EQ(QuickMenuMonitor, nullptr);
    EXPECT_FALSE(os->onMouseActivity);
    EXPECT_EQ(freed, std::vector<std::string>{"left open"});
}

} // namespace
} // namespace qv::test::TquickmenuMonitor_test
