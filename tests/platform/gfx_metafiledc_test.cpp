#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BlitCore.h"
#include "platform/gfx/EmfRecords.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/MetafileDC.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::plat::gfx::gfx_metafiledc_test {
namespace {

struct Record {
    uint32_t type = 0;
    std::string_view body; // after type and size
};

// Splits the bytes into records, checking that the chain of sizes covers the file exactly.
std::vector<Record> records(std::string_view bytes) {
    std::vector<Record> out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        LeReader r(bytes.substr(pos));
        const uint32_t type = r.u32();
        const uint32_t size = r.u32();
        EXPECT_TRUE(r.ok() && size >= 8 && size % 4 == 0 && size <= bytes.size() - pos)
            << "record at " << pos;
        if (!r.ok() || size < 8 || size % 4 != 0 || size > bytes.size() - pos)
            return out;
        out.push_back({type, bytes.substr(pos + 8, size - 8)});
        pos += size;
    }
    return out;
}

TEST(MetafileDC, HeaderCountsTheRecordsAndBoundsCoverTheDrawing) {
    MetafileDC dc;
    dc.selectPen(Pen::create(PS_SOLID, 5, RGB(200, 0, 0)));
    dc.selectBrush(Brush::solid(RGB(0, 0, 200)));
    dc.rectangle(100, 50, 300, 250);
    dc.setViewportOrg(-40, 10);
    dc.ellipse(60, 60, 80, 90); // device 20..40 x 70..100
    const std::string bytes = dc.closeBytes();
    EmfHeader h;
    std::string error;
    ASSERT_TRUE(readEmfHeader(bytes, h, &error)) << error;
    const std::vector<Record> recs = records(bytes);
    EXPECT_EQ(h.bytes, bytes.size());
    EXPECT_EQ(h.records, recs.size());
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs.front().type, EMR_HEADER);
    EXPECT_EQ(recs.back().type, EMR_EOF);
    // Bounds (inclusive) hold both shapes with the pen and reach no more than the pen's half
    // width and a pixel beyond them.
    EXPECT_LE(h.bounds.left, 20);
    EXPECT_GE(h.bounds.left, 20 - 4);
    EXPECT_LE(h.bounds.top, 50);
    EXPECT_GE(h.bounds.top, 50 - 4);
    EXPECT_GE(h.bounds.right, 300);
    EXPECT_LE(h.bounds.right, 300 + 4);
    EXPECT_GE(h.bounds.bottom, 250);
    EXPECT_LE(h.bounds.bottom, 250 + 4);
    // The frame is those bounds in 0.01 mm of the 96 ppi reference device.
    EXPECT_EQ(h.frame.left, h.bounds.left * 2540 / 96);
    EXPECT_EQ(h.frame.right, (h.bounds.right + 1) * 2540 / 96);
    EXPECT_EQ(h.devicePxX, 1920);
    EXPECT_EQ(h.deviceMmX, 508);
    EXPECT_EQ(h.deviceUmY, 381000);

    EXPECT_FALSE(dc.rectangle(0, 0, 5, 5)) << "drawing after close records nothing";
}

TEST(MetafileDC, PointsTakeTheSixteenBitFormOnlyWhenTheyFit) {
    const std::vector<TPoint> small{{0, 0}, {32767, 5}, {-32768, 9}};
    const std::vector<TPoint> large{{0, 0}, {32768, 5}, {7, 9}};
    const std::vector<int32_t> counts{3};
    struct Case {
        const char* name;
        bool (*draw)(DC&, const std::vector<TPoint>&, const std::vector<int32_t>&);
        uint32_t small;
        uint32_t large;
    };
    const Case cases[] = {
        {"polygon", [](DC& d, const auto& p, const auto&) { return d.polygon(p); }, EMR_POLYGON16,
         EMR_POLYGON},
        {"polyline", [](DC& d, const auto& p, const auto&) { return d.polyline(p); },
         EMR_POLYLINE16, EMR_POLYLINE},
        {"polyPolygon", [](DC& d, const auto& p, const auto& c) { return d.polyPolygon(p, c); },
         EMR_POLYPOLYGON16, EMR_POLYPOLYGON},
        {"polyPolyline", [](DC& d, const auto& p, const auto& c) { return d.polyPolyline(p, c); },
         EMR_POLYPOLYLINE16, EMR_POLYPOLYLINE},
    };
    for (const Case& c : cases) {
        for (const bool fits : {true, false}) {
            MetafileDC dc;
            const auto& pts = fits ? small : large;
            ASSERT_TRUE(c.draw(dc, pts, counts)) << c.name;
            const std::string bytes = dc.closeBytes();
            const std::vector<Record> recs = records(bytes);
            ASSERT_GE(recs.size(), 3u) << c.name;
            const Record& drawn = recs[recs.size() - 2]; // before the end record
            EXPECT_EQ(drawn.type, fits ? c.small : c.large) << c.name;
            // The points read back as written, in either form.
            LeReader r(drawn.body);
            r.skip(16);
            const bool poly2 = drawn.type == EMR_POLYPOLYGON16 || drawn.type == EMR_POLYPOLYGON ||
                               drawn.type == EMR_POLYPOLYLINE16 || drawn.type == EMR_POLYPOLYLINE;
            if (poly2) {
                EXPECT_EQ(r.u32(), 1u);
                EXPECT_EQ(r.u32(), 3u);
                EXPECT_EQ(r.u32(), 3u);
            } else {
                EXPECT_EQ(r.u32(), 3u);
            }
            for (const TPoint& p : pts) {
                const int32_t x = fits ? r.i16() : r.i32();
                const int32_t y = fits ? r.i16() : r.i32();
                EXPECT_EQ(x, p.x) << c.name;
                EXPECT_EQ(y, p.y) << c.name;
            }
            EXPECT_TRUE(r.ok() && r.remaining() == 0) << c.name;
        }
    }
}

