#include "platform/backend/x11/X11Backend.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/RichEdit.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace qv::plat::ui::x11_richedit_test {
namespace {

using namespace qv::test::x11;
using gfx::getB;
using gfx::getG;
using gfx::getR;

// The rich-text box on the X11 backend: a document of mixed styles shown, clicked into and
// typed into through the server; the screen keeps a picture of it.
TEST(X11RichEdit, ShowsMixedStylesAndTakesTyping) {
    Xvfb& server = sharedServer();
    ASSERT_TRUE(server.running());
    std::unique_ptr<backend::X11Backend> b = openBackend();
    ASSERT_TRUE(b);
    Application app(*b);
    auto pump = [&](const std::function<bool()>& done, int ms = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            app.processMessages();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            b->waitEvents(10);
        }
    };
    auto* form = new TForm(&app);
    form->setBorderStyle(TFormBorderStyle::bsNone);
    form->setBounds(100, 100, 420, 220);
    auto* box = new TRichEdit(form);
    box->setParent(form);
    box->setBounds(10, 10, 400, 200);
    box->loadFromBytes(
        R"({\rtf1\ansi{\fonttbl{\f0 Liberation Serif;}{\f1 Liberation Mono;}})"
        R"({\colortbl;\red220\green0\blue0;\red0\green0\blue200;})"
        R"(\pard\qc\f0\fs40\b Centred bold title\par)"
        R"(\pard\ql\plain\fs24 Plain, {\i italic}, {\ul underlined}, {\cf1 red} and )"
        R"({\f1\cf2 blue mono} text in one paragraph that wraps onto the next line.\par)"
        R"(\pard\qr\fs20 Right-aligned caf\'e9 \u937?\par})");
    form->show();
    pump([] { return false; }, 300);

    const TPoint p = box->clientToScreen({box->clientRect().right - 12, 60});
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"}));
    ASSERT_TRUE(pump([&] { return box->focused(); }));
    ASSERT_FALSE(box->text().empty());
    ASSERT_TRUE(xdotool({"key", "--delay", "20", "X"}));
    ASSERT_TRUE(pump([&] { return box->text().find('X') != std::string::npos; })) << box->text();
    // The typed letter lands where the click put the caret, in the attributes of the text there.
    const TRichText& doc = box->document();
    const std::size_t at = doc.text.find(U'X');
    EXPECT_EQ(doc.paraOf(static_cast<int32_t>(at)), 1);
    EXPECT_EQ(doc.formats[doc.charFormat[at]], doc.formats[doc.charFormat[at - 1]]);
    pump([] { return false; }, 200);

    const gfx::Bitmap shot = screenshot(server.display(), "x11_richedit.png");
    ASSERT_GT(shot.width(), 0);
    // The red and blue runs are drawn in their colours inside the box.
    const TPoint o = box->clientToScreen({0, 0});
    int red = 0, blue = 0;
    for (int32_t y = o.y; y < o.y + 200; ++y)
        for (int32_t x = o.x; x < o.x + 400; ++x) {
            const int32_t c = shot.pixel(x, y);
            red += getR(c) > 150 && getG(c) < 80 && getB(c) < 80;
            blue += getB(c) > 150 && getR(c) < 80 && getG(c) < 80;
        }
    EXPECT_GT(red, 5);
    EXPECT_GT(blue, 5);
    delete form;
}

} // namespace
} // namespace qv::plat::ui::x11_richedit_test
