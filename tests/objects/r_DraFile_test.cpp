/*
 * Checks the r_Dra functions that read a drawing into a TgobArray, take bounds and record codes
 * from a file, and draw a collection's outlines on a canvas. Most tests write their input with
 * TwriteDra, spoil or lock the file where the case asks for it, and then call r_Dra on it. The
 * reading tests share one rule: a read either delivers the whole drawing or leaves the caller's
 * collection as it was, and the file keeps its bytes in both cases.
 */
#include "objects/r_DraFile.h"

#include "DraFixture.h"
#include "ObjectsFixture.h"
#include "bitmap/TcanvasBitmap.h"
#include "foundation/Tview.h"
#include "objects/TgobPool.h"
#include "objects/TwriteDra.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "storage/Tcolumns.h"
#include "support/AsUser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <bitset>
#include <memory>
#include <string>

namespace qv::test::r_DraFile_test {
namespace {

class DraFile : public ObjectsFixture {
protected:
    [[nodiscard]] std::string path(const std::string& name) const { return home->path() + name; }

    // Writes a drawing of the given objects and gives its name.
    std::string drawing(const std::string& name, const std::vector<int32_t>& types) {
        // The tests on bounds rely on these coordinates. The line spans 0, 0 to 30, 40, which also
        // takes in the point at 10, 20; the square runs from -5, -6 to 5, 4. A type not listed
        // adds nothing.
        TgobArray g;
        for (int32_t t : types) {
            switch (t) {
            case obPoint:
                g.addPoint(10, 20)->fcaption = "p";
                break;
            case obLine:
                g.add(obLine, Txyvalues{{0, 0}, {30, 40}});
                break;
            case obPolygon:
                g.add(obPolygon, TpolyXyValues{square(-5, -6, 10)});
                break;
            case obText:
                g.add(obText, Txyvalues{{3, 3}})->fcaption = "t";
                break;
            default:
                break;
            }
        }
        TwriteDra w;
        // EXPECT, because a failing ASSERT returns without a value and cannot stand in a function
        // that returns a string.
        EXPECT_TRUE(w.write(g, path(name)));
        return path(name);
    }

