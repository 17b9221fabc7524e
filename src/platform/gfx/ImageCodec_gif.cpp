#include "platform/gfx/ImageCodec_p.h"

#include <gif_lib.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

// giflib reports errors as codes; nothing here jumps. Only the first image of a file is read,
// through the record-by-record interface, so that an animation's later frames are never decoded
// or held.

namespace qv::plat::gfx::codec {

namespace {

// Records (extensions) allowed before the first image; each takes at least two bytes of the
// file, so this only stops files built to spin.
constexpr int kMaxRecords = 100000;

// Most pixels one byte of a file can give: LZW codes are at least 3 bits wide and none stands for
// more than 4096 pixels.
constexpr uint64_t kBestPixelsPerByte = 4096 * 8 / 3;

int gifRead(GifFileType* g, GifByteType* buf, int n) {
    if (n <= 0)
        return 0;
    auto* reader = static_cast<StreamReader*>(g->UserData);
    return static_cast<int>(reader->read(buf, static_cast<std::size_t>(n)));
}

std::string gifError(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "error " + std::to_string(code);
}

struct GifReadHandle {
    GifFileType* gif = nullptr;
    GifReadHandle() = default;
    GifReadHandle(const GifReadHandle&) = delete;
    GifReadHandle& operator=(const GifReadHandle&) = delete;
    ~GifReadHandle() {
        if (gif) {
            int err = 0;
            DGifCloseFile(gif, &err);
        }
    }
};

bool openGif(StreamReader& reader, GifReadHandle& h, std::string& error) {
    int err = 0;
    h.gif = DGifOpen(&reader, gifRead, &err);
    if (!h.gif) {
        error = gifError(err);
        return false;
    }
    return true;
}

// Reads records up to the first image descriptor, noting the transparent index of the graphic
// control extension before it (-1 when there is none).
bool toFirstImage(GifFileType* g, int& transparent, std::string& error) {
    transparent = -1;
    for (int i = 0; i < kMaxRecords; ++i) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(g, &type) == GIF_ERROR) {
            error = gifError(g->Error);
            return false;
        }
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(g) == GIF_ERROR) {
                error = gifError(g->Error);
                return false;
            }
            return true;
        }
        if (type == TERMINATE_RECORD_TYPE) {
            error = "no image in the file";
            return false;
        }
        if (type != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(g, &code, &ext) == GIF_ERROR) {
            error = gifError(g->Error);
            return false;
        }
        if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] == 4) {
            GraphicsControlBlock gcb{};
            if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK)
                transparent = gcb.TransparentColor;
        }
        while (ext) {
            if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) {
                error = gifError(g->Error);
                return false;
            }
        }
    }
    error = "too many records before the first image";
    return false;
}

} // namespace

bool probeGif(ImageSource& src, ImageInfo& info, std::string& error) {
    StreamReader reader(src);
    GifReadHandle h;
    if (!openGif(reader, h, error))
        return false;
    GifFileType* g = h.gif;
    if (g->SWidth <= 0 || g->SHeight <= 0) {
        error = "logical screen size missing";
        return false;
    }
    ImageInfo got;
    got.format = ImageFormat::Gif;
    got.width = g->SWidth;
    got.height = g->SHeight;
    got.samplesPerPixel = 1;
    got.hasPalette = true;
    got.bitsPerSample = g->SColorMap ? g->SColorMap->BitsPerPixel : 8;
    // The first image's colour table and transparency come after the screen descriptor; a file
    // cut off before them still probes by its screen.
    int transparent = -1;
    std::string ignored;
    if (toFirstImage(g, transparent, ignored)) {
        if (g->Image.ColorMap)
            got.bitsPerSample = g->Image.ColorMap->BitsPerPixel;
        got.hasAlpha = transparent >= 0;
    }
    info = got;
    return true;
}

