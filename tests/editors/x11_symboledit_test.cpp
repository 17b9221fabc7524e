#include "controls/X11ControlsSession.h"

#include "bitmap/TcanvasBitmap.h"

#include "controls/TPopFontChar.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/Ttabs.h"
#include "editors/TeditCtrl2.h"
#include "editors/TsymEdit.h"
#include "editors/TsymManage.h"
#include "editors/TsymbolEditPage.h"
#include "editors/TsymbolEditor.h"
#include "foundation/r_colour.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "platform/ui/Screen.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qv::test::x11_symboledit_test {
namespace {

using namespace qv::test::x11;

TPopFontChar* shownChooser() {
    for (int i = 0; i < plat::ui::screen().formCount(); ++i)
        if (auto* f = dynamic_cast<TPopFontChar*>(plat::ui::screen().forms(i)); f && f->visible())
            return f;
    return nullptr;
}

bool drag(TPoint from, TPoint to) {
    return xdotool({"mousemove", std::to_string(from.x), std::to_string(from.y), "mousedown", "1",
                    "mousemove", std::to_string((from.x + to.x) / 2),
                    std::to_string((from.y + to.y) / 2), "mousemove", std::to_string(to.x),
                    std::to_string(to.y), "mouseup", "1"});
}

// The symbol page on a real X server: a symbol from the font character "A" (the chooser's OK
// clicked), then on the canvas a line and a circle drawn and a vertex of the line dragged, and
// the library exported and read back.
TEST(SymbolEditOnX11, DrawsOnTheCanvasAndExports) {
    registerGeometryServices();
    ControlsSession session(plat::Bounds(20, 20, 780, 500));
    ASSERT_TRUE(session.ready());
    {
        auto ms = std::make_unique<TmicroStyle>();
        ms->microLibrary->symbolsOption = 0;
        auto& form = session.form;
        auto* page = new TsymbolEditPage(form.get(), ms.get(), 2);
        page->setParent(form.get());
        page->setBounds(0, 0, 760, 480);
        form->show();
        session.pump(400);

        // New symbol from a font character: the chooser opens with "A" of Arial; OK takes it.
        Steps ok;
        ok.steps.push_back([&] {
            TPopFontChar* chooser = shownChooser();
            ASSERT_NE(chooser, nullptr);
            (void)screenshot(session.server.display(), "editors_x11_symbol_fontchar.png");
            EXPECT_TRUE(clickAt(chooser->okBut->clientToScreen({5, 5})));
        });
        (void)os->delay(700, {&ok, &Steps::run});
        page->sm->importSymbol(2);
        TcustomSymbols& lib = *page->symbols;
        ASSERT_EQ(lib.getcount(), 1);
        EXPECT_EQ(lib.getItem(0)->name, "Arial:65");

        // Choose it and open the edit tab.
        ASSERT_EQ(page->listBox->itemIndex(), 0);
        const TRect tab = page->editT->tabbox;
        ASSERT_TRUE(clickAt(
            page->tabs->clientToScreen({(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2})));
        ASSERT_TRUE(session.pump(kWaitLimitMs, [&] {
            return page->se != nullptr && page->se->editor != nullptr &&
                   page->se->editor->felements != nullptr;
        }));
        session.pump(300);
        TsymbolEditor& canvas = *page->se->editor;
        TeditCtrl2& ctrl = *page->se->editCtrl;
        TsymbolElements& sym = *canvas.felements;
        const int32_t glyphParts = sym.getcount();
        const int32_t side = canvas.bm->width();
        // A pixel of the canvas at a fraction of its bitmap, on the screen.
        auto at = [&](double fx, double fy) {
            return canvas.clientToScreen(
                {1 + static_cast<int32_t>(fx * side), 1 + static_cast<int32_t>(fy * side)});
        };
        // A line of two clicks, finished by the right button.
        ASSERT_EQ(ctrl.ftool, symbolTool::line);
        ASSERT_TRUE(clickAt(at(0.15, 0.85)));
        session.pump(200);
        ASSERT_TRUE(clickAt(at(0.85, 0.85)));
        session.pump(200);
        const TPoint last = at(0.85, 0.85);
        ASSERT_TRUE(
            xdotool({"mousemove", std::to_string(last.x), std::to_string(last.y), "click", "3"}));
        ASSERT_TRUE(session.pump(kWaitLimitMs, [&] { return sym.getcount() == glyphParts + 1; }));
        // A circle dragged from its centre.
        ASSERT_TRUE(clickAt(ctrl.but[1]->clientToScreen({8, 8})));
        ASSERT_TRUE(session.pump(kWaitLimitMs, [&] { return ctrl.ftool == symbolTool::circle; }));
        ASSERT_TRUE(drag(at(0.8, 0.2), at(0.9, 0.2)));
        ASSERT_TRUE(session.pump(kWaitLimitMs, [&] { return sym.getcount() == glyphParts + 2; }));
        EXPECT_EQ(sym.getitem(glyphParts + 1)->obType, symbolKind::circle);
        // The edit tool: the line's right end dragged up.
        ASSERT_TRUE(clickAt(ctrl.but[6]->clientToScreen({8, 8})));
        ASSERT_TRUE(session.pump(kWaitLimitMs, [&] { return ctrl.ftool == symbolTool::edit; }));
        const double before = sym.getitem(glyphParts)->xy.back().y;
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(last.x - 3), std::to_string(last.y)}));
        session.pump(300);
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(last.x), std::to_string(last.y)}));
        session.pump(300);
        ASSERT_TRUE(drag(last, at(0.85, 0.7)));
        ASSERT_TRUE(session.pump(
            kWaitLimitMs, [&] { return sym.getitem(glyphParts)->xy.back().y > before + 10; }));
        session.pump(300);
        (void)screenshot(session.server.display(), "editors_x11_symbol_drawn.png");

        // Export symbols: the file chosen, then read back.
        const std::string file = session.home.path() + "/drawn.symbols";
        page->sm->exportBut->fname = file;
        page->sm->doclick(page->sm->exportBut);
        TcustomSymbols back(file);
        ASSERT_EQ(back.getcount(), 1);
        TsymbolElements* read = back.getItem(0);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->getcount(), glyphParts + 2);
        EXPECT_EQ(back.list[0], lib.list[0]);
        delete page;
    }
    delete lineman;
    lineman = nullptr;
    r_colour::finalization();
}

} // namespace
} // namespace qv::test::x11_symboledit_test
