// What an opened drawing holds per small polygon beside its vertices: a large drawing pays it
// once per object, so a field or a list that creeps back into every object shows here first.

#include "ObjectsFixture.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "objects/r_DraFile.h"
#include "support/HeapInUse.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>

namespace qv::test::GobFootprint_test {
namespace {

class GobFootprint : public ObjectsFixture {
protected:
    // A drawing of n small parcels, each a five-vertex ring with a caption and two short values,
    // written by the program's own writer.
    std::string parcels(int32_t n) {
        const std::string file = home->path() + "/parcels" + std::to_string(n) + ".dra";
        TgobArray g;
        g.addColumn("parcel", "", 1);
        g.addColumn("crop", "", 1);
        for (int32_t k = 0; k < n; ++k) {
            const double x = (k % 100) * 10.0;
            const double y = (k / 100) * 10.0;
            Tgob* gob = g.add(
                obPolygon, TpolyXyValues{{{x, y}, {x + 9, y}, {x + 9, y + 9}, {x, y + 9}, {x, y}}});
            gob->fcaption = "P" + std::to_string(k);
            gob->setRawValue(0, std::to_string(100000 + k));
            gob->setRawValue(1, k % 3 == 0 ? "wheat" : "grass");
            gob->updateBounds();
        }
        TwriteDra w;
        EXPECT_TRUE(w.write(g, file));
        return file;
    }

    // The heap bytes the opened drawing holds beside its vertices' arrays.
    double heldBeyondVertices(const std::string& file, int32_t n) {
        const std::size_t before = heapInUse();
        TgobArray g;
        EXPECT_TRUE(r_Dra::ReadDra(g, file));
        EXPECT_EQ(g.getcount(), n);
        std::size_t vertices = 0;
        for (int32_t k = 0; k < g.getcount(); ++k)
            for (const Txyvalues& ring : g.getItem(k)->xy)
                vertices += ring.capacity() * sizeof(xyrec);
        // Every object came whole: its ring, caption and values.
        const Tgob* last = g.getItem(n - 1);
        EXPECT_EQ(last->xy.at(0).size(), 5u);
        EXPECT_EQ(last->caption(), "P" + std::to_string(n - 1));
        EXPECT_EQ(last->rawValue(0), std::to_string(100000 + n - 1));
        EXPECT_EQ(last->rawValue(1), (n - 1) % 3 == 0 ? "wheat" : "grass");
        return static_cast<double>(heapInUse() - before - vertices);
    }
};

TEST_F(GobFootprint, ASmallPolygonHoldsABoundedNumberOfBytesBesideItsVertices) {
#ifndef QV_HEAP_ASAN
    GTEST_SKIP() << "counted exactly only where every allocation goes through the sanitizer";
#endif
    constexpr int32_t n = 4000;
    const std::string small = parcels(n);
    const std::string large = parcels(2 * n);
    // The difference between n and 2n objects leaves out what the collection holds once. The
    // first reading in a process also makes what the program keeps for good (the table of file
    // types a name is checked against, some 11 KB), so a reading before the two leaves that out
    // too, and the two are read in a set order.
    (void)heldBeyondVertices(small, n);
    const double atN = heldBeyondVertices(small, n);
    const double at2N = heldBeyondVertices(large, 2 * n);
    const double perObject = (at2N - atN) / n;
    RecordProperty("sizeofObject", std::to_string(sizeof(Tgob)));
    RecordProperty("bytesPerObject", std::to_string(perObject));
    std::cout << "sizeof(Tgob) " << sizeof(Tgob) << ", bytes per small polygon " << perObject
              << '\n';
    // Each holds the object (160 bytes: id and caption of up to 11 characters in place, the text
    // height in 4 bytes when a float holds it exactly, a single ring held in place in its list of
    // rings; the label's placement, the tip, the altitude, the parent's uid, the text's rotation
    // and justification, a multipolygon's polygons, the style pairs, notes, category,
    // attachments and symbol in a record made on first use, and the label seed and the area and
    // length caches in one made when first kept, both found through one word), its value list's
    // one block (24 for these two values: a 3-byte head and 2-byte entries) and its share of the
    // collection's 12-byte slots, an eighth of them spare: 197.5 bytes when this bound was set,
    // 200.6 counted with the one-time table beside the objects, 227 with the ring list's own 24
    // bytes and 16-byte slots, 243 with 16-byte texts, the parent's uid and an 8-byte text height
    // in the object, 251 with the two records' pointers apart, 267 with 8-byte entries and a
    // 12-byte head in every value block, 275 with a 16-byte head, 291 with the polygons' and style
    // pairs' pointers in the object, 355 with the altitude, text rotation, justification, seed and
    // caches in it too, 403 with the id and caption as std::string, 499 with the rare fields in the
    // object.
    EXPECT_LE(perObject, 200.0) << "bytes per small polygon beside its vertices";
}

} // namespace
} // namespace qv::test::GobFootprint_test
