// The "Scale bar" page: the maximum list built from the step, binding that shows the stored
// lengths without writing them, the font size rule, and samples drawn from the bar's settings.

#include "FinishingPagesFixture.h"

#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/TlistBox.h"
#include "page/TscaleBar.h"
#include "page/panels/TfontPanel.h"
#include "page/panels/TscalePage.h"

#include <gtest/gtest.h>

namespace qv::test::TscalePage_test {
namespace {

// Drives the page through its controls: a test sets a control, passes it to doClick and reads the
// result from the scaledata of the bound box. SetUp adds one scale bar box and checks that the
// page is bound to it through fp before a test body runs. The binding test goes the other way,
// writing scaledata first and then selecting the box to see what the controls show. The counter
// changes tells whether the page reported a change, so binding has to leave it at zero.
class TscalePageTest : public FinishingPagesFixture {
protected:
    void SetUp() override {
        FinishingPagesFixture::SetUp();
        bar = addBox(piScaleBar);
        // The box comes first, because the page is expected to be bound to it already; a failed
        // assertion here keeps the test body from running on a null page.
        page = pageOf<TscalePage>(TtemplatePanel::tabScale);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->fp, bar);
    }
    [[nodiscard]] std::vector<std::string> labels(const TcomboBox& b) const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < b.count(); ++i)
            out.push_back(b.items()[i]);
        return out;
    }
    [[nodiscard]] std::vector<int32_t> ids(const TcomboBox& b) const {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < b.count(); ++i)
            out.push_back(b.getID(i));
        return out;
    }
    void chooseStep(int32_t metres) {
        // Choosing the id and calling the handler together count as one change, which the first
        // test relies on.
        page->stepBox->setselid(metres);
        page->doClick(page->stepBox);
    }
    Tpageitem* bar = nullptr;
    TscalePage* page = nullptr;
};

TEST_F(TscalePageTest, TheStepBuildsTheMaximumListAndKeepsItsPosition) {
    // Set without a click, so only the position is prepared: index 3 is the fourth entry, whatever
    // lengths the list holds.
    page->maxBox->setIndex(3);
    chooseStep(1000);
    // The entries are the step times 2, 3, 4, 5, 10, 20, 30, 40 and 50, so index 3 means five
    // steps: 5 x 1000 = 5000.
    EXPECT_EQ(labels(*page->maxBox), (std::vector<std::string>{"2km", "3km", "4km", "5km", "10km",
                                                               "20km", "30km", "40km", "50km"}));
    EXPECT_EQ(page->maxBox->getIndex(), 3);
    EXPECT_EQ(bar->scaledata->step, 1000);
    EXPECT_EQ(bar->scaledata->max, 5000);
    EXPECT_EQ(changes, 1);
    chooseStep(10000);
    EXPECT_EQ(ids(*page->maxBox), (std::vector<int32_t>{20000, 30000, 40000, 50000, 100000, 200000,
                                                        300000, 400000, 500000}));
    EXPECT_EQ(page->maxBox->items()[8], "500km");
    EXPECT_EQ(bar->scaledata->max, 50000);
    chooseStep(100);
    // Labels stay in metres for this step, even at 50 x 100 = 5000.
    EXPECT_EQ(labels(*page->maxBox).front(), "200m");
    EXPECT_EQ(labels(*page->maxBox).back(), "5000m");
    // A choice in the maximum list.
    page->maxBox->setIndex(8);
    page->doClick(page->maxBox);
    EXPECT_EQ(bar->scaledata->max, 5000);
}

TEST_F(TscalePageTest, BindingShowsTheStoredLengthsAndWritesNothing) {
    constexpr double feet = TscaleData::feetMark;
    const struct {
        const char* name;
        double step, max;
        // -1 means that no entry is selected. With a step of 100 the list jumps from 1000 to 2000,
        // so 1234 has no entry, yet it must stay stored.
        int32_t stepShown, maxShown;
    } cases[] = {
        {"a maximum the list has", 1000, 3000, 1000, 3000},
        {"a maximum the list lacks", 100, 1234, 100, -1},
        {"feet", feet + 500, feet + 2000, -1, -1},
        {"no step", 0, 0, -1, -1},
    };
    // A second bar lets each round select away and back, which forces a new binding to the values
    // just written.
    Tpageitem* other = addBox(piScaleBar);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        other->scaledata->step = c.step;
        other->scaledata->max = c.max;
        other->scaledata->showNumericScale = false;
        // Selected afresh, and laid out again.
        select(bar);
        select(other);
        ASSERT_EQ(page->fp, other);
        // One pixel wider each round, so the size really changes and the layout runs with the new
        // values bound.
        page->setBounds(0, 0, page->width() + 1, page->height());
        app->processMessages();
        EXPECT_EQ(page->stepBox->getselId(), c.stepShown);
        EXPECT_EQ(page->maxBox->getselId(), c.maxShown);
        EXPECT_EQ(other->scaledata->step, c.step);
        EXPECT_EQ(other->scaledata->max, c.max);
        EXPECT_FALSE(page->numericalBox->checked());
    }
    EXPECT_EQ(changes, 0);
}

TEST_F(TscalePageTest, FontSizesOfATenthOfAMillimetreOrLessAreRefused) {
    const double before = bar->scaledata->fontsizeMM;
    // The limit itself is refused: 0.1 changes nothing, while 0.2 below is stored.
    for (const double size : {0.1, 0.0, -2.0}) {
        page->fontPanel->size = size;
        page->doClick(page->fontPanel);
        EXPECT_EQ(bar->scaledata->fontsizeMM, before) << size;
    }
    page->fontPanel->size = 0.2;
    page->fontPanel->bold = true;
    page->doClick(page->fontPanel);
    EXPECT_EQ(bar->scaledata->fontsizeMM, 0.2);
    EXPECT_TRUE(bar->scaledata->bold);
}

TEST_F(TscalePageTest, TheSamplesFollowTheBarsColourFontAndNumericalScale) {
    ASSERT_NE(page->scaleBar, nullptr) << "the furniture's drawer";
    EXPECT_EQ(page->scaleBar, f->scalebar.get());
    ASSERT_EQ(page->scaleBox->count(), 5);
    EXPECT_EQ(page->scaleBox->getID(0), 4);
    // Each change redraws the samples differently.
    std::vector<int32_t> before = pixelsOf(*page->scaleBox);
    // Each picture is compared with the one before it, not with the first, so every setting has to
    // alter the samples by itself.
    const auto redrawn = [&](const char* what) {
        const std::vector<int32_t> now = pixelsOf(*page->scaleBox);
        EXPECT_NE(now, before) << what;
        before = now;
    };
    page->fontPanel->colour = 0x0000FF;
    page->doClick(page->fontPanel);
    redrawn("colour");
    page->numericalBox->setchecked(false);
    page->doClick(page->numericalBox);
    EXPECT_FALSE(bar->scaledata->showNumericScale);
    redrawn("numerical scale");
    page->fontPanel->size = 2.5;
    page->doClick(page->fontPanel);
    redrawn("font size");
    EXPECT_EQ(bar->scaledata->colour, 0x0000FF);
    EXPECT_EQ(changes, 3);
}

} // namespace
} // namespace qv::test::TscalePage_test
