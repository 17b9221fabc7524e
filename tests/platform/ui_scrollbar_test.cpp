#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::plat::ui::ui_scrollbar_test {
namespace {

// One scroll code as the window got it, with the tracking position it could read then.
struct Code {
    int32_t code;
    int32_t pos;
    int32_t trackPos;
    bool operator==(const Code&) const = default;
};

std::string show(const std::vector<Code>& codes) {
    static const char* names[] = {"LINEUP",     "LINEDOWN", "PAGEUP", "PAGEDOWN", "THUMBPOSITION",
                                  "THUMBTRACK", "TOP",      "BOTTOM", "ENDSCROLL"};
    std::string s;
    for (const Code& c : codes)
        s += std::string(c.code >= 0 && c.code <= 8 ? names[c.code] : "?") + "(" +
             std::to_string(c.pos) + ") ";
    return s;
}

// A window with its own vertical bar that scrolls as an ordinary window does: line codes by 1,
// page codes by the page, the thumb codes to the thumb.
struct Scroller : TCustomControl {
    std::vector<Code> codes;
    bool follow = true;
    bool freeOnScroll = false;
    uint32_t styles;
    explicit Scroller(TWinControl* parent, uint32_t style = WS_VSCROLL)
        : TCustomControl(parent), styles(style) {
        setParent(parent);
        setBounds(10, 10, 100, 100);
        TScrollInfo si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nMax = 100;
        si.nPage = 10;
        setScrollInfo(handle(), SB_VERT, si);
    }
    void createParams(TCreateParams& p) const override {
        TCustomControl::createParams(p);
        p.style |= styles;
    }
    void wndProc(TMessage& m) override {
        if (m.msg == WM_VSCROLL) {
            TScrollInfo si;
            si.fMask = SIF_ALL;
            getScrollInfo(handle(), SB_VERT, si);
            const int32_t code = loWord(m.wParam);
            codes.push_back({code, hiWord(m.wParam), si.nTrackPos});
            if (freeOnScroll) {
                delete this;
                return;
            }
            if (!follow)
                return;
            int32_t pos = si.nPos;
            const auto page = static_cast<int32_t>(si.nPage);
            switch (code) {
            case SB_LINEUP:
                pos -= 1;
                break;
            case SB_LINEDOWN:
                pos += 1;
                break;
            case SB_PAGEUP:
                pos -= page;
                break;
            case SB_PAGEDOWN:
                pos += page;
                break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION:
                pos = si.nTrackPos;
                break;
            default:
                break;
            }
            setScrollPos(handle(), SB_VERT, pos);
            return;
        }
        TCustomControl::wndProc(m);
    }
};

struct UiScrollBar : ::testing::Test {
    backend::HeadlessBackend hb;
    Application app{hb};
    TForm form{nullptr};

