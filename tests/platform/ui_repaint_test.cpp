#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/CustomEdit.h"
#include "platform/ui/Form.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ScrollBar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qv::plat::ui::ui_repaint_test {
namespace {

constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kGreen = 0x00FF00;
constexpr int32_t kBlue = 0xFF0000;

// What the new edit box is put on.
enum class Host {
    form,      // the form itself (clips its children)
    panel,     // a panel (clips its children)
    plain,     // a control that paints over its children
    page,      // a borderless form placed on the form
    plainPage, // a page on a control that paints over its children
};

// What happens to the form or the host before the edit box is made.
enum class Change {
    formResized,
    hostResized,
    hostMoved,
    hostRealigned, // the form grows and the host, aligned to its client area, follows
    hostAnchored,  // the form grows and the host, anchored on every side, follows
    hostScrolled,  // the host shows a scroll bar of its own
    hostShown,     // the host was hidden and is shown again
};

struct RepaintCase {
    const char* name;
    Host host;
    Change change;
    bool decorated = false;
};

// Builds a form, changes its layout, puts a new edit box on it and, when `early`, repaints the
// box at once before any message is handled; the form as shown once the messages are handled.
gfx::Bitmap buildAndShow(backend::HeadlessBackend& hb, Application& app, const RepaintCase& c,
                         bool early) {
    TForm form(nullptr);
    if (!c.decorated)
        form.setBorderStyle(TFormBorderStyle::bsNone);
    form.setBounds(50, 40, 240, 160);
    form.setColor(kBlue);
    TWinControl* host = &form;
    TWinControl* moved = nullptr;
    if (c.host != Host::form) {
        TWinControl* w = nullptr;
        if (c.host == Host::panel) {
            w = new TPanel(&form);
        } else {
            w = new TCustomControl(&form);
            w->setColor(kRed);
        }
        w->setParent(&form);
        w->setBounds(10, 10, 200, 120);
        host = moved = w;
    }
    if (c.host == Host::page || c.host == Host::plainPage) {
        auto* page = new TForm(&form);
        page->setBorderStyle(TFormBorderStyle::bsNone);
        page->setColor(kGreen);
        page->setParent(c.host == Host::page ? &form : host);
        page->setBounds(10, 10, 200, 120);
        page->show();
        host = moved = page;
    }
    if (c.change == Change::hostRealigned)
        moved->setAlign(TAlign::alClient);
    if (c.change == Change::hostAnchored)
        moved->setAnchors(akLeft | akTop | akRight | akBottom);
    if (c.change == Change::hostShown)
        moved->setVisible(false);
    form.show();
    app.processMessages();

    switch (c.change) {
    case Change::formResized:
    case Change::hostRealigned:
    case Change::hostAnchored:
        form.setBounds(50, 40, 330, 230);
        break;
    case Change::hostResized:
        moved->setBounds(10, 10, 160, 140);
        break;
    case Change::hostMoved:
        moved->setBounds(25, 20, 200, 120);
        break;
    case Change::hostScrolled: {
        TScrollInfo si;
        si.nMax = 500;
        si.nPage = 100;
        setScrollInfo(moved->handle(), SB_VERT, si);
        break;
    }
    case Change::hostShown:
        moved->setVisible(true);
        break;
    }
    auto* edit = new TEdit(&form);
    edit->setParent(host);
    edit->setBounds(20, 30, 120, 24);
    edit->setText("Quorvane");
    if (early)
        edit->repaint();
    app.processMessages();
    gfx::Bitmap shown;
    EXPECT_TRUE(hb.capture(form, shown));
    return shown;
}

// Where two pictures of the same size differ, as a count of pixels.
int32_t differingPixels(const gfx::Bitmap& a, const gfx::Bitmap& b) {
    int32_t n = 0;
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

struct UiRepaint : ::testing::Test {
    backend::HeadlessBackend hb;
    Application app{hb};
};

// A repaint before the messages are handled draws the new box where it belongs, and whatever
// paints later (the parent's pending paint over it included) leaves it as a normal paint would.
TEST_F(UiRepaint, AnEarlyRepaintAfterALayoutChangeEndsAsANormalPaint) {
    const RepaintCase cases[] = {
        {.name = "form resized", .host = Host::form, .change = Change::formResized},
        {.name = "decorated form resized",
         .host = Host::form,
         .change = Change::formResized,
         .decorated = true},
        {.name = "panel resized", .host = Host::panel, .change = Change::hostResized},
        {.name = "panel realigned", .host = Host::panel, .change = Change::hostRealigned},
        {.name = "plain host resized", .host = Host::plain, .change = Change::hostResized},
        {.name = "plain host moved", .host = Host::plain, .change = Change::hostMoved},
        {.name = "plain host realigned", .host = Host::plain, .change = Change::hostRealigned},
        {.name = "plain host anchored", .host = Host::plain, .change = Change::hostAnchored},
        {.name = "plain host scrolled", .host = Host::plain, .change = Change::hostScrolled},
        {.name = "plain host shown", .host = Host::plain, .change = Change::hostShown},
        {.name = "page realigned", .host = Host::page, .change = Change::hostRealigned},
        {.name = "page on a plain host resized",
         .host = Host::plainPage,
         .change = Change::formResized,
         .decorated = true},
    };
    for (const RepaintCase& c : cases) {
        SCOPED_TRACE(c.name);
        const gfx::Bitmap normal = buildAndShow(hb, app, c, false);
        const gfx::Bitmap early = buildAndShow(hb, app, c, true);
        ASSERT_EQ(early.width(), normal.width());
        ASSERT_EQ(early.height(), normal.height());
        EXPECT_EQ(differingPixels(early, normal), 0);
    }
}

// A control's canvas taken outside paint keeps working when the form's store is replaced by a
// larger one and a repaint hands the canvas back its own drawing surface: it draws where the
// control now is.
TEST_F(UiRepaint, ACanvasHeldAcrossAGrowingFormDrawsWhereItsControlNowIs) {
    constexpr int32_t kYellow = 0x00FFFF;
    TForm form(nullptr);
    form.setBorderStyle(TFormBorderStyle::bsNone);
    form.setBounds(50, 40, 200, 120);
    form.setColor(kBlue);
    auto* box = new TCustomControl(&form);
    box->setParent(&form);
    box->setBounds(120, 10, 60, 40);
    box->setAnchors(akTop | akRight);
    box->setColor(kRed);
    form.show();
    app.processMessages();

    gfx::Canvas& c = box->canvas();
    c.brush().setColor(kGreen);
    c.fillRect({0, 0, 10, 10});
    app.processMessages();            // the drawing is shown and the canvas's surface put back
    form.setBounds(50, 40, 400, 300); // the box moves 200 pixels right
    ASSERT_EQ(box->left(), 320);
    box->repaint();
    c.brush().setColor(kYellow);
    c.fillRect({0, 0, 10, 10});
    const gfx::Bitmap* store = form.backingStore();
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->width(), 400);
    EXPECT_EQ(store->pixel(320 + 5, 10 + 5), kYellow);
    EXPECT_NE(store->pixel(120 + 5, 10 + 5), kYellow);
    app.processMessages();
    const gfx::Bitmap shown = [&] {
        gfx::Bitmap bm;
        EXPECT_TRUE(hb.capture(form, bm));
        return bm;
    }();
    EXPECT_EQ(shown.pixel(320 + 5, 10 + 5), kYellow);
    EXPECT_EQ(shown.pixel(120 + 5, 10 + 5), kBlue);
}

// What frees a form's backing store while a control's canvas still holds a surface over it.
enum class StoreLoss {
    borderStyleChanged, // the window is made again with the new frame
    windowLost,         // another client destroys the window
    becameChild,        // the top-level form is placed on another form
};

// A canvas held across the loss of its form's store never draws into the freed store: it lets go
// of it and, used again, draws on whatever store the control now lies on.
TEST_F(UiRepaint, ACanvasHeldAcrossTheLossOfItsFormsStoreDrawsOnTheNewStore) {
    constexpr int32_t kYellow = 0x00FFFF;
    struct Case {
        const char* name;
        StoreLoss loss;
    };
    const Case cases[] = {
        {.name = "border style changed", .loss = StoreLoss::borderStyleChanged},
        {.name = "window lost", .loss = StoreLoss::windowLost},
        {.name = "became a child", .loss = StoreLoss::becameChild},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TForm host(nullptr);
        host.setBorderStyle(TFormBorderStyle::bsNone);
        host.setBounds(10, 10, 300, 200);
        host.setColor(kBlue);
        host.show();
        auto* form = new TForm(&host);
        form->setBorderStyle(TFormBorderStyle::bsNone);
        form->setBounds(50, 40, 200, 120);
        form->setColor(kBlue);
        auto* box = new TCustomControl(form);
        box->setParent(form);
        box->setBounds(20, 10, 60, 40);
        box->setColor(kRed);
        form->show();
        app.processMessages();

        gfx::Canvas& c = box->canvas();
        c.brush().setColor(kGreen);
        c.fillRect({0, 0, 10, 10});
        app.processMessages(); // shown; the canvas keeps its surface over the store
        switch (k.loss) {
        case StoreLoss::borderStyleChanged:
            form->setBorderStyle(TFormBorderStyle::bsSingle);
            break;
        case StoreLoss::windowLost:
            hb.loseWindow(form->nativeWindow());
            break;
        case StoreLoss::becameChild:
            form->setParent(&host);
            form->setBounds(30, 20, 200, 120);
            break;
        }
        c.brush().setColor(kYellow);
        c.fillRect({0, 0, 10, 10});
        EXPECT_EQ(c.pixels(5, 5), k.loss == StoreLoss::windowLost ? gfx::CLR_INVALID : kYellow);

        const TWinControl* top = k.loss == StoreLoss::becameChild ? &host : form;
        const gfx::Bitmap* store = top->backingStore();
        if (k.loss == StoreLoss::windowLost) {
            EXPECT_EQ(store, nullptr);
            delete form;
            continue;
        }
        ASSERT_NE(store, nullptr);
        const TPoint o = box->clientOrigin();
        const TPoint n = top->clientOrigin();
        EXPECT_EQ(store->pixel(o.x - n.x + 5, o.y - n.y + 5), kYellow);
        delete form;
    }
}

// An edit box's border comes or goes without its bounds changing: a canvas taken outside paint
// afterwards draws from the new client area's corner and is clipped to it.
TEST_F(UiRepaint, ACanvasTakenAfterAnEditsBorderChangesFollowsTheClientArea) {
    constexpr int32_t kYellow = 0x00FFFF;
    struct Case {
        const char* name;
        TBorderStyle before;
        TBorderStyle after;
    };
    const Case cases[] = {
        {.name = "border removed", .before = TBorderStyle::bsSingle, .after = TBorderStyle::bsNone},
        {.name = "border added", .before = TBorderStyle::bsNone, .after = TBorderStyle::bsSingle},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TForm form(nullptr);
        form.setBorderStyle(TFormBorderStyle::bsNone);
        form.setBounds(50, 40, 200, 120);
        form.setColor(kBlue);
        auto* edit = new TEdit(&form);
        edit->setParent(&form);
        edit->setBorderStyle(k.before);
        edit->setBounds(20, 30, 120, 24);
        form.show();
        app.processMessages();
        edit->canvas().fillRect({0, 0, 1, 1});
        app.processMessages(); // the canvas keeps its surface, set for the old client area

        edit->setBorderStyle(k.after);
        const TPoint o = edit->clientOrigin();
        const TPoint n = form.clientOrigin();
        const int32_t edge = k.after == TBorderStyle::bsSingle ? 2 : 0;
        ASSERT_EQ(o.x - n.x, 20 + edge);
        gfx::Canvas& c = edit->canvas();
        c.brush().setColor(kYellow);
        c.fillRect({-10, -10, 1, 1});
        const gfx::Bitmap* store = form.backingStore();
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->pixel(20 + edge, 30 + edge), kYellow);
        if (edge > 0) {
            EXPECT_NE(store->pixel(20 + edge - 1, 30 + edge - 1), kYellow); // the border
        }
    }
}