    // A collection that a failed read must leave as it is.
    static void fillKeeper(TgobArray& g) {
        // Two objects, a count that none of the drawings read into this collection has (0, 1 or
        // 3), so a replaced collection shows by its count alone.
        g.addPoint(1, 2)->fcaption = "kept";
        g.add(obLine, Txyvalues{{0, 0}, {1, 1}});
    }
    static void expectKept(TgobArray& g) {
        // ASSERT keeps getItem(1) from asking for an object that is not there. It leaves only this
        // helper, and the calling test goes on.
        ASSERT_EQ(g.getcount(), 2);
        EXPECT_EQ(g.getItem(0)->fcaption, "kept");
        EXPECT_EQ(g.getItem(1)->obType(), obLine);
    }
};

TEST_F(DraFile, ReadDraReplacesOnlyOnAWholeDrawing) {
    const std::string full = drawing("full.dra", {obPoint, obLine, obPolygon});
    const std::string empty = drawing("empty.dra", {});
    Bytes cut = fileBytes(full);
    // The last 24 bytes of a drawing hold the position of its settings record. Cutting off 30
    // removes them and 6 bytes of what lies before.
    cut.resize(cut.size() - 30);
    putBytes(path("cut.dra"), cut);
    putBytes(path("table.csv"), Bytes{'a', ',', 'b', '\n'});
    putBytes(path("junk.dra"), Bytes{'n', 'o', 't', ' ', 'a', ' ', 'd', 'r', 'a'});

    struct Case {
        const char* name;
        std::string file;
        bool result;
        int32_t count; // -1: the collection is left as it was
    };
    const Case cases[] = {
        {.name = "drawing", .file = full, .result = true, .count = 3},
        {.name = "empty drawing", .file = empty, .result = true, .count = 0},
        {.name = "other type", .file = path("table.csv"), .result = false, .count = -1},
        {.name = "missing", .file = path("none.dra"), .result = false, .count = -1},
        {.name = "truncated", .file = path("cut.dra"), .result = false, .count = -1},
        {.name = "no header", .file = path("junk.dra"), .result = false, .count = -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = fileBytes(c.file);
        TgobArray g;
        fillKeeper(g);
        EXPECT_EQ(r_Dra::ReadDra(g, c.file), c.result);
        // Reading never writes the file back.
        EXPECT_EQ(fileBytes(c.file), before);
        if (c.count < 0) {
            expectKept(g);
        } else {
            ASSERT_EQ(g.getcount(), c.count);
            if (c.count == 3) {
                EXPECT_EQ(g.getItem(0)->fcaption, "p");
                EXPECT_EQ(g.getItem(2)->obType(), obPolygon);
            }
        }

        TgobArray keeper;
        // ReadDraFile works on the pointer. Success puts a new collection into ref, which the
        // caller must delete; failure leaves ref alone. The old collection stays the caller's in
        // both cases, and here it lives on the stack.
        TgobArray* ref = &keeper;
        EXPECT_EQ(r_Dra::ReadDraFile(ref, c.file), c.result);
        if (c.result) {
            // ASSERT, because deleting ref while it still points to keeper would free an object on
            // the stack.
            ASSERT_NE(ref, &keeper);
            EXPECT_EQ(ref->getcount(), c.count);
            delete ref;
        } else {
            EXPECT_EQ(ref, &keeper);
        }
    }
}

// The objects a read hands over are the collection's own: they know it and their places in it,
// editing and deleting them works on the collection alone, and the file is left as it was.
TEST_F(DraFile, ReadObjectsBelongToTheCollection) {
    TgobArray source;
    source.addColumn("name", "", 1);
    for (int k = 0; k < 4; ++k) {
        // Squares of side 5 start at x = 0, 10, 20 and 30, so the collection read back must span 0
        // to 30 + 5 = 35.
        Tgob* gob = source.add(obPolygon, TpolyXyValues{square(10.0 * k, 0, 5)});
        gob->fcaption = "c" + std::to_string(k);
        gob->setRawValue(0, "v" + std::to_string(k));
        gob->updateBounds();
    }
    const std::string file = path("own.dra");
    TwriteDra w;
    ASSERT_TRUE(w.write(source, file));
    const Bytes before = fileBytes(file);

    TgobArray g;
    ASSERT_TRUE(r_Dra::ReadDra(g, file));
    ASSERT_EQ(g.getcount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        Tgob* gob = g.getItem(i);
        ASSERT_NE(gob, nullptr);
        EXPECT_EQ(gob->g, &g);
        EXPECT_EQ(gob->index, static_cast<uint32_t>(i));
        EXPECT_EQ(gob->caption(), "c" + std::to_string(i));
        EXPECT_EQ(gob->getcol(0), "v" + std::to_string(i));
    }
    EXPECT_EQ(g.getColumns().getName(0), "name");
    EXPECT_DOUBLE_EQ(g.x1, 0);
    EXPECT_DOUBLE_EQ(g.x2, 35);
    // Item 1 is edited before item 0 is deleted. The others then move down one place, so the edit
    // is found at 0 and c3 at 2.
    g.getItem(1)->setcol(0, "edited");
    ASSERT_TRUE(g.Delete(0));
    EXPECT_EQ(g.getItem(0)->getcol(0), "edited");
    EXPECT_EQ(g.getItem(2)->caption(), "c3");
    // Nothing was written back when the reader went.
    EXPECT_EQ(fileBytes(file), before);
}

// A drawing large enough that its pages are faulted in beside the reading reads as a small one:
// every object with its vertices, caption and value, twice over (the second time into memory the
// first gave back), and the object pool keeps no block made ready for it.
TEST_F(DraFile, ALargeDrawingReadsWhole) {
    constexpr int32_t n = 40000;
    TgobArray source;
    source.addColumn("name", "", 1);
    for (int32_t k = 0; k < n; ++k) {
        // The sides run from 1.0 to 2.5 in steps of a quarter. Such values are exact in binary and
        // in hundredths alike, so the vertices can be compared for equality after the round trip.
        Tgob* gob = source.add(obPolygon, TpolyXyValues{square(10.0 * (k % 300), 10.0 * (k / 300),
                                                               1.0 + (k % 7) * 0.25)});
        gob->fcaption = "c" + std::to_string(k);
        gob->setRawValue(0, std::to_string(k * 3));
    }
    const std::string file = path("large.dra");
    TwriteDra w;
    ASSERT_TRUE(w.write(source, file));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TgobArray g;
        ASSERT_TRUE(r_Dra::ReadDra(g, file));
        ASSERT_EQ(g.getcount(), n);
        for (int32_t k = 0; k < n; ++k) {
            const Tgob* gob = g.getItem(k);
            ASSERT_NE(gob, nullptr);
            // ASSERT ends the test at the first wrong object; with EXPECT one fault could print a
            // message for each of 40000.
            ASSERT_EQ(gob->xy, source.getItem(k)->xy) << k;
            ASSERT_EQ(gob->caption(), "c" + std::to_string(k));
            ASSERT_EQ(gob->rawValue(0), std::to_string(k * 3));
        }
        // pool() may give null, and then there is nothing to count. The check runs while g still
        // holds its objects, so it tells about the read and not about the release of g.
        if (TgobPool* pool = Tgob::pool()) {
            EXPECT_EQ(pool->readyBlocks(), 0u);
        }
    }
}

TEST_F(DraFile, AnUnreadableDrawingLeavesTheCollection) {
    const std::string file = drawing("locked.dra", {obPoint});
    // Mode 0 stops other users, and even the owner, but not root. The reads therefore run as an
    // unprivileged user.
    giveTreeToUnprivileged(home->path());
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    const std::string failed = runUnprivileged([&]() -> std::string {
        TgobArray g;
        fillKeeper(g);
        if (r_Dra::ReadDra(g, file))
            return "ReadDra answered true";
        if (g.getcount() != 2 || g.getItem(0)->fcaption != "kept")
            return "the collection changed";
        TgobArray* ref = &g;
        if (r_Dra::ReadDraFile(ref, file) || ref != &g)
            return "ReadDraFile replaced the reference";
        return "";
    });
    EXPECT_EQ(failed, "");
}

TEST_F(DraFile, BoundsAndContentsFromTheHeaders) {
    const std::string mixed = drawing("mixed.dra", {obPoint, obLine});
    const std::string poly = drawing("poly.dra", {obPolygon});
    const std::string text = drawing("text.dra", {obText});
    const std::string empty = drawing("empty.dra", {});

    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The writer stores the upper edge of an object as hundredths plus one, 30 as 3001. That extra
    // one must not show in the bounds.
    ASSERT_TRUE(r_Dra::DraBounds(mixed, x1, y1, x2, y2));
    EXPECT_DOUBLE_EQ(x1, 0);
    EXPECT_DOUBLE_EQ(y1, 0);
    EXPECT_DOUBLE_EQ(x2, 30);
    EXPECT_DOUBLE_EQ(y2, 40);
    ASSERT_TRUE(r_Dra::DraBounds(poly, x1, y1, x2, y2));
    // The square starts at -5, -6 with side 10, so its top is -6 + 10 = 4.
    EXPECT_DOUBLE_EQ(x1, -5);
    EXPECT_DOUBLE_EQ(y2, 4);

    const auto set = [](std::initializer_list<int> codes) {
        std::bitset<256> s;
        for (int c : codes)
            s.set(static_cast<std::size_t>(c));
        return s;
    };
    struct Case {
        const char* name;
        std::string file;
        std::bitset<256> types;
        bool contains;
    };
    // One record with a code from the set is enough for true: the point in the mixed drawing
    // answers for {1, 20}. An empty drawing has no attribute record, and a file that is missing
    // gives false rather than an error.
    const Case cases[] = {
        {.name = "attributes", .file = mixed, .types = set({54}), .contains = true},
        {.name = "no attributes", .file = empty, .types = set({54}), .contains = false},
        {.name = "polygon", .file = poly, .types = set({6}), .contains = true},
        {.name = "no polygon", .file = mixed, .types = set({6}), .contains = false},
        {.name = "point", .file = mixed, .types = set({1, 20}), .contains = true},
        {.name = "text", .file = text, .types = set({1, 20}), .contains = true},
        {.name = "neither", .file = poly, .types = set({1, 20}), .contains = false},
        {.name = "line", .file = mixed, .types = set({2}), .contains = true},
        {.name = "missing", .file = path("none.dra"), .types = set({1, 2, 6}), .contains = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r_Dra::DRAcontains(c.file, c.types), c.contains);
    }
}

TEST_F(DraFile, HostileHeadersEndTheWalk) {
    const Bytes good = fileBytes(drawing("seed.dra", {obPolygon, obPoint}));
    // Puts the length, low byte first, into bytes 2 to 5 of the record at 24. The cast to unsigned
    // gives a negative length its two's complement bytes: -24 becomes E8 FF FF FF.
    const auto withLength = [&](int32_t length) {
        Bytes b = good;
        // The first record after the file header.
        for (int k = 0; k < 4; ++k)
            b.at(24 + 2 + static_cast<std::size_t>(k)) =
                static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * k));
        return b;
    };
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // A walk that simply added the length would stand still at 0, land inside the same header at
    // 5, go back to the file header and round again at -24, and leave the file at 1 << 30.
    const Case cases[] = {
        {.name = "zero length", .bytes = withLength(0)},
        {.name = "length below a header", .bytes = withLength(5)},
        {.name = "negative length", .bytes = withLength(-24)},
        {.name = "past the end", .bytes = withLength(1 << 30)},
    };
    std::bitset<256> point;
    point.set(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putBytes(path("bad.dra"), c.bytes);
        // The point lies behind the changed record, so true would mean that the walk had gone on
        // past it.
        EXPECT_FALSE(r_Dra::DRAcontains(path("bad.dra"), point));
    }
    // The unchanged file does contain the point, so the false answers above come from the lengths
    // and not from the drawing.
    EXPECT_TRUE(r_Dra::DRAcontains(path("seed.dra"), point));