    void SetUp() override {
        form.setBorderStyle(TFormBorderStyle::bsNone);
        form.setBounds(0, 0, 300, 200);
        form.show();
        app.processMessages();
    }
};

// The scroller sits at (10, 10), 100 x 100: its bar is x 93..110 on the screen, the up arrow
// y 10..27, the track y 27..93 and the down arrow y 93..110; with range 0..100 and page 10 the
// thumb is 8 pixels long and starts at the track's top at position 0.
constexpr int32_t kBarX = 101;

TEST_F(UiScrollBar, TheBarTakesItsRoomFromTheClientArea) {
    auto* s = new Scroller(&form, WS_VSCROLL | WS_HSCROLL);
    const int32_t t = getSystemMetrics(SM_CXVSCROLL);
    EXPECT_EQ(s->clientRect(), (TRect{0, 0, 100 - t, 100 - t}));
    showScrollBar(s->handle(), SB_HORZ, false);
    EXPECT_EQ(s->clientRect(), (TRect{0, 0, 100 - t, 100}));
    EXPECT_TRUE(scrollBarVisible(s->handle(), SB_VERT));
    EXPECT_FALSE(scrollBarVisible(s->handle(), SB_HORZ));

    // A range with nothing to scroll hides the bar, or disables it when asked to keep it.
    TScrollInfo si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = 9;
    si.nPage = 10;
    setScrollInfo(s->handle(), SB_VERT, si);
    EXPECT_TRUE(scrollBarVisible(s->handle(), SB_VERT));
    si.fMask = SIF_RANGE | SIF_PAGE;
    setScrollInfo(s->handle(), SB_VERT, si);
    EXPECT_FALSE(scrollBarVisible(s->handle(), SB_VERT));
    EXPECT_EQ(s->clientRect(), (TRect{0, 0, 100, 100}));
    si.nMax = 50;
    setScrollInfo(s->handle(), SB_VERT, si);
    EXPECT_TRUE(scrollBarVisible(s->handle(), SB_VERT));
    // The position stays inside min..max - page + 1.
    EXPECT_EQ(setScrollPos(s->handle(), SB_VERT, 1000), 0);
    EXPECT_EQ(getScrollPos(s->handle(), SB_VERT), 41);
    EXPECT_EQ(setScrollPos(s->handle(), SB_VERT, -5), 41);
    EXPECT_EQ(getScrollPos(s->handle(), SB_VERT), 0);
    // Handles that are no window and bars a window cannot have do nothing.
    EXPECT_EQ(setScrollInfo(0, SB_VERT, si), 0);
    EXPECT_FALSE(getScrollInfo(s->handle(), SB_CTL, si));
    EXPECT_FALSE(getScrollInfo(s->handle(), 7, si));
    EXPECT_FALSE(showScrollBar(123456, SB_BOTH, true));
}

TEST_F(UiScrollBar, ShowingABarResizesTheClientArea) {
    auto* s = new Scroller(&form, 0);
    std::vector<int32_t> widths;
    struct Recorder {
        std::vector<int32_t>* widths;
        TControl* c;
        void resized(TObject*) { widths->push_back(c->clientWidth()); }
    } rec{&widths, s};
    s->onResize = {&rec, &Recorder::resized};
    // Without the style, a range with something to scroll showed the bar.
    const int32_t t = getSystemMetrics(SM_CXVSCROLL);
    EXPECT_EQ(s->clientWidth(), 100 - t);
    showScrollBar(s->handle(), SB_VERT, false);
    showScrollBar(s->handle(), SB_VERT, false); // no change, no resize
    showScrollBar(s->handle(), SB_VERT, true);
    EXPECT_EQ(widths, (std::vector<int32_t>{100, 100 - t}));
}

// Presses on each part of the bar: the codes and their order, with the repeat while held.
TEST_F(UiScrollBar, CodesForArrowTrackAndThumbInOrder) {
    struct Case {
        const char* name;
        TPoint press;
        std::vector<TPoint> moves;
        uint32_t holdMs;
        std::vector<int32_t> codes;
    };
    const std::vector<Case> cases = {
        {.name = "arrow click",
         .press = {kBarX, 100},
         .moves = {},
         .holdMs = 0,
         .codes = {SB_LINEDOWN, SB_ENDSCROLL}},
        // First repeat after the first delay, then one each repeat delay.
        {.name = "arrow held",
         .press = {kBarX, 100},
         .moves = {},
         .holdMs = kScrollFirstDelay + 2 * kScrollRepeatDelay + 10,
         .codes = {SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_ENDSCROLL}},
        // A held arrow pauses while the pointer is off it.
        {.name = "arrow held, pointer off",
         .press = {kBarX, 100},
         .moves = {{kBarX, 60}},
         .holdMs = kScrollFirstDelay + 2 * kScrollRepeatDelay + 10,
         .codes = {SB_LINEDOWN, SB_ENDSCROLL}},
        // At the top already: the code goes out all the same; the window decides.
        {.name = "up arrow click",
         .press = {kBarX, 20},
         .moves = {},
         .holdMs = 0,
         .codes = {SB_LINEUP, SB_ENDSCROLL}},
        {.name = "track click below the thumb",
         .press = {kBarX, 60},
         .moves = {},
         .holdMs = 0,
         .codes = {SB_PAGEDOWN, SB_ENDSCROLL}},
        // The thumb moves 10 of 91 a page, about 6 pixels: from y 27 it needs 5 pages to
        // pass y 60, and then the held track stops.
        {.name = "track held until the thumb reaches the pointer",
         .press = {kBarX, 60},
         .moves = {},
         .holdMs = 2000,
         .codes = {SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_ENDSCROLL}},
        {.name = "thumb drag",
         .press = {kBarX, 30},
         .moves = {{kBarX, 40}, {kBarX, 40}, {kBarX, 50}},
         .holdMs = 0,
         .codes = {SB_THUMBTRACK, SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* s = new Scroller(&form);
        app.processMessages();
        hb.mouseMove(c.press.x, c.press.y);
        hb.mouseDown();
        app.processMessages();
        for (const TPoint p : c.moves)
            hb.mouseMove(p.x, p.y);
        app.processMessages();
        hb.advance(c.holdMs);
        hb.mouseUp();
        app.processMessages();
        hb.advance(1000); // nothing more once released
        std::vector<int32_t> got;
        for (const Code& k : s->codes)
            got.push_back(k.code);
        EXPECT_EQ(got, c.codes) << show(s->codes);
        EXPECT_EQ(app.getCapture(), 0u);
        delete s;
    }
}

TEST_F(UiScrollBar, TheThumbFollowsThePointerAcrossTheWholeRange) {
    auto* s = new Scroller(&form);
    s->follow = false; // the bar's own tracking position, not the window's answer
    app.processMessages();
    hb.mouseMove(kBarX, 30);
    hb.mouseDown();
    hb.mouseMove(kBarX, 45);
    hb.mouseMove(kBarX, 60);
    hb.mouseMove(kBarX, 500); // far past the end
    hb.mouseMove(kBarX, 45);
    hb.mouseMove(kBarX, -300); // far past the start
    hb.mouseUp();
    app.processMessages();
    ASSERT_EQ(s->codes.size(), 7u) << show(s->codes);
    // Each track code carries the position the window can also read as the tracking position.
    for (const Code& c : s->codes) {
        if (c.code == SB_THUMBTRACK) {
            EXPECT_EQ(c.pos, c.trackPos);
        }
    }
    EXPECT_LT(s->codes[0].pos, s->codes[1].pos);
    EXPECT_EQ(s->codes[2].pos, 91); // max - page + 1
    EXPECT_EQ(s->codes[3].pos, s->codes[0].pos);
    EXPECT_EQ(s->codes[4].pos, 0);
    EXPECT_EQ(s->codes[5], (Code{SB_THUMBPOSITION, 0, 0}));
    EXPECT_EQ(s->codes[6].code, SB_ENDSCROLL);
    // The window did not move its position; the bar never does that by itself.
    EXPECT_EQ(getScrollPos(s->handle(), SB_VERT), 0);
}

TEST_F(UiScrollBar, AWindowFreedByItsScrollHandlerHearsNothingMore) {
    auto* s = new Scroller(&form);
    s->freeOnScroll = true;
    app.processMessages();
    hb.mouseMove(kBarX, 100);
    hb.mouseDown();
    app.processMessages(); // the first code frees it
    EXPECT_EQ(form.controlCount(), 0);
    hb.advance(1000);
    hb.mouseUp();
    app.processMessages();
    EXPECT_EQ(app.getCapture(), 0u);
}

TEST_F(UiScrollBar, TheBarIsDrawnInTheFrame) {
    auto* s = new Scroller(&form);
    s->setColor(0x0000FF);
    setScrollPos(s->handle(), SB_VERT, 91);
    app.processMessages();
    gfx::Bitmap bm;
    ASSERT_TRUE(hb.capture(form, bm));
    // Client area red up to the bar; the thumb at the track's bottom, the track above it.
    EXPECT_EQ(bm.pixel(92, 50), 0x0000FF);
    const int32_t track = bm.pixel(kBarX, 40);
    const int32_t thumb = bm.pixel(kBarX, 89);
    EXPECT_NE(track, thumb);
    EXPECT_NE(track, 0x0000FF);
    EXPECT_EQ(bm.pixel(kBarX, 29), track);
    // The arrow glyph's tip sits in the middle of each arrow box.
    EXPECT_NE(bm.pixel(kBarX, 18), bm.pixel(kBarX - 6, 18));
    // Setting the position redraws the bar at once, without a repaint of the window.
    setScrollPos(s->handle(), SB_VERT, 0);
    app.flushPresents();
    ASSERT_TRUE(hb.capture(form, bm));
    EXPECT_EQ(bm.pixel(kBarX, 29), thumb);
    EXPECT_EQ(bm.pixel(kBarX, 89), track);
}

// A scroll bar control on a form: the codes come back to it through the parent.
struct BarEvents {
    std::vector<std::string> seen;
    TScrollBar* bar = nullptr;
    int32_t clampTo = -1;
    void scrolled(TObject*, TScrollCode code, int32_t& pos) {
        seen.push_back("scroll " + std::to_string(static_cast<int>(code)) + " " +
                       std::to_string(pos));
        if (clampTo >= 0 && pos > clampTo)
            pos = clampTo;
    }
    void changed(TObject*) { seen.push_back("change " + std::to_string(bar->position())); }
};

TEST_F(UiScrollBar, ScrollBarControlMovesByItsChangesAndRaisesItsEvents) {
    auto* bar = new TScrollBar(&form);
    bar->setParent(&form);
    bar->setKind(TScrollBarKind::sbVertical);
    bar->setBounds(200, 10, 17, 120);
    bar->setParams(0, 0, 50);
    bar->setPageSize(10);
    bar->smallChange = 2;
    bar->largeChange = 10;
    BarEvents ev;
    ev.bar = bar;
    bar->onScroll = {&ev, &BarEvents::scrolled};
    bar->onChange = {&ev, &BarEvents::changed};
    app.processMessages();

    hb.click(208, 125); // down arrow
    app.processMessages();
    EXPECT_EQ(ev.seen, (std::vector<std::string>{"scroll 1 2", "change 2", "scroll 8 2"}));
    ev.seen.clear();
    // The keys, with the focus.
    bar->setFocus();
    hb.pressKey(VK_END);
    hb.pressKey(VK_PRIOR);
    app.processMessages();
    // Bottom goes to max - page + 1 = 41.
    EXPECT_EQ(ev.seen, (std::vector<std::string>{"scroll 7 41", "change 41", "scroll 8 41",
                                                 "scroll 2 31", "change 31", "scroll 8 31"}));
    ev.seen.clear();
    // The handler may change the position it is given.
    ev.clampTo = 33;
    hb.pressKey(VK_NEXT);
    app.processMessages();
    EXPECT_EQ(ev.seen, (std::vector<std::string>{"scroll 3 41", "change 33", "scroll 8 33"}));
    EXPECT_EQ(bar->position(), 33);
    // The messages of the platform's scroll bar.
    EXPECT_EQ(sendMessage(bar->handle(), SBM_GETPOS), 33);
    EXPECT_EQ(sendMessage(bar->handle(), SBM_SETPOS, 5, 1), 33);
    EXPECT_EQ(bar->position(), 5);
    int32_t lo = -1;
    int32_t hi = -1;
    sendMessage(bar->handle(), SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo),
                reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 50);
    EXPECT_THROW(bar->setParams(0, 10, 5), std::invalid_argument);
}

TEST_F(UiScrollBar, ScrollBarControlThumbDrag) {
    auto* bar = new TScrollBar(&form);
    bar->setParent(&form);
    bar->setBounds(10, 150, 120, 17); // horizontal: arrows x 10..27 and 113..130
    bar->setParams(0, 0, 100);
    BarEvents ev;
    ev.bar = bar;
    bar->onScroll = {&ev, &BarEvents::scrolled};
    bar->onChange = {&ev, &BarEvents::changed};
    struct Moves {
        int n = 0;
        void moved(TObject*, TShiftState, int32_t, int32_t) { ++n; }
    } moves;
    bar->onMouseMove = {&moves, &Moves::moved};
    app.processMessages();
    // The pointer over the bar reaches the control's own mouse events.
    hb.mouseMove(60, 158);
    app.processMessages();
    EXPECT_EQ(moves.n, 1);
    // Without a page the thumb is as long as the bar is thick, from x 27.
    hb.mouseMove(30, 158);
    hb.mouseDown();
    hb.mouseMove(200, 158);
    hb.mouseUp();
    app.processMessages();
    EXPECT_EQ(ev.seen, (std::vector<std::string>{"scroll 5 100", "change 100", "scroll 4 100",
                                                 "scroll 8 100"}));
}

} // namespace
} // namespace qv::plat::ui::ui_scrollbar_test
