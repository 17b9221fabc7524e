/*
 * Checks painting through pixels and through the order of paint calls. The test controls append
 * their id to a shared vector when they paint and fill far past their bounds, so wrong clipping
 * shows up as a wrong colour. Drawing lands in the form's backing store first and reaches the
 * window when it is presented: shown() reads the presented picture, backingStore() the one behind
 * it. Painting is driven by messages, so a test builds its controls, shows the form and runs
 * processMessages() before it probes. Child bounds are relative to the parent, while probes use
 * form coordinates.
 */
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Label.h"
#include "platform/ui/Panel.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::plat::ui::ui_paint_test {
namespace {

// Colours keep red in the lowest byte and blue in the highest of the three, the reverse of the
// usual RRGGBB notation.
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGreen = 0x00FF00;
constexpr int32_t kBlue = 0xFF0000;
constexpr int32_t kYellow = 0x00FFFF;

// A control that fills far beyond its bounds in one colour and notes that it painted.
struct Filler : TCustomControl {
    // A reference to the fixture's vector, shared by all fillers of a test, so that the ids of
    // different controls end up in one sequence.
    std::vector<std::string>& order;
    std::string id;
    int32_t fill;
    Filler(TWinControl* parent, std::vector<std::string>& o, std::string fillerId, int32_t colour,
           TRect bounds, bool acceptsControls = true)
        : TCustomControl(parent), order(o), id(std::move(fillerId)), fill(colour) {
        // Without this style the control does not clip its children out of its own painting, which
        // the invalidation test relies on.
        if (acceptsControls)
            setControlStyle(controlStyle() | csAcceptsControls);
        setParent(parent);
        setBoundsRect(bounds);
    }
    void paint() override {
        order.push_back(id);
        canvas().brush().setColor(fill);
        // The rectangle is larger than any control here, so the clip region alone decides which
        // pixels change.
        canvas().fillRect({-1000, -1000, 1000, 1000});
    }
};

struct PaintedForm : TForm {
    std::vector<std::string>& order;
    PaintedForm(std::vector<std::string>& o) : TForm(nullptr), order(o) {}
    // Notes the call and draws nothing, so the blue that the tests find on the form comes from its
    // colour, not from this method.
    void paint() override { order.push_back("form"); }
};

struct UiPaint : ::testing::Test {
    backend::HeadlessBackend hb;
    Application app{hb};
    // Declared before the form, which holds a reference to it.
    std::vector<std::string> order;
    PaintedForm form{order};