// Object handles: each is deleted once neither the current state nor a saved state holds it,
// so a long drawing keeps a small handle table.
TEST(MetafileDC, ObjectsAreDeletedWhenNoStateHoldsThem) {
    MetafileDC dc;
    dc.selectPen(Pen::create(PS_SOLID, 1, RGB(1, 0, 0))); // handle 1
    dc.saveDC();
    dc.selectPen(Pen::create(PS_SOLID, 1, RGB(2, 0, 0))); // handle 2; 1 stays (saved)
    dc.selectPen(Pen::create(PS_SOLID, 1, RGB(3, 0, 0))); // handle 3; 2 deleted
    dc.restoreDC(-1);                                     // 3 deleted, 1 current again
    dc.selectPen(Pen::create(PS_NULL, 0, 0));             // stock; 1 deleted
    for (int i = 0; i < 1000; ++i)
        dc.selectBrush(Brush::solid(i));
    const std::string bytes = dc.closeBytes();
    std::vector<std::pair<uint32_t, uint32_t>> seq; // (type, handle) of object records
    bool started = false;
    for (const Record& r : records(bytes)) {
        started = started || r.type == EMR_CREATEPEN;
        if (started && (r.type == EMR_DELETEOBJECT || r.type == EMR_SELECTOBJECT ||
                        r.type == EMR_CREATEPEN || r.type == EMR_RESTOREDC)) {
            LeReader rd(r.body);
            seq.emplace_back(r.type, rd.u32());
        }
        if (seq.size() == 11)
            break;
    }
    const std::vector<std::pair<uint32_t, uint32_t>> expected{
        {EMR_CREATEPEN, 2},    {EMR_SELECTOBJECT, 2},
        {EMR_CREATEPEN, 3},    {EMR_SELECTOBJECT, 3},
        {EMR_CREATEPEN, 4},    {EMR_SELECTOBJECT, 4},
        {EMR_DELETEOBJECT, 3}, {EMR_RESTOREDC, static_cast<uint32_t>(-1)},
        {EMR_DELETEOBJECT, 4}, {EMR_SELECTOBJECT, kStockObjectFlag | NULL_PEN},
        {EMR_DELETEOBJECT, 2},
    };
    EXPECT_EQ(seq, expected);
    EmfHeader h;
    ASSERT_TRUE(readEmfHeader(bytes, h, nullptr));
    EXPECT_LE(h.handles, 5);
}

// A stretch from a source rectangle far larger than its bitmap would need a cut of gigabytes:
// it is refused at once and leaves the recording as it was.
TEST(MetafileDC, HugeSourceRectanglesAreRefusedWithoutClaimingMemory) {
    Bitmap tile(4, 4, PixelFormat::Bgr24);
    DC src(&tile);
    MetafileDC dc;
    const std::string before = [] {
        MetafileDC empty;
        return empty.closeBytes();
    }();
    EXPECT_FALSE(dc.stretchBlt(0, 0, 30, 30, &src, 0, 0, 30000, 30000, SRCCOPY));
    EXPECT_FALSE(dc.alphaBlend(0, 0, 30, 30, &src, 0, 0, 30000, 30000, BLENDFUNCTION{}));
    EXPECT_EQ(dc.closeBytes(), before);
}