    // A header shorter than its box.
    putBytes(path("short.dra"), Bytes(good.begin(), good.begin() + 21));
    // The box fills bytes 6 to 21, so a file of 21 bytes lacks just its last byte.
    double x1 = 1, y1 = 1, x2 = 1, y2 = 1;
    EXPECT_FALSE(r_Dra::DraBounds(path("short.dra"), x1, y1, x2, y2));
    EXPECT_FALSE(r_Dra::DraBounds(path("none.dra"), x1, y1, x2, y2));
}

TEST_F(DraFile, QuickDrawOutlines) {
    constexpr TColor white = 0xFFFFFF;
    constexpr TColor black = 0;
    TcanvasBitmap screen(100, 100);
    // Green marks pixels that nothing has drawn on, so white found later was painted by quickDraw.
    screen.fill(0x00FF00);
    Tview view;
    // With this view, world x, y falls on pixel 50 + x, 50 - y. The point at -30, 30 is therefore
    // expected at 20, 20.
    view.setppmm(4);
    view.setmp(1); // 1 metre per pixel, world -50 .. 50 both ways, y up
    view.box = TRect{0, 0, 100, 100};
    view.canvas = &screen.canvas();
    view.canvas->brush().setColor(black);
    view.canvas->pen().setColor(black);

    TgobArray g;
    g.addPoint(-30, 30);
    // Two parts: drawn as one polyline, so the gap between them is joined too.
    g.add(obLine, TpolyXyValues{{{-40, -40}, {-40, -10}}, {{-10, -10}, {-10, -40}}});
    // On screen the outer square covers 60 to 90 across and 10 to 40 down, the inner one 70 to 80
    // and 20 to 30.
    g.add(obPolygon, TpolyXyValues{square(10, 10, 30), square(20, 20, 10)});
    r_Dra::quickDraw(view, g);
    // The brush must have its old colour again after the white box was filled.
    EXPECT_EQ(view.canvas->brush().color(), black);

    const plat::gfx::Bitmap& bm = screen.bitmap();
    // The checks are placed by r, so they follow the value that os->gp(4) gives.
    const int32_t r = os->gp(4);
    // The white box under everything.
    EXPECT_EQ(bm.pixel(99, 99), white);
    EXPECT_EQ(bm.pixel(5, 95), white);
    // The point's circle: its rim at radius r, white beyond it.
    EXPECT_EQ(bm.pixel(20 - r, 20), black);
    // The left rim is expected at 20 - r but the right one at 20 + r - 1, one pixel nearer to the
    // centre.
    EXPECT_EQ(bm.pixel(20 + r - 1, 20), black);
    EXPECT_EQ(bm.pixel(20, 20 - r), black);
    EXPECT_EQ(bm.pixel(20 - r - 2, 20), white);
    // The line: both parts and the join from the end of the first to the start of the second.
    EXPECT_EQ(bm.pixel(10, 75), black);
    // The first part ends at pixel 10, 60 and the second starts at 40, 60, so only the join can
    // blacken the pixel between them.
    EXPECT_EQ(bm.pixel(25, 60), black);
    EXPECT_EQ(bm.pixel(40, 75), black);
    // Lies between the two uprights and below the join: white here shows that the line is not
    // filled.
    EXPECT_EQ(bm.pixel(25, 75), white);
    // The polygon is filled and its hole stays white.
    EXPECT_EQ(bm.pixel(62, 38), black);
    EXPECT_EQ(bm.pixel(75, 25), white);
    EXPECT_EQ(bm.pixel(85, 15), black);
}

} // namespace
} // namespace qv::test::r_DraFile_test