bool decodeGif(ImageSource& src, const TRect* rect, PixelFormat target, Bitmap& out,
               std::string& error) {
    StreamReader reader(src);
    GifReadHandle h;
    if (!openGif(reader, h, error))
        return false;
    GifFileType* g = h.gif;
    int transparent = -1;
    if (!toFirstImage(g, transparent, error))
        return false;
    const GifImageDesc& d = g->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0) {
        error = "no colour table";
        return false;
    }
    if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0) {
        error = "image descriptor out of range";
        return false;
    }
    std::vector<Rgba> palette;
    for (int i = 0; i < map->ColorCount && i < 256; ++i) {
        const GifColorType& c = map->Colors[i];
        palette.push_back(Rgba{c.Red, c.Green, c.Blue, 255});
    }
    palette.resize(256, Rgba{0, 0, 0, 255});
    if (transparent >= 0 && transparent < 256)
        palette[static_cast<std::size_t>(transparent)].a = 0;
    // The picture is the logical screen; the image's pixels in it must be ones the file's data
    // can give (the rest of the screen is its background).
    TRect area;
    if (!PixelSink::area(g->SWidth, g->SHeight, rect, area, error) ||
        !fileCanHold(d.Width, d.Height,
                     static_cast<uint64_t>(d.Width) * static_cast<uint64_t>(d.Height), src.size(),
                     kBestPixelsPerByte, error))
        return false;
    PixelSink sink;
    if (!sink.begin(g->SWidth, g->SHeight, rect, target, RowLayout::Indexed, std::move(palette),
                    error))
        return false;
    const TRect r = sink.rect();

    // The screen outside the image shows the background: transparent when the image has a
    // transparent colour, else the screen's background colour.
    const int fill = transparent >= 0 ? transparent : std::clamp(g->SBackGroundColor, 0, 255);
    std::vector<uint8_t> line(static_cast<std::size_t>(std::max(g->SWidth, d.Width)),
                              static_cast<uint8_t>(fill));
    for (int32_t y = r.top; y < r.bottom; ++y)
        sink.put(y, 0, g->SWidth, line.data());

    // Rows of an interlaced image come in four passes.
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = d.Interlace ? kStart[pass] : 0;
        const int step = d.Interlace ? kStep[pass] : 1;
        for (int fy = start; fy < d.Height; fy += step) {
            const int64_t y = int64_t{d.Top} + fy;
            if (!d.Interlace && y >= r.bottom)
                break;
            if (DGifGetLine(g, line.data(), d.Width) == GIF_ERROR) {
                error = gifError(g->Error);
                return false;
            }
            sink.put(y, d.Left, d.Width, line.data());
        }
    }
    return sink.finish(out, error);
}

namespace {

int gifWrite(GifFileType* g, const GifByteType* buf, int n) {
    auto* out = static_cast<std::string*>(g->UserData);
    try {
        out->append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    } catch (...) {
        return 0;
    }
    return n;
}

struct GifWriteHandle {
    GifFileType* gif = nullptr;
    GifWriteHandle() = default;
    GifWriteHandle(const GifWriteHandle&) = delete;
    GifWriteHandle& operator=(const GifWriteHandle&) = delete;
    ~GifWriteHandle() {
        if (gif) {
            int err = 0;
            EGifCloseFile(gif, &err);
        }
    }
};

struct ColourMap {
    ColorMapObject* map = nullptr;
    ColourMap() = default;
    ColourMap(const ColourMap&) = delete;
    ColourMap& operator=(const ColourMap&) = delete;
    ~ColourMap() {
        if (map)
            GifFreeMapObject(map);
    }
};

} // namespace

bool encodeGif(const Bitmap& bm, std::string& out, std::string& error) {
    constexpr int32_t kMaxSide = std::numeric_limits<uint16_t>::max();
    if (bm.width() > kMaxSide || bm.height() > kMaxSide) {
        error = "a GIF holds at most 65535 pixels across and down";
        return false;
    }
    Bitmap converted;
    const Bitmap* src = &bm;
    if (bm.format() != PixelFormat::Mono1 && bm.format() != PixelFormat::Pal8) {
        if (!convertBitmap(bm, nullptr, PixelFormat::Pal8, converted, error))
            return false;
        src = &converted;
    }
    const bool mono = src->format() == PixelFormat::Mono1;
    const int count = mono ? 2 : 256;
    std::vector<GifColorType> colours(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const RGBQuad q = i < src->palette().size() ? src->palette()[i] : RGBQuad{};
        colours[i] = GifColorType{q.r, q.g, q.b};
    }
    ColourMap cm;
    cm.map = GifMakeMapObject(count, colours.data());
    if (!cm.map) {
        error = "out of memory";
        return false;
    }
    std::string bytes;
    GifWriteHandle h;
    int err = 0;
    h.gif = EGifOpen(&bytes, gifWrite, &err);
    if (!h.gif) {
        error = gifError(err);
        return false;
    }
    GifFileType* g = h.gif;
    EGifSetGifVersion(g, false);
    const int w = src->width();
    if (EGifPutScreenDesc(g, w, src->height(), 8, 0, cm.map) == GIF_ERROR ||
        EGifPutImageDesc(g, 0, 0, w, src->height(), false, nullptr) == GIF_ERROR) {
        error = gifError(g->Error);
        return false;
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(w));
    for (int32_t y = 0; y < src->height(); ++y) {
        const uint8_t* s = src->scanLine(y);
        for (int32_t x = 0; x < w; ++x)
            line[static_cast<std::size_t>(x)] =
                mono ? static_cast<GifPixelType>((s[x >> 3] >> (7 - (x & 7))) & 1) : s[x];
        if (EGifPutLine(g, line.data(), w) == GIF_ERROR) {
            error = gifError(g->Error);
            return false;
        }
    }
    h.gif = nullptr;
    if (EGifCloseFile(g, &err) == GIF_ERROR) {
        error = gifError(err);
        return false;
    }
    out = std::move(bytes);
    return true;
}

} // namespace qv::plat::gfx::codec