// A monochrome pattern paints in the text and background colours of its use; readers take a
// pattern's colours from its palette, so the brush carries the current colours and is written
// again when they change while it is selected.
TEST(MetafileDC, MonochromePatternsCarryTheColoursTheyPaintIn) {
    Bitmap stripes(8, 8, PixelFormat::Mono1);
    MetafileDC dc;
    dc.setTextColor(RGB(0, 160, 0));
    dc.setBkColor(RGB(255, 255, 0));
    dc.selectBrush(Brush::patterned(stripes));
    dc.setTextColor(RGB(10, 20, 30));
    const std::string bytes = dc.closeBytes();
    std::vector<std::pair<int32_t, int32_t>> palettes;
    for (const Record& r : records(bytes)) {
        if (r.type != EMR_CREATEDIBPATTERNBRUSHPT)
            continue;
        LeReader rd(r.body);
        rd.skip(8);
        const uint32_t offBmi = rd.u32();
        rd.seek(offBmi - 8 + 40); // the colour table after the 40-byte info header
        const uint32_t c0 = rd.u32(), c1 = rd.u32();
        ASSERT_TRUE(rd.ok());
        auto colour = [](uint32_t q) { // RGBQUAD: blue, green, red
            return RGB(static_cast<int>((q >> 16) & 0xFF), static_cast<int>((q >> 8) & 0xFF),
                       static_cast<int>(q & 0xFF));
        };
        palettes.emplace_back(colour(c0), colour(c1));
    }
    const std::vector<std::pair<int32_t, int32_t>> expected{{RGB(0, 160, 0), RGB(255, 255, 0)},
                                                            {RGB(10, 20, 30), RGB(255, 255, 0)}};
    EXPECT_EQ(palettes, expected);
}

// Texts carry one advance per UTF-16 unit, with the character extra in them, so that a player
// lays them out as we did.
TEST(MetafileDC, TextCarriesOurAdvancesPerUtf16Unit) {
    MetafileDC dc;
    LogFont lf;
    lf.height = -20;
    lf.faceName = "Liberation Sans";
    selectFont(dc, Font::create(lf));
    dc.setTextCharacterExtra(3);
    const std::string text = "Wa\xF0\x9D\x84\x9E"; // W, a, U+1D11E (a surrogate pair)
    ASSERT_TRUE(extTextOut(dc, 10, 20, 0, nullptr, text));
    TSize wa;
    ASSERT_TRUE(getTextExtentPoint32(dc, "Wa", wa));
    const std::string bytes = dc.closeBytes();
    const std::vector<Record> recs = records(bytes);
    const Record* font = nullptr;
    const Record* out = nullptr;
    for (const Record& r : recs) {
        if (r.type == EMR_EXTCREATEFONTINDIRECTW)
            font = &r;
        if (r.type == EMR_EXTTEXTOUTW)
            out = &r;
    }
    ASSERT_TRUE(font && out);
    LeReader f(font->body);
    f.u32();
    EXPECT_EQ(f.i32(), -20);
    f.skip(16 + 8);
    std::u16string face;
    for (int i = 0; i < 15; ++i)
        face.push_back(static_cast<char16_t>(f.u16()));
    EXPECT_EQ(face, u"Liberation Sans");

    LeReader r(out->body);
    r.skip(16 + 12);
    EXPECT_EQ(r.i32(), 10);
    EXPECT_EQ(r.i32(), 20);
    const uint32_t n = r.u32();
    const uint32_t offString = r.u32();
    r.skip(4 + 16);
    const uint32_t offDx = r.u32();
    ASSERT_EQ(n, 4u);
    LeReader s(out->body);
    s.seek(offString - 8);
    EXPECT_EQ(s.u16(), u'W');
    EXPECT_EQ(s.u16(), u'a');
    EXPECT_EQ(s.u16(), 0xD834);
    EXPECT_EQ(s.u16(), 0xDD1E);
    LeReader d(out->body);
    d.seek(offDx - 8);
    const int32_t w = d.i32(), a = d.i32(), hi = d.i32(), lo = d.i32();
    EXPECT_TRUE(d.ok());
    EXPECT_EQ(w + a, wa.cx) << "the advances add up to the measured width";
    EXPECT_GT(w, 3);
    EXPECT_GT(hi, 3);
    EXPECT_EQ(lo, 0);
}

} // namespace
} // namespace qv::plat::gfx::gfx_metafiledc_test