    void SetUp() override {
        // With no border, the captured picture starts at the client area, so a control at 10, 10
        // is found at pixel 10, 10.
        form.setBorderStyle(TFormBorderStyle::bsNone);
        form.setBounds(50, 40, 200, 120);
        form.setColor(kBlue);
    }
    [[nodiscard]] gfx::Bitmap shown() const {
        gfx::Bitmap bm;
        // A failed capture marks the test as failed but still returns the bitmap, so the caller
        // goes on to its pixel checks.
        EXPECT_TRUE(hb.capture(form, bm));
        return bm;
    }
};

TEST_F(UiPaint, ParentsPaintBeforeTheirChildren) {
    auto* a = new Filler(&form, order, "a", kRed, {10, 10, 110, 90});
    new Filler(a, order, "b", kGreen, {5, 5, 30, 30});
    new Filler(&form, order, "c", kYellow, {120, 10, 190, 90});
    struct Paints {
        std::vector<HWND> hwnds;
        // Looks at messages before they are dispatched and leaves the bool alone, so they are
        // handled as usual.
        void hook(TMsg& m, bool&) {
            if (m.message == WM_PAINT)
                hwnds.push_back(m.hwnd);
        }
    } paints;
    app.onMessage = {&paints, &Paints::hook};
    form.show();
    app.processMessages();
    // The order is depth first: b, the child of a, paints before a's sibling c, which was created
    // last.
    EXPECT_EQ(order, (std::vector<std::string>{"form", "a", "b", "c"}));
    ASSERT_EQ(paints.hwnds.size(), 4u);
    EXPECT_EQ(paints.hwnds[0], form.handle());
    EXPECT_EQ(paints.hwnds[1], a->handle());
}

TEST_F(UiPaint, ChildCanvasIsClippedToWhatIsVisibleOfIt) {
    auto* a = new Filler(&form, order, "a", kRed, {10, 10, 110, 90});
    new Filler(&form, order, "c", kGreen, {80, 50, 150, 110}); // above a, overlapping
    new Filler(a, order, "b", kYellow, {70, 5, 140, 40});      // runs out of a
    form.show();
    app.processMessages();
    const gfx::Bitmap bm = shown();
    struct Probe {
        const char* name;
        TPoint p;
        int32_t colour;
    };
    // In form coordinates b starts at 80, 15 and would run to 150, 50, but a ends at 110 across.
    // So 90, 20 shows b, while 115, 20 lies within b's bounds and outside a, and shows the form.
    const Probe probes[] = {
        {"form outside the children", {5, 5}, kBlue},
        {"a where nothing covers it", {20, 20}, kRed},
        {"c over a", {85, 55}, kGreen},
        {"c outside a", {140, 100}, kGreen},
        {"b inside a", {90, 20}, kYellow},
        {"b cut off by a's edge", {115, 20}, kBlue},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(bm.pixel(p.p.x, p.p.y), p.colour) << p.name;
}

TEST_F(UiPaint, InvalidatingAFormLeavesItsChildrenButAPlainControlPaintsOverThem) {
    auto* a = new Filler(&form, order, "a", kRed, {10, 10, 110, 90}, false);
    new Filler(a, order, "b", kYellow, {5, 5, 30, 30});
    form.show();
    app.processMessages();
    order.clear();
    // A form clips its children out of its painting: they need no painting.
    form.invalidate();
    app.processMessages();
    EXPECT_EQ(order, std::vector<std::string>{"form"});
    // A control that does not clip its children paints over them; they paint again after it.
    order.clear();
    a->invalidate();
    app.processMessages();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    // Adds a's offset of 10 and b's offset of 5, then steps 2 pixels into b.
    EXPECT_EQ(shown().pixel(10 + 5 + 2, 10 + 5 + 2), kYellow);
}

TEST_F(UiPaint, AResizedFormShowsItsChildrenPaintedAtOnce) {
    auto* a = new Filler(&form, order, "a", kRed, {10, 10, 110, 90});
    new Filler(a, order, "b", kYellow, {5, 5, 30, 30});
    form.show();
    app.processMessages();
    struct Case {
        const char* name;
        bool byAnotherClient;
        TRect bounds;
    };
    // The cases run on the same form, each from the size the last one left. The rectangles give
    // edges, not sizes: the form goes from 200 by 120 to 350 by 260, back to 200 by 120, then to
    // 400 by 300.
    const Case cases[] = {
        {.name = "grown by the window manager",
         .byAnotherClient = true,
         .bounds = {50, 40, 400, 300}},
        {.name = "shrunk by the window manager",
         .byAnotherClient = true,
         .bounds = {50, 40, 250, 160}},
        {.name = "grown by the program", .byAnotherClient = false, .bounds = {60, 50, 460, 350}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        order.clear();
        if (c.byAnotherClient)
            hb.moveWindow(form.nativeWindow(), c.bounds);
        else
            form.setBoundsRect(c.bounds);
        // Another client's resize is painted before anything else is handled; the program's own
        // once its messages are.
        if (!c.byAnotherClient)
            app.processMessages();
        const gfx::Bitmap bm = shown();
        ASSERT_EQ(bm.width(), c.bounds.width());
        // Inside a, which ends at 110, 90, and clear of b, which ends at 40, 40.
        EXPECT_EQ(bm.pixel(80, 60), kRed);
        EXPECT_EQ(bm.pixel(10 + 5 + 2, 10 + 5 + 2), kYellow);
        // Near the far corner, so when the form has grown this pixel lies in the newly gained
        // area.
        EXPECT_EQ(bm.pixel(c.bounds.width() - 2, c.bounds.height() - 2), kBlue);
        // Into the new store the whole tree paints again, children included.
        EXPECT_EQ(order, (std::vector<std::string>{"form", "a", "b"}));
    }
}

TEST_F(UiPaint, DrawingOutsidePaintLandsInTheBackingStore) {
    auto* a = new Filler(&form, order, "a", kRed, {10, 10, 110, 90});
    new Filler(&form, order, "c", kGreen, {80, 50, 150, 110});
    form.show();
    app.processMessages();
    const uint64_t presents = hb.presentCount();

    // The reference is kept on purpose: the end of the test draws through it again, several
    // messages later.
    gfx::Canvas& c = a->canvas();
    c.brush().setColor(kYellow);
    // Far larger than a, so the fill also checks that the clipping of this canvas holds outside
    // paint().
    c.fillRect({-50, -50, 500, 500});
    const gfx::Bitmap* store = form.backingStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->pixel(20, 20), kYellow);
    EXPECT_EQ(store->pixel(85, 55), kGreen); // c lies above a
    EXPECT_EQ(store->pixel(5, 5), kBlue);    // outside a
    EXPECT_EQ(shown().pixel(20, 20), kRed);  // not presented yet
    app.processMessages();
    EXPECT_GT(hb.presentCount(), presents);
    EXPECT_EQ(shown().pixel(20, 20), kYellow);

    // The canvas's DC is put back after each message, as if taken anew.
    a->canvas().handle()->intersectClipRect(0, 0, 1, 1);
    app.postMessage(form.handle(), WM_USER);
    app.processMessages();
    a->canvas().brush().setColor(kRed);
    a->canvas().fillRect({0, 0, 20, 20});
    // The point 15, 15 within a is 25, 25 on the form. It was yellow from the earlier fill.
    EXPECT_EQ(store->pixel(10 + 15, 10 + 15), kRed);

    // Drawing in a later message through the reference taken before reaches the screen too.
    app.processMessages();
    app.postMessage(form.handle(), WM_USER);
    app.processMessages();
    c.brush().setColor(kGreen);
    c.fillRect({30, 30, 40, 40});
    app.processMessages();
    // The green square spans 30 to 40 within a, so its middle is at 45, 45 on the form.
    EXPECT_EQ(shown().pixel(10 + 35, 10 + 35), kGreen);
}

TEST_F(UiPaint, CapturesDecodeBackFromPng) {
    new Filler(&form, order, "a", kRed, {10, 10, 110, 90});
    form.show();
    TForm top(nullptr);
    top.setBorderStyle(TFormBorderStyle::bsNone);
    // Covers 200 to 300 across and 100 to 200 down on the screen, overlapping the form's lower
    // right corner, since the form ends at 250, 160.
    top.setBounds(200, 100, 100, 100);
    top.setColor(kGreen);
    top.show();
    app.processMessages();

    test::TestHome home;
    // The name is appended with no separator, so path() has to end in one.
    const std::string formPng = home.path() + "form.png";
    const std::string screenPng = home.path() + "screen.png";
    const gfx::Bitmap bm = shown();
    ASSERT_TRUE(backend::HeadlessBackend::savePng(bm, formPng));
    ASSERT_TRUE(backend::HeadlessBackend::savePng(hb.captureScreen(), screenPng));

    gfx::Bitmap back;
    std::string error;
    ASSERT_TRUE(gfx::loadImage(formPng, back, gfx::PixelFormat::Bgr24, &error)) << error;
    ASSERT_EQ(back.width(), 200);
    ASSERT_EQ(back.height(), 120);
    // PNG is lossless, so the pixels must match exactly. A step of 7 samples the picture without
    // comparing all of it.
    for (int32_t y = 0; y < back.height(); y += 7)
        for (int32_t x = 0; x < back.width(); x += 7)
            ASSERT_EQ(back.pixel(x, y), bm.pixel(x, y)) << x << "," << y;

    ASSERT_TRUE(gfx::loadImage(screenPng, back, gfx::PixelFormat::Bgr24, &error)) << error;
    EXPECT_EQ(back.width(), 1920);
    EXPECT_EQ(back.pixel(0, 0), backend::HeadlessBackend::kDesktopColour);
    // Screen positions are the form's corner at 50, 40 plus the offset within the form.
    EXPECT_EQ(back.pixel(50 + 5, 40 + 5), kBlue);
    EXPECT_EQ(back.pixel(50 + 20, 40 + 20), kRed);
    EXPECT_EQ(back.pixel(210, 110), kGreen); // the later form lies on top
    // The last pixel of the top form; 300, 200 below is the first one past it, as right and bottom
    // edges are exclusive.
    EXPECT_EQ(back.pixel(299, 199), kGreen);
    EXPECT_EQ(back.pixel(300, 200), backend::HeadlessBackend::kDesktopColour);
}

TEST_F(UiPaint, LabelSizesToItsWrappedText) {
    auto* label = new TLabel(&form);
    label->setParent(&form);
    label->setBounds(10, 10, 90, 20);
    // Setting the caption resizes the label to its text, replacing the 90 by 20 given above. The
    // measured sizes serve as units below, so the test does not depend on the font.
    label->setCaption("word");
    const int32_t oneLine = label->height();
    const int32_t wordWidth = label->width();
    EXPECT_GT(oneLine, 0);
    label->setCaption("word word");
    EXPECT_GT(label->width(), wordWidth);
    label->setWordWrap(true);
    // Wide enough for one word and too narrow for two, so three words take three lines. The label
    // then shrinks to the widest line, dropping the 2 spare pixels.
    label->setWidth(wordWidth + 2);
    label->setCaption("word word word");
    EXPECT_EQ(label->height(), 3 * oneLine);
    EXPECT_EQ(label->width(), wordWidth);
    // An empty label keeps the height of a line; a lone carriage return breaks a line.
    label->setWordWrap(false);
    label->setCaption("");
    EXPECT_EQ(label->height(), oneLine);
    label->setCaption("a\rb");
    EXPECT_EQ(label->height(), 2 * oneLine);

    label->setColor(kYellow);
    label->setCaption("word");
    form.show();
    app.processMessages();
    const gfx::Bitmap bm = shown();
    int ink = 0;
    for (int32_t y = label->top(); y < label->top() + label->height(); ++y)
        for (int32_t x = label->left(); x < label->left() + label->width(); ++x) {
            const int32_t px = bm.pixel(x, y);
            // Blue inside the label would mean that its own yellow background left a gap.
            EXPECT_NE(px, kBlue);
            // Counts pixels that are not background, which shows that text was drawn without
            // fixing the shape of the letters.
            ink += px != kYellow ? 1 : 0;
        }
    EXPECT_GT(ink, 10);
}

TEST_F(UiPaint, PanelDrawsItsBevelsAndCaption) {
    auto* panel = new TPanel(&form);
    panel->setParent(&form);
    panel->setBounds(20, 20, 120, 60);
    panel->setColor(kYellow);
    panel->setBevelOuter(TBevelCut::bvRaised);
    panel->setBevelInner(TBevelCut::bvLowered);
    panel->setCaption("Panel");
    form.show();
    app.processMessages();
    const gfx::Bitmap bm = shown();
    EXPECT_EQ(bm.pixel(20, 20), 0xFFFFFF);  // outer bevel, light at top left
    // The panel starts at 20, 20 and is 120 by 60, so its last pixel is 139, 79.
    EXPECT_EQ(bm.pixel(139, 79), 0xA0A0A0); // outer bevel, shadow at bottom right
    EXPECT_EQ(bm.pixel(21, 21), 0xA0A0A0);  // inner bevel, lowered
    EXPECT_EQ(bm.pixel(22, 22), kYellow);   // the face
    int ink = 0;
    // Each bevel is one pixel wide, so the face runs from 22 to 137 across and 22 to 77 down.
    // Keeping to it leaves the bevels out of the count, and what remains is the caption.
    for (int32_t y = 22; y < 78; ++y)
        for (int32_t x = 22; x < 138; ++x)
            ink += bm.pixel(x, y) != kYellow ? 1 : 0;
    EXPECT_GT(ink, 10);
}

} // namespace
} // namespace qv::plat::ui::ui_paint_test
