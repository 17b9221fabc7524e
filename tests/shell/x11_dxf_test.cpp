// The built program under Xvfb with a DXF drawing added from the layers panel through the
// picker: the drawing is converted to a drawing file beside it and drawn where its cells lie;
// clicked with the select tool, a cell shows its DXF layer and the attribute value of the insert
// that placed it.

#include "GridLayerX11.h"

#include <cstdio>

namespace qv::test::x11_dxf_test {
namespace {

class DxfX11 : public GridLayerX11 {
protected:
    static constexpr int32_t kColumns = 40, kRows = 20;

    // The cells as inserts of one block, a closed outline with a NAME attribute, each insert
    // carrying its cell's name.
    static std::string drawing() {
        std::string out;
        auto pair = [&](int code, const std::string& value) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%3d", code);
            out += std::string(buf) + "\r\n" + value + "\r\n";
        };
        pair(0, "SECTION");
        pair(2, "BLOCKS");
        pair(0, "BLOCK");
        pair(2, "CELL");
        pair(10, "0");
        pair(20, "0");
        pair(0, "ATTDEF");
        pair(10, "0");
        pair(20, "0");
        pair(40, "1");
        pair(1, "");
        pair(2, "NAME");
        pair(0, "POLYLINE");
        pair(8, "Cells");
        pair(66, "1");
        pair(70, "1");
        for (const auto& [x, y] : {std::pair{0, 0}, {0, 16}, {8, 16}, {8, 0}}) {
            pair(0, "VERTEX");
            pair(10, std::to_string(x));
            pair(20, std::to_string(y));
        }
        pair(0, "SEQEND");
        pair(0, "ENDBLK");
        pair(0, "ENDSEC");
        pair(0, "SECTION");
        pair(2, "ENTITIES");
        for (int32_t r = 0; r < kRows; ++r)
            for (int32_t c = 0; c < kColumns; ++c) {
                pair(0, "INSERT");
                pair(8, "0");
                pair(2, "CELL");
                pair(66, "1");
                pair(10, std::to_string(kLeft + c * kPitchX));
                pair(20, std::to_string(kBottom + r * kPitchY));
                pair(0, "ATTRIB");
                pair(1, "cell " + std::to_string(r) + "," + std::to_string(c));
                pair(2, "NAME");
                pair(0, "SEQEND");
            }
        pair(0, "ENDSEC");
        pair(0, "EOF");
        return out;
    }
};

TEST_F(DxfX11, ADxfLayerIsConvertedDrawnAndShowsLayerAndAttributeWhenClicked) {
    std::filesystem::create_directories(maps());
    {
        std::FILE* f = std::fopen((maps() + "cells.dxf").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string text = drawing();
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
        ASSERT_EQ(std::fclose(f), 0);
    }
    startOnSquare();
    ASSERT_FALSE(HasFatalFailure());
    const double right = kLeft + kColumns * kPitchX, top = kBottom + kRows * kPitchY;
    ASSERT_EQ(ink(x11::screenshot(xvfb->display()), kLeft, kBottom, right, top).second, 0);

    ASSERT_TRUE(pickFromMenu(4, "quick 107", "cells.dxf"));
    ASSERT_TRUE(awaitPickerGone()) << dump();
    // The conversion leaves the drawing beside the DXF.
    EXPECT_TRUE(std::filesystem::exists(maps() + "cells.dra"));
    // The cells are drawn where they lie.
    ASSERT_NO_FATAL_FAILURE(awaitInked(kLeft, kBottom, right, top));
    (void)x11::screenshot(xvfb->display(), "quorvane_dxf_layer.png");

    // The wheel over the cell to be clicked until a metre is a pixel or more.
    const int32_t row = 10, column = 20;
    const double x = kLeft + column * kPitchX + 4, y = kBottom + row * kPitchY + 8;
    for (int notch = 0; notch < 20 && layout.mp > 1; ++notch)
        ASSERT_TRUE(wheel(x, y, 4)) << "the wheel did not zoom\n" << dump();
    ASSERT_LE(layout.mp, 1) << "the wheel did not zoom in far enough";

    ASSERT_TRUE(clickKey("tool 21"));
    std::string queryRow;
    ASSERT_TRUE(waitFor(
        [&] {
            layout = Tlayout::read(runHome->layoutFile);
            for (const auto& [key, box] : layout.boxes)
                if (key.starts_with("query ") &&
                    text("query " + key.substr(6) + " text") == "cells")
                    queryRow = key;
            return !queryRow.empty();
        },
        x11::kWaitLimit))
        << "the drawing is not offered as a query layer\n"
        << dump();
    ASSERT_TRUE(clickKey(queryRow));
    ASSERT_TRUE(awaitSettled(runHome->run, runHome->layoutFile, layout)) << dump();
    ASSERT_TRUE(clickAt(layout.screen(x, y)));
    const bool reported = waitFor(
        [&] {
            return text("select objects") == "1" && text("select field feature") == "Cells" &&
                   text("select field name") == "cell 10,20";
        },
        x11::kWaitLimit);
    (void)x11::screenshot(xvfb->display(), "quorvane_dxf_clicked.png");
    EXPECT_TRUE(reported) << "objects " << text("select objects") << ", feature \""
                          << text("select field feature") << "\", name \""
                          << text("select field name") << "\"\n"
                          << dump();
}

} // namespace
} // namespace qv::test::x11_dxf_test
