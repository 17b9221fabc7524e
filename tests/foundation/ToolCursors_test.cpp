/*
 * Checks the tool cursors from the table of indexes and picture names, through the drawings
 * themselves, to the handles that the screen gives out. Several indexes may name one picture, so
 * the tests collect handles and images by picture name. The last test rebuilds the application to
 * see what happens when the cursors are suppressed.
 */
#include "UiFixture.h"

#include "foundation/ToolCursors.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Screen.h"

#include <cstring>
#include <map>
#include <set>

namespace qv::test::ToolCursors_test {
namespace {

using namespace plat::ui;

using ToolCursors = UiFixture;

TEST_F(ToolCursors, EveryIndexHasItsPictureAndPicturesAreShared) {
    const auto& table = toolCursorTable();
    std::map<std::string, HCURSOR> byResource;
    std::set<TCursor> indexes;
    for (const TtoolCursor& e : table) {
        SCOPED_TRACE(e.resource);
        EXPECT_TRUE(indexes.insert(e.index).second) << "index " << e.index << " twice";
        const HCURSOR h = app->screen().cursors(e.index);
        // No standard shape behind the handle means that it was made from a picture.
        EXPECT_FALSE(hb->standardShape(h).has_value());
        // emplace keeps the first handle stored for a name, so later indexes with the same picture
        // are compared with that one.
        auto [it, fresh] = byResource.emplace(e.resource, h);
        EXPECT_EQ(it->second, h); // one cursor per picture
    }
    EXPECT_EQ(indexes.size(), 37u);
    std::set<HCURSOR> distinct;
    for (const auto& [name, h] : byResource)
        distinct.insert(h);
    // Equal sizes mean that no two picture names ended up with the same handle.
    EXPECT_EQ(distinct.size(), byResource.size());
    // The default pointer is the program's own arrow; the tapes share one picture.
    EXPECT_EQ(app->screen().cursors(crDefault), byResource.at("TOOL_NONE"));
    EXPECT_EQ(app->screen().cursors(15), app->screen().cursors(28));
}

TEST_F(ToolCursors, PicturesAreOurOwnDistinctDrawings) {
    std::map<std::string, plat::gfx::Bitmap> images;
    for (const TtoolCursor& e : toolCursorTable()) {
        if (images.count(e.resource))
            continue;
        SCOPED_TRACE(e.resource);
        plat::gfx::Bitmap bm;
        // Starts outside the image, so a hot spot that is never filled in fails the inside()
        // check.
        TPoint hot{-1, -1};
        ASSERT_TRUE(toolCursorImage(e.resource, bm, hot));
        EXPECT_EQ(bm.width(), 32);
        EXPECT_EQ(bm.height(), 32);
        EXPECT_EQ(bm.format(), plat::gfx::PixelFormat::Bgra32);
        EXPECT_TRUE(bm.inside(hot.x, hot.y));
        int black = 0;
        int white = 0;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                black += bm.rawPixel(x, y) == 0xFF000000u ? 1 : 0;
                white += bm.rawPixel(x, y) == 0xFFFFFFFFu ? 1 : 0;
            }
        EXPECT_GT(black, 10);
        EXPECT_GT(white, black / 2); // the halo
        images.emplace(e.resource, std::move(bm));
    }
    EXPECT_EQ(images.size(), 30u);
    // Compares each pair once. The sizes and format checked above give all images the same byte
    // count, so the length of the first serves for both.
    for (auto i = images.begin(); i != images.end(); ++i)
        for (auto j = std::next(i); j != images.end(); ++j)
            EXPECT_NE(std::memcmp(i->second.bits(), j->second.bits(), i->second.sizeBytes()), 0)
                << i->first << " looks like " << j->first;
    plat::gfx::Bitmap none;
    TPoint hot;
    EXPECT_FALSE(toolCursorImage("TOOL_UNKNOWN", none, hot));
}

TEST_F(ToolCursors, SuppressedCursorsLeaveTheTableAlone) {
    r_base::finalization();
    // The application was built on the backend, so it goes first and is made again last.
    app.reset();
    hb.reset();
    hb = std::make_unique<plat::backend::HeadlessBackend>();
    app = std::make_unique<Application>(*hb);
    // The flag has to be set while Tos is constructed; it is cleared straight afterwards so that
    // later tests get their cursors.
    suppressCursors = true;
    os = new Tos();
    suppressCursors = false;
    EXPECT_EQ(hb->standardShape(app->screen().cursors(crDefault)), StdCursor::Arrow);
    EXPECT_EQ(hb->standardShape(app->screen().cursors(12)), StdCursor::Arrow);
}

} // namespace
} // namespace qv::test::ToolCursors_test
