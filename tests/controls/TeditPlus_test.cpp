#include "ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TcharPickLt.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/Tmemo.h"
#include "controls/r_edit.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Form.h"
#include "support/Golden.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::test::TeditPlus_test {
namespace {

using plat::TObject;
using plat::TStringList;
using namespace plat::ui;

constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

class TeditPlusTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        // A focusable host, so that moving the focus to the field's parent takes it away.
        host = new qv::TCustomControl(form.get());
        host->setBounds(0, 0, 400, 300);
        host->tabStop = true;
        names.add("Roads");
        names.add("Rivers");
    }
    void TearDown() override {
        TeditPlus::textPicker = nullptr;
        ControlsFixture::TearDown();
    }
    TeditPlus* makeEdit(int32_t t = 20) {
        auto* e = new TeditPlus(host);
        e->setBounds(20, t, 160, 20);
        app->processMessages();
        return e;
    }
    TMemoPlus* makeMemo(int32_t t = 60, int32_t h = 120) {
        auto* m = new TMemoPlus(host);
        m->setBounds(20, t, 220, h);
        app->processMessages();
        return m;
    }
    void type(const std::string& text) {
        hb->typeText(text);
        app->processMessages();
    }
    void press(uint16_t vk, std::string_view text = {}) {
        hb->pressKey(vk, text);
        app->processMessages();
    }

    plat::TNotifyEvent ev(void (TeditPlusTest::*method)(TObject*)) { return {this, method}; }

public:
    void changed(TObject*) { trail.push_back("change"); }
    void finished(TObject*) { trail.push_back("finish"); }
    std::vector<std::string> trail;
    qv::TCustomControl* host = nullptr;
    TStringList names;
};

TEST_F(TeditPlusTest, StatusFromProhibitedNames) {
    struct Case {
        const char* name;
        bool withList;
        const char* permitted;
        bool emptyAllowed;
        const char* text;
        int32_t status;
    };
    const Case cases[] = {
        {"own name though prohibited", true, "Roads", true, "Roads", 1},
        {"another prohibited name", true, "Roads", true, "Rivers", -1},
        {"prohibited ignoring case", true, "", true, "rivers", -1},
        {"free name", true, "", true, "Lakes", 1},
        {"empty allowed", true, "", true, "", 1},
        {"empty refused", true, "", false, "", -1},
        {"non-empty with empty refused", true, "", false, "x", 1},
        {"no list: no status", false, "", false, "", 0},
    };
    TeditPlus* e = makeEdit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e->setstatus(0);
        e->prohibited = c.withList ? &names : nullptr;
        e->permitted = c.permitted;
        e->emptyallowed = c.emptyAllowed;
        e->setText(c.text);
        EXPECT_EQ(e->status(), c.status);
        EXPECT_EQ(e->valid(), c.status != -1);
    }
    // The colours of the three states.
    const struct {
        int32_t status;
        TColor font;
        TColor back;
    } looks[] = {{-1, rgb(160, 0, 0), rgb(255, 235, 235)},
                 {1, rgb(0, 160, 0), rgb(235, 255, 235)},
                 {7, rgb(0, 0, 0), rgb(255, 255, 255)}};
    for (const auto& l : looks) {
        e->setstatus(l.status);
        EXPECT_EQ(e->edit->font().color(), l.font);
        EXPECT_EQ(e->edit->color(), l.back);
    }
    EXPECT_EQ(e->status(), 0);
    // A single character field skips the check.
    e->singleChar = true;
    e->prohibited = &names;
    e->setText("Rivers");
    EXPECT_EQ(e->status(), 0);
}

TEST_F(TeditPlusTest, TypingRaisesChangeUnlessProhibitedOrFinishIsSet) {
    TeditPlus* e = makeEdit();
    e->onChange = ev(&TeditPlusTest::changed);
    e->prohibited = &names;
    // Entering the field runs the change handling.
    e->edit->setFocus();
    app->processMessages();
    EXPECT_EQ(trail, std::vector<std::string>{"change"});
    trail.clear();
    e->edit->settext("Rive");
    e->edit->setSelStart(4);
    // The change of the text raises it; the key release of a prohibited name does not.
    type("r");
    EXPECT_EQ(e->status(), 1);
    trail.clear();
    type("s");
    EXPECT_EQ(e->getText(), "Rivers");
    EXPECT_EQ(e->status(), -1);
    EXPECT_EQ(trail, std::vector<std::string>{"change"});
    // With onFinish set no change event comes, and leaving the field raises onFinish.
    trail.clear();
    e->onFinish = ev(&TeditPlusTest::finished);
    type("x");
    EXPECT_TRUE(trail.empty());
    host->setFocus();
    app->processMessages();
    EXPECT_EQ(trail, std::vector<std::string>{"finish"});
}

