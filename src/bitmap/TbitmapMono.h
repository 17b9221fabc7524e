#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Pen.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

namespace plat::gfx {
class DC;
} // namespace plat::gfx

// The program's own 1-bit bitmap: the work surface on which shapes are drawn in black and white
// with the graphics interface and then read back bit by bit. Rows are stored bottom-up and
// counted from the top; in each byte the leftmost pixel is the top bit; a set bit is white.
// Pen and brush colours drawn through the device context map to the nearer of black and white.
//
// The section and the device context are made on first use and dropped by every size change and
// load. Bit access outside the bitmap (or before there are pixels) reads black and writes
// nothing.
class TbitmapMono : public plat::TObject {
public:
    QV_CLASS_NAMES(TbitmapMono, "r_bitmapRaw")

    TbitmapMono();
    ~TbitmapMono() override;
    TbitmapMono(const TbitmapMono&) = delete;
    TbitmapMono& operator=(const TbitmapMono&) = delete;

    // The file and info headers kept ready for saving (62-byte form with the colour table).
    plat::gfx::BmpFileHeader fh;
    plat::gfx::BmpInfoHeader bi;
    int32_t fwidth = 0;
    int32_t fheight = 0;
    // Bytes per row: ceil(width / 8) rounded up to a multiple of 4.
    int32_t rowL = 0;
    int32_t fImageSize = 0;
    // The colour table: entry 0 black, entry 1 white.
    std::array<plat::gfx::RGBQuad, 2> colours{};

    [[nodiscard]] int32_t width() const { return fwidth; }
    [[nodiscard]] int32_t height() const { return fheight; }
    // The pen made by solidPen while it is selected; none while a stock pen is selected.
    [[nodiscard]] const std::optional<plat::gfx::Pen>& customPen() const { return customPen_; }

    // Drops the section and the device context and resets the size to 0.
    void clear();
    // Drops the section and the device context; with resetSize also the size.
    void doclear(bool resetSize);
    // A width or height of 0 or less leaves the bitmap as it was (size included).
    void setSize(int32_t width, int32_t height);
    void setwidth(int32_t width);
    void setHeight(int32_t height);
    // Recomputes the stride and headers for the stored size (nothing for an empty size).
    void init();

    // The section, made on first use; nullptr while the bitmap has no size.
    plat::gfx::Bitmap* getBitmap();
    // The device context with the section selected and the black and white colour table.
    plat::gfx::DC* getBMdc();

    // Every byte of the pixel data (padding bits included) to 0 or 255.
    void fillBlack();
    void fillWhite();
    void blackPen();
    void whitePen();
    void blackBrush();
    void whiteBrush();
    // Selects a solid pen of that width and colour in place of any earlier custom pen.
    void solidPen(int32_t width, TColor colour);

    [[nodiscard]] bool isWhite(int32_t col, int32_t row) const;
    void setPixel(int32_t col, int32_t row, bool white);
    void invert(int32_t col, int32_t row);
    [[nodiscard]] bool inRange(int32_t col, int32_t row) const {
        return col >= 0 && row >= 0 && col < fwidth && row < fheight;
    }
    // The first byte of a row counted from the top; nullptr outside the bitmap or without pixels.
    uint8_t* getRow(int32_t row);

    void Draw(plat::gfx::DC& dc, int32_t x, int32_t y);

    // Writes the 62-byte header form atomically; false (and nothing written) without pixels.
    bool savetofile(const std::string& filename);
    // Replaces the buffer's contents with the headers, the colour table and the pixels when
    // there are any; answers whether pixels were written.
    bool saveToMem(std::string& stream);
    // Reads an uncompressed 1-bit BMP: exactly rowL x height bytes from the stated offset, with
    // the bits turned so that a set bit is white whatever the file's colour table says. Anything
    // else leaves the bitmap as it was and answers false (the reason goes to the program log).
    bool loadFromfile(const std::string& filename);
    bool LoadFromMem(std::string_view stream);

private:
    bool loadBytes(std::string_view bytes, const std::string& source);
    void selectPen(const plat::gfx::Pen& pen, bool custom);

    std::unique_ptr<plat::gfx::Bitmap> h;
    std::unique_ptr<plat::gfx::DC> fdc;
    plat::gfx::Bitmap* saveH = nullptr;
    std::optional<plat::gfx::Pen> customPen_;
    uint8_t* fpt = nullptr;
};

} // namespace qv
