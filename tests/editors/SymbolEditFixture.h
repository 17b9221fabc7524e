#pragma once

#include "EditorsFixture.h"

#include "editors/TeditCtrl2.h"
#include "editors/TsymEdit.h"
#include "editors/TsymbolEditor.h"
#include "foundation/Tview.h"
#include "platform/sys/Sound.h"
#include "styles/TmicroSymbols.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// Counts the sounds the program makes (the delete sound and the beep both end here).
class SoundRecorder : public plat::SoundDevice {
public:
    void playFile(const std::string& path, bool) override { played.push_back(path); }
    void beep() override { played.emplace_back("beep"); }
    std::vector<std::string> played;
};

// The "Edit symbol" page 652 x 452 on a larger form: a 200-pixel element editor beside a canvas
// of 452 pixels, whose bitmaps are 450 pixels square with design (0, 0) on pixel (225, 225) and
// 45 pixels to 22 design units. Points given to the helpers are bitmap pixels.
class SymbolEditFixture : public EditorsFixture {
protected:
    void SetUp() override {
        EditorsFixture::SetUp();
        plat::setSoundDevice(&sounds);
        // The built-in symbols beside the test data, wherever the tests run from.
        ms->fsymbols = std::make_unique<TmicroSymbols>(
            (std::filesystem::path(goldenFolder()).parent_path().parent_path() / "resources" /
             "symbols.ini")
                .string());
        form = shownForm(700, 500);
        library = TcustomSymbols::createEmpty();
        library->add(std::string("star"));
        page = new TsymEdit(form.get());
        page->ms = ms.get();
        page->symbols = library.get();
        page->setParent(form.get());
        page->setBounds(0, 0, 652, 452);
        app->processMessages();
        page->setIndex(0);
        app->processMessages();
        canvas = page->editor;
        ctrl = page->editCtrl;
    }
    void TearDown() override {
        delete page;
        page = nullptr;
        library.reset();
        plat::setSoundDevice(nullptr);
        EditorsFixture::TearDown();
    }
    [[nodiscard]] TsymbolElements& symbol() const { return *page->felements; }
    [[nodiscard]] TelementRec& element(int32_t i) const { return *symbol().getitem(i); }
    [[nodiscard]] int32_t count() const { return symbol().getcount(); }
    [[nodiscard]] TPoint screen(TPoint bitmap) const {
        return canvas->clientToScreen(TPoint{bitmap.x + 1, bitmap.y + 1});
    }
    void move(TPoint p) {
        const TPoint s = screen(p);
        moveTo(s.x, s.y);
    }
    void click(TPoint p) {
        move(p);
        down();
        up();
    }
    void rightClick(TPoint p) {
        move(p);
        hb->mouseDown(plat::ui::PointerButton::Right);
        app->processMessages();
        hb->mouseUp(plat::ui::PointerButton::Right);
        app->processMessages();
    }
    // Press at `from`, move in a few steps to `to`, release.
    void drag(TPoint from, TPoint to) {
        move(from);
        down();
        for (int32_t k = 1; k <= 4; ++k)
            move(TPoint{from.x + (to.x - from.x) * k / 4, from.y + (to.y - from.y) * k / 4});
        up();
    }
    void key(uint16_t vk) {
        hb->pressKey(vk);
        app->processMessages();
    }
    void tool(int32_t code) {
        ctrl->setTool(code);
        app->processMessages();
    }
    // Design units of a bitmap pixel offset: 220 / 450 units a pixel.
    static double units(int32_t pixels) { return pixels * 220.0 / 450.0; }
    // Replaces the symbol's elements by those of a definition text and redraws.
    void define(const std::string& def) {
        symbol().setdef(std::to_string(symbol().code) + "=" + def);
        canvas->setelements(&symbol());
        tool(symbolTool::edit);
    }

    SoundRecorder sounds;
    std::unique_ptr<TcustomSymbols> library;
    TsymEdit* page = nullptr;
    TsymbolEditor* canvas = nullptr;
    TeditCtrl2* ctrl = nullptr;
};

} // namespace qv::test