TEST_F(TeditPlusTest, EnterWithFinishMovesTheFocusAndFinishesOnce) {
    TeditPlus* e = makeEdit();
    e->onChange = ev(&TeditPlusTest::changed);
    e->onFinish = ev(&TeditPlusTest::finished);
    e->edit->setFocus();
    type("ab");
    press(VK_RETURN, "\r");
    EXPECT_EQ(trail, std::vector<std::string>{"finish"});
    EXPECT_TRUE(host->focused());
    EXPECT_EQ(e->getText(), "ab");

    // The multi-line form takes Enter as a line break and finishes only on leaving.
    trail.clear();
    TMemoPlus* m = makeMemo();
    m->onChange = ev(&TeditPlusTest::changed);
    m->onFinish = ev(&TeditPlusTest::finished);
    m->memo->setFocus();
    type("a");
    press(VK_RETURN, "\r");
    type("b");
    EXPECT_TRUE(trail.empty());
    EXPECT_EQ(m->getText(), "a\r\nb\r\n");
    host->setFocus();
    app->processMessages();
    EXPECT_EQ(trail, std::vector<std::string>{"finish"});
}

TEST_F(TeditPlusTest, DelayedChangeAndSetTextQuiet) {
    TeditPlus* e = makeEdit();
    e->onChange = ev(&TeditPlusTest::changed);
    e->delay = 300;
    e->setText("quiet");
    hb->advance(1000);
    EXPECT_TRUE(trail.empty());
    e->edit->setFocus();
    hb->advance(1000);
    trail.clear();
    e->edit->setSelStart(5);
    type("1");
    hb->advance(100);
    type("2");
    hb->advance(299);
    EXPECT_TRUE(trail.empty());
    hb->advance(1);
    EXPECT_EQ(trail, std::vector<std::string>{"change"});
    EXPECT_EQ(e->de, nullptr);
}

TEST_F(TeditPlusTest, PickListMakesRoomForItsButton) {
    TeditPlus* plain = makeEdit(20);
    TStringList none;
    plain->pickList = &none;
    plain->layout();
    EXPECT_EQ(plain->tokenBut, nullptr);
    EXPECT_EQ(plain->edit->width() + plain->button->width(), plain->width());
    EXPECT_EQ(plain->height(), plain->edit->height());

    TStringList texts;
    texts.add("North");
    TeditPlus* picking = makeEdit(50);
    picking->pickList = &texts;
    picking->customIndent = 6;
    picking->layout();
    ASSERT_NE(picking->tokenBut, nullptr);
    EXPECT_EQ(picking->tokenBut->left() + picking->tokenBut->width(), picking->width() - 6);
    EXPECT_EQ(picking->button->left() + picking->button->width(), picking->tokenBut->left());
    EXPECT_EQ(picking->edit->width(), picking->button->left());

    picking->withCharPick = false;
    picking->layout();
    EXPECT_FALSE(picking->button->visible());
    EXPECT_EQ(picking->edit->width(), picking->tokenBut->left());

    // A larger font makes the field taller; disabling reaches the edit and the button.
    const int32_t before = plain->height();
    plain->setSize(16);
    EXPECT_EQ(plain->fontsize(), 16);
    EXPECT_GT(plain->height(), before);
    EXPECT_EQ(plain->height(), plain->edit->height());
    plain->setenabled(false);
    EXPECT_FALSE(plain->getenabled());
    EXPECT_FALSE(plain->edit->enabled());
    EXPECT_FALSE(plain->button->enabled());
    EXPECT_FALSE(plain->enabled());
    TMemoPlus* m = makeMemo();
    m->setenabled(false);
    EXPECT_FALSE(m->memo->enabled());
    EXPECT_FALSE(m->scroll->enabled());
}

