#include "platform/backend/x11/X11Backend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Backend.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv::plat::backend::x11_clipboard_test {
namespace {

using namespace qv::test::x11;

// Two clients of one display, as two programs would be: what one puts on the clipboard the other
// reads. The owner answers requests only while its loop runs, so its loop runs on a thread of
// its own while the other asks.
struct X11Clipboard : ::testing::Test {
    Xvfb& server = sharedServer();
    std::unique_ptr<X11Backend> a;
    std::unique_ptr<X11Backend> b;

    void SetUp() override {
        ASSERT_TRUE(server.running());
        a = openBackend();
        b = openBackend();
        ASSERT_TRUE(a && b);
    }

    // Runs `ask` while `owner` handles its events on another thread.
    static void whileServing(X11Backend& owner, const std::function<void()>& ask) {
        std::atomic<bool> stop{false};
        std::thread loop([&] {
            while (!stop)
                owner.waitEvents(10);
        });
        ask();
        stop = true;
        loop.join();
    }
};

TEST_F(X11Clipboard, TextCrossesBetweenClientsBothWays) {
    const std::string texts[] = {
        "plain",
        "Grüße – Dún Laoghaire ✓ 𝄞",
        "line one\nline two\r\nline three\n",
        "",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        a->setClipboardText(text);
        EXPECT_EQ(a->clipboardText(), std::optional<std::string>(text)) << "the owner's own copy";
        whileServing(*a, [&] {
            EXPECT_TRUE(b->clipboardHas(ui::ClipboardFormat::Text));
            EXPECT_FALSE(b->clipboardHas(ui::ClipboardFormat::Image));
            EXPECT_EQ(b->clipboardText(), std::optional<std::string>(text));
        });
        // The other way round: the first client lost the clipboard and now asks.
        b->setClipboardText(text + " back");
        whileServing(
            *b, [&] { EXPECT_EQ(a->clipboardText(), std::optional<std::string>(text + " back")); });
    }
}

TEST_F(X11Clipboard, LargeTextAndImagesGoInChunks) {
    // Far more than one request holds: the transfer goes in INCR chunks.
    std::string big;
    for (int i = 0; big.size() < 3'000'000; ++i)
        big += "row " + std::to_string(i) + ": Ŵyddgrug, 1:25 000\n";
    a->setClipboardText(big);
    whileServing(*a, [&] {
        const std::optional<std::string> got = b->clipboardText();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->size(), big.size());
        EXPECT_TRUE(*got == big);
    });

    // An image that does not compress (so its PNG form is large too).
    gfx::Bitmap image(640, 400, gfx::PixelFormat::Bgr24);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < image.height(); ++y)
        for (int32_t x = 0; x < image.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, static_cast<int32_t>((seed >> 8) & 0xFFFFFF));
        }
    // As the clipboard object does: what was there goes first.
    a->clearClipboard();
    a->setClipboardImage(image);
    whileServing(*a, [&] {
        EXPECT_TRUE(b->clipboardHas(ui::ClipboardFormat::Image));
        EXPECT_FALSE(b->clipboardHas(ui::ClipboardFormat::Text));
        gfx::Bitmap got;
        ASSERT_TRUE(b->clipboardImage(got));
        ASSERT_EQ(got.width(), image.width());
        ASSERT_EQ(got.height(), image.height());
        int wrong = 0;
        for (int32_t y = 0; y < image.height(); ++y)
            for (int32_t x = 0; x < image.width(); ++x)
                if (got.pixel(x, y) != image.pixel(x, y))
                    ++wrong;
        EXPECT_EQ(wrong, 0);
        EXPECT_FALSE(b->clipboardText().has_value());
    });
}

// Rich text goes on the clipboard as "text/rtf" beside its plain text, and the primary
// selection holds the text selected last; other programs (xclip) and another client read both,
// and each selection keeps its own content.
TEST_F(X11Clipboard, RichTextAndThePrimarySelectionCrossBetweenClients) {
    const std::string rtf = "{\\rtf1\\ansi {\\b Bold} caf\\'e9\\par}";
    a->clearClipboard();
    a->setClipboardText("Bold caf\u00e9");
    a->setClipboardRtf(rtf);
    a->setPrimaryText("T\u0175r Bach");
    EXPECT_EQ(a->clipboardRtf(), std::optional<std::string>(rtf));
    EXPECT_EQ(a->primaryText(), std::optional<std::string>("T\u0175r Bach"));
    // Another program reads each while the owner's loop answers.
    auto peer = [&](std::vector<std::string> args) {
        RunResult r;
        whileServing(*a, [&] { r = run(args, 10000); });
        EXPECT_EQ(r.status, 0) << "xclip is a required peer";
        return r.out;
    };
    const std::string targets = peer({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"});
    EXPECT_NE(targets.find("text/rtf"), std::string::npos) << targets;
    EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
    EXPECT_EQ(peer({"xclip", "-o", "-selection", "clipboard", "-t", "text/rtf"}), rtf);
    EXPECT_EQ(peer({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"}),
              "Bold caf\u00e9");
    EXPECT_EQ(peer({"xclip", "-o", "-selection", "primary", "-t", "UTF8_STRING"}), "T\u0175r Bach");
    whileServing(*a, [&] {
        EXPECT_TRUE(b->clipboardHas(ui::ClipboardFormat::Rtf));
        EXPECT_EQ(b->clipboardRtf(), std::optional<std::string>(rtf));
        EXPECT_EQ(b->clipboardText(), std::optional<std::string>("Bold caf\u00e9"));
        EXPECT_EQ(b->primaryText(), std::optional<std::string>("T\u0175r Bach"));
    });

    // The other way round; text put on the clipboard alone carries no RTF.
    b->setPrimaryText("from b");
    b->setClipboardText("plain only");
    whileServing(*b, [&] {
        EXPECT_EQ(a->primaryText(), std::optional<std::string>("from b"));
        EXPECT_FALSE(a->clipboardHas(ui::ClipboardFormat::Rtf));
        EXPECT_EQ(a->clipboardRtf(), std::nullopt);
        EXPECT_EQ(a->clipboardText(), std::optional<std::string>("plain only"));
    });
    // Selecting anew while holding the primary selection changes what is answered.
    b->setPrimaryText("from b, again");
    whileServing(*b,
                 [&] { EXPECT_EQ(a->primaryText(), std::optional<std::string>("from b, again")); });
}

TEST_F(X11Clipboard, ClearingOrLeavingEmptiesTheClipboard) {
    a->setClipboardText("soon gone");
    a->clearClipboard();
    EXPECT_EQ(a->clipboardText(), std::nullopt);
    whileServing(*a, [&] {
        EXPECT_FALSE(b->clipboardHas(ui::ClipboardFormat::Text));
        EXPECT_EQ(b->clipboardText(), std::nullopt);
        gfx::Bitmap none;
        EXPECT_FALSE(b->clipboardImage(none));
    });

    a->setClipboardText("the owner leaves");
    a.reset();
    EXPECT_EQ(b->clipboardText(), std::nullopt);

    // A client that had the clipboard reads what another put there since, even before its
    // loop has heard of the change.
    b->setClipboardText("mine");
    auto c = openBackend();
    ASSERT_TRUE(c);
    c->setClipboardText("yours now");
    whileServing(*c,
                 [&] { EXPECT_EQ(b->clipboardText(), std::optional<std::string>("yours now")); });
}

} // namespace
} // namespace qv::plat::backend::x11_clipboard_test