// A scroll bar of the control's own that appears takes room from its client area: the canvas
// taken outside paint afterwards is clipped to what is left, and leaves the bar alone.
TEST_F(UiRepaint, ACanvasTakenAfterTheControlsScrollBarAppearsKeepsOffTheBar) {
    constexpr int32_t kYellow = 0x00FFFF;
    TForm form(nullptr);
    form.setBorderStyle(TFormBorderStyle::bsNone);
    form.setBounds(50, 40, 200, 120);
    form.setColor(kBlue);
    auto* box = new TCustomControl(&form);
    box->setParent(&form);
    box->setBounds(10, 10, 120, 80);
    box->setColor(kRed);
    form.show();
    app.processMessages();
    box->canvas().fillRect({0, 0, 1, 1});
    app.processMessages();

    TScrollInfo si;
    si.nMax = 500;
    si.nPage = 100;
    setScrollInfo(box->handle(), SB_VERT, si);
    ASSERT_LT(box->clientWidth(), 120);
    gfx::Canvas& c = box->canvas();
    c.brush().setColor(kYellow);
    c.fillRect({-100, -100, 500, 500});
    const gfx::Bitmap* store = form.backingStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->pixel(10 + box->clientWidth() - 1, 50), kYellow);
    EXPECT_NE(store->pixel(10 + box->clientWidth(), 50), kYellow); // the bar
    EXPECT_NE(store->pixel(10 + 119, 50), kYellow);
}

} // namespace
} // namespace qv::plat::ui::ui_repaint_test