// A picked character or text goes in at the caret over the selection, in both forms, and the
// user's clipboard keeps what it held.
TEST_F(TeditPlusTest, PickedTextGoesInAtTheCaretAndLeavesTheClipboard) {
    TeditPlus::textPicker = [](const TStringList& items, TControl&) {
        return std::optional<std::string>(items[1]);
    };
    TStringList texts;
    texts.add("North");
    texts.add("South");
    app->clipboard().setAsText("the user's copy");

    // When the picker opens: the fourth character of its second row is clicked (or, with
    // `cancel`, the picker is closed without a choice).
    struct Pick {
        std::string font;
        int32_t size = 0;
        std::string ch;
    };
    auto pickLater = [this](TeditPlus* field, Pick& pick, bool cancel = false) {
        hb->script([this, field, &pick, cancel] {
            ASSERT_NE(field->charPick, nullptr);
            TcharPickLt* p = field->charPick;
            ASSERT_NE(p->dlg, nullptr);
            pick.font = p->ffont;
            pick.size = p->fontsize;
            if (cancel) {
                p->dlg->setModalResult(2);
                return;
            }
            ASSERT_GT(p->a.size(), static_cast<std::size_t>(p->cols + 3));
            plat::appendUtf8(pick.ch,
                             static_cast<char32_t>(p->a[static_cast<std::size_t>(p->cols + 3)]));
            const TPoint at = p->clientToScreen(
                {3 * p->colwidth + p->colwidth / 2, p->rowheight + p->rowheight / 2});
            hb->click(at.x, at.y);
        });
    };

    TeditPlus* e = makeEdit();
    e->pickList = &texts;
    e->layout();
    e->onChange = ev(&TeditPlusTest::changed);
    e->setText("abcd");
    e->edit->setSelStart(1);
    e->edit->setSelLength(2);
    Pick first;
    pickLater(e, first);
    const TPoint but = e->button->clientToScreen({e->button->width() / 2, e->button->height() / 2});
    hb->click(but.x, but.y);
    app->processMessages();
    ASSERT_FALSE(first.ch.empty());
    EXPECT_EQ(e->getText(), "a" + first.ch + "d");
    EXPECT_EQ(first.font, e->edit->font().name());
    EXPECT_EQ(first.size, 30);
    EXPECT_EQ(e->charPick, nullptr);
    EXPECT_TRUE(e->edit->focused());
    EXPECT_FALSE(trail.empty()) << "the insertion is a change";
    e->edit->setSelStart(0);
    e->doBut(e->tokenBut);
    EXPECT_EQ(e->getText(), "Southa" + first.ch + "d");

    TMemoPlus* m = makeMemo();
    m->setText("one\r\ntwo");
    m->memo->setSelStart(5);
    m->memo->setSelLength(3);
    Pick second;
    pickLater(m, second);
    m->doBut(m->button);
    EXPECT_EQ(m->getText(), "one\r\n" + second.ch + "\r\n");
    EXPECT_EQ(app->clipboard().asText(), "the user's copy");

    // No choice, no change.
    Pick none;
    pickLater(m, none, true);
    m->doBut(m->button);
    EXPECT_EQ(m->getText(), "one\r\n" + second.ch + "\r\n");
}

// Without a picker of its own, the text button shows the program's pop-up list under the field.
TEST_F(TeditPlusTest, PredefinedTextsComeFromThePopUpList) {
    TStringList texts;
    texts.add("North");
    texts.add("South");
    TeditPlus* e = makeEdit();
    e->pickList = &texts;
    e->layout();
    e->setText("ab");
    e->edit->setSelStart(2);
    e->edit->setSelLength(0);
    hb->script([this] {
        hb->pressKey(VK_DOWN);
        hb->pressKey(VK_DOWN);
        hb->pressKey(VK_RETURN);
    });
    e->doBut(e->tokenBut);
    EXPECT_EQ(e->getText(), "abSouth");
    hb->script([this] { hb->pressKey(VK_ESCAPE); });
    e->doBut(e->tokenBut);
    EXPECT_EQ(e->getText(), "abSouth") << "leaving the list changes nothing";
}

TEST_F(TeditPlusTest, BarTextWithQuotedPieces) {
    struct Case {
        const char* name;
        const char* bar;
        std::vector<std::string> lines;
        const char* back;
    };
    const Case cases[] = {
        {"three pieces", "a|b|c", {"a", "b", "c"}, "a|b|c"},
        {"quoted piece", "a|\"b|c\"", {"a", "b|c"}, "a|b|c"},
        {"blanks trimmed", " a |  b ", {"a", "b"}, "a|b"},
        {"empty line", "a||b", {"a", "", "b"}, "a||b"},
        {"trailing separator", "a|b|", {"a", "b"}, "a|b"},
        {"empty", "", {}, ""},
    };
    TMemoPlus* m = makeMemo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m->setbartext(c.bar);
        TStringList got;
        m->getLines(got);
        std::vector<std::string> lines;
        for (int i = 0; i < got.count(); ++i)
            lines.push_back(got[i]);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(m->getbartext(), c.back);
    }
    TStringList list;
    list.add("x");
    list.add("y");
    m->setList(list);
    EXPECT_EQ(m->getText(), "x\r\ny\r\n");
    EXPECT_EQ(m->getbartext(), "x|y");
}

TEST_F(TeditPlusTest, BarTextOfManyLinesGrowsWithItsLength) {
    // A long note: setting it, reading it back, as a text and as lines, each walk the text once.
    TMemoPlus* m = makeMemo();
    const auto bar = [](int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += "line " + std::to_string(i) + "|";
        return out;
    };
    const std::string small = bar(2000);
    const std::string large = bar(8000);
    const auto run = [m](const std::string& text) {
        return [m, &text] {
            m->setbartext(text);
            TStringList lines;
            m->getLines(lines);
            (void)m->getText();
            (void)m->getbartext();
        };
    };
    expectTimeRatioBelow(run(small), run(large), 8.0, 3, "four times the lines");
    m->setbartext(large);
    EXPECT_EQ(m->getbartext() + "|", large);
}

TEST_F(TeditPlusTest, SetTextOfTheMultiLineFormWaitsForThePaint) {
    TMemoPlus* m = makeMemo();
    m->onChange = ev(&TeditPlusTest::changed);
    m->setText("first\r\nsecond");
    EXPECT_EQ(m->getText(), "first\r\nsecond\r\n");
    ASSERT_TRUE(m->pendingText());
    EXPECT_TRUE(m->memo->hint().empty());
    app->processMessages();
    EXPECT_FALSE(m->pendingText());
    EXPECT_EQ(m->getText(), "first\r\nsecond\r\n");
    EXPECT_TRUE(trail.empty());
    m->setText("");
    EXPECT_EQ(m->memo->lines().count(), 0);
}

TEST_F(TeditPlusTest, LineNumbersFollowTheFirstVisibleLine) {
    TMemoPlus* m = makeMemo(20, 200);
    m->memo->setWordWrap(false);
    TStringList list;
    for (int i = 1; i <= 100; ++i)
        list.add("line " + std::to_string(i));
    m->setList(list);
    m->setWithLineNumbers(true);
    EXPECT_EQ(m->memo->left(), 18);
    app->processMessages();
    EXPECT_TRUE(m->scroll->enabled());
    m->memo->setTopLine(40);
    m->doChange(m->memo);
    EXPECT_EQ(m->topLine(), 40);
    EXPECT_EQ(m->scroll->position(), 40);
    m->setHighlitLine(42);
    app->processMessages();
    const plat::gfx::Bitmap s = shot();
    const int32_t lh = m->memo->flineheight;
    // The third row (line 43) is yellow, the others white.
    const TPoint origin = m->clientToScreen({0, 0});
    EXPECT_EQ(s.pixel(origin.x + 1, origin.y + 2 * lh + lh / 2), rgb(255, 255, 0));
    EXPECT_EQ(s.pixel(origin.x + 1, origin.y + lh / 2), rgb(255, 255, 255));

    // The own scroll bar scrolls the memo and the numbers.
    int32_t pos = 10;
    m->doScroll(m->scroll, TScrollCode::scPosition, pos);
    EXPECT_EQ(m->memo->topLine(), 10);
    EXPECT_EQ(m->topLine(), 10);
}

// The edits in their looks, the memo with line numbers and both edits with buttons. Text is
// antialiased: a pixel differs when a channel is off by more than 40, and at most 1 % may differ.
TEST_F(TeditPlusTest, GoldenPictures) {
    form->setBounds(0, 0, 420, 300);
    host->setBounds(0, 0, 420, 300);
    app->processMessages();
    const char* looks[] = {"plain", "invalid", "mixed", "disabled"};
    for (int i = 0; i < 4; ++i) {
        auto* e = new Tedit(host);
        e->setBounds(10, 10 + 26 * i, 150, e->fitHeight());
        e->settext(std::string(looks[i]) + " 12.5");
        if (i == 1)
            e->setvalid(false);
        if (i == 2)
            e->setVarious(true);
        if (i == 3)
            e->setenabled(false);
    }
    TStringList texts;
    texts.add("North");
    TeditPlus* e = makeEdit(130);
    e->setBounds(10, 130, 150, 20);
    e->pickList = &texts;
    e->layout();
    e->prohibited = &names;
    e->setText("Rivers");
    TMemoPlus* plainMemo = makeMemo(170, 110);
    plainMemo->setBounds(10, 170, 150, 110);
    plainMemo->setbartext("first|second|\"a|b\"");
    TMemoPlus* m = makeMemo(10, 270);
    m->setBounds(180, 10, 220, 270);
    m->memo->setWordWrap(false);
    TStringList list;
    for (int i = 1; i <= 80; ++i)
        list.add("text of line " + std::to_string(i));
    m->setList(list);
    m->setWithLineNumbers(true);
    m->memo->setTopLine(40);
    m->doChange(m->memo);
    m->setHighlitLine(41);
    app->processMessages();
    const plat::gfx::Bitmap sheet = shot();
    const int64_t d = goldenDifference(sheet, "controls_edits_golden.png", 40);
    EXPECT_GE(d, 0);
    EXPECT_LE(d, sheet.width() * sheet.height() / 100);
}

} // namespace
} // namespace qv::test::TeditPlus_test
