#include "raster/Tj2kView.h"

#include "platform/gfx/ImageCodec.h"
#include "raster/RasterBytes_p.h"
#include "raster/TrasterFile.h"
#include "raster/r_BitBase_p.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qv {

namespace {

constexpr uint8_t kJp2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint8_t kCodeStream[4] = {0xFF, 0x4F, 0xFF, 0x51};
// The UUID of a GeoJP2 box.
constexpr uint8_t kGeoJp2[16] = {0xB1, 0x4B, 0xF8, 0xBD, 0x08, 0x3D, 0x4B, 0x43,
                                 0xA5, 0xAE, 0x8C, 0xD7, 0xD5, 0xA6, 0xCE, 0x03};
// Boxes looked at for the georeference, the largest GeoTIFF read from a GeoJP2 box and the
// largest GML read from an XML box.
constexpr int kMaxBoxes = 4096;
constexpr int64_t kMaxGeoTiff = int64_t{16} << 20;
constexpr int64_t kMaxGml = int64_t{4} << 20;
// Decoded samples held at once (a strip of the window), and the widest window row decoded.
constexpr int64_t kStripPixels = int64_t{1} << 22;
constexpr int64_t kMaxDecodedWidth = int64_t{1} << 24;

// Ceiling of a / 2^r for a >= 0.
int64_t ceilShift(int64_t a, int32_t r) {
    return (a + (int64_t{1} << r) - 1) >> r;
}

// The read position of one OpenJPEG stream over the view's bytes.
struct StreamPos {
    const raster_p::TbyteSource* src = nullptr;
    int64_t pos = 0;
};

OPJ_SIZE_T readBytes(void* buffer, OPJ_SIZE_T count, void* data) {
    auto* s = static_cast<StreamPos*>(data);
    const int64_t left = s->src->size() - s->pos;
    if (left <= 0)
        return static_cast<OPJ_SIZE_T>(-1);
    const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(count));
    if (!s->src->read(s->pos, buffer, n))
        return static_cast<OPJ_SIZE_T>(-1);
    s->pos += n;
    return static_cast<OPJ_SIZE_T>(n);
}

OPJ_OFF_T skipBytes(OPJ_OFF_T count, void* data) {
    auto* s = static_cast<StreamPos*>(data);
    if (count < 0 ? -count > s->pos : count > INT64_MAX - s->pos)
        return -1;
    s->pos += count;
    return count;
}

OPJ_BOOL seekTo(OPJ_OFF_T position, void* data) {
    auto* s = static_cast<StreamPos*>(data);
    if (position < 0 || position > s->src->size())
        return OPJ_FALSE;
    s->pos = position;
    return OPJ_TRUE;
}

void keepError(const char* message, void* data) {
    std::string& text = *static_cast<std::string*>(data);
    text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
}

void ignoreMessage(const char* /*message*/, void* /*data*/) {}

// One pass of OpenJPEG over the file: stream, codec and image, freed together.
struct Decoder {
    StreamPos pos;
    opj_stream_t* stream = nullptr;
    opj_codec_t* codec = nullptr;
    opj_image_t* image = nullptr;

    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder() {
        if (image)
            opj_image_destroy(image);
        if (codec)
            opj_destroy_codec(codec);
        if (stream)
            opj_stream_destroy(stream);
    }

    // Reads the main header at the resolution level `reduce`.
    bool start(const raster_p::TbyteSource& src, OPJ_CODEC_FORMAT format, uint32_t reduce,
               std::string& error) {
        pos.src = &src;
        stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
        codec = opj_create_decompress(format);
        if (!stream || !codec) {
            error = "OpenJPEG could not start";
            return false;
        }
        opj_stream_set_user_data(stream, &pos, nullptr);
        opj_stream_set_user_data_length(stream, static_cast<OPJ_UINT64>(src.size()));
        opj_stream_set_read_function(stream, readBytes);
        opj_stream_set_skip_function(stream, skipBytes);
        opj_stream_set_seek_function(stream, seekTo);
        opj_set_error_handler(codec, keepError, &error);
        opj_set_warning_handler(codec, ignoreMessage, nullptr);
        opj_set_info_handler(codec, ignoreMessage, nullptr);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        parameters.cp_reduce = reduce;
        if (!opj_setup_decoder(codec, &parameters) || !opj_read_header(stream, codec, &image) ||
            !image || image->numcomps == 0) {
            if (error.empty())
                error = "the JPEG 2000 header cannot be read";
            return false;
        }
        return true;
    }
};

// A sample as an 8-bit value.
uint8_t toByte(const opj_image_comp_t& c, int32_t v) {
    const uint32_t prec = c.prec == 0 ? 8 : std::min<uint32_t>(c.prec, 31);
    int64_t s = v;
    if (c.sgnd)
        s += int64_t{1} << (prec - 1);
    if (prec > 8)
        s >>= prec - 8;
    else if (prec < 8)
        s = s * 255 / ((int64_t{1} << prec) - 1);
    return static_cast<uint8_t>(std::clamp<int64_t>(s, 0, 255));
}

// What the boxes of a JP2 file say of its place: the GeoTIFF of a GeoJP2 box and the XML of a
// GMLJP2 file's root instance (or of any XML box that holds a rectified grid).
struct Tgeoboxes {
    std::string geoTiff;
    std::string gml;
    bool rootInstance = false;
};

// The boxes between `from` and `to`, looking into the superboxes that may hold the georeference
// (the header box and the association boxes of GMLJP2) down to a few levels.
void walkBoxes(const raster_p::TbyteSource& src, int64_t from, int64_t to, int depth, int& budget,
               Tgeoboxes& found) {
    bool rootLabel = false;
    for (int64_t at = from; budget > 0 && at < to && src.has(at, 8); --budget) {
        uint8_t box[16];
        if (!src.read(at, box, 8))
            return;
        uint64_t length = raster_p::get32(box, true);
        int64_t header = 8;
        if (length == 1) {
            if (!src.read(at + 8, box + 8, 8))
                return;
            length =
                uint64_t{raster_p::get32(box + 8, true)} << 32 | raster_p::get32(box + 12, true);
            header = 16;
        } else if (length == 0) {
            length = static_cast<uint64_t>(to - at);
        }
        if (length < static_cast<uint64_t>(header) || length > static_cast<uint64_t>(to - at))
            return;
        const auto len = static_cast<int64_t>(length);
        const int64_t body = at + header;
        const int64_t bodyLength = len - header;
        const std::string_view type(reinterpret_cast<const char*>(box + 4), 4);
        uint8_t uuid[16];
        if (type == "uuid" && bodyLength >= 16 && found.geoTiff.empty() &&
            src.read(body, uuid, 16) && std::memcmp(uuid, kGeoJp2, 16) == 0) {
            found.geoTiff = src.bytes(body + 16, std::min<int64_t>(bodyLength - 16, kMaxGeoTiff));
        } else if (type == "lbl ") {
            rootLabel = src.bytes(body, std::min<int64_t>(bodyLength, 64)) == "gml.root-instance";
        } else if (type == "xml " && !found.rootInstance) {
            std::string xml = src.bytes(body, std::min<int64_t>(bodyLength, kMaxGml));
            if (rootLabel ||
                (found.gml.empty() && xml.find("RectifiedGrid") != std::string::npos)) {
                found.gml = std::move(xml);
                found.rootInstance = rootLabel;
            }
        } else if ((type == "jp2h" || type == "asoc") && depth < 4) {
            walkBoxes(src, body, body + bodyLength, depth + 1, budget, found);
        }
        at += len;
    }
}

// The text of the first element of a local name (any namespace prefix) in `xml` from `from`,
// its start tag in `tag`; npos when there is none.
std::size_t element(std::string_view xml, std::size_t from, std::string_view name,
                    std::string_view& text, std::string_view& tag) {
    for (std::size_t lt = xml.find('<', from); lt != std::string_view::npos;
         lt = xml.find('<', lt + 1)) {
        std::size_t n = lt + 1;
        const std::size_t colon = xml.find_first_of(":> /\t\r\n", n);
        if (colon != std::string_view::npos && xml[colon] == ':')
            n = colon + 1;
        if (xml.compare(n, name.size(), name) != 0)
            continue;
        const std::size_t after = n + name.size();
        if (after >= xml.size() ||
            std::string_view(" \t\r\n/>").find(xml[after]) == std::string_view::npos)
            continue;
        const std::size_t gt = xml.find('>', after);
        if (gt == std::string_view::npos)
            return std::string_view::npos;
        tag = xml.substr(lt, gt + 1 - lt);
        if (xml[gt - 1] == '/') {
            text = {};
            return gt + 1;
        }
        // The closing tag of the same local name.
        for (std::size_t c = xml.find("</", gt); c != std::string_view::npos;
             c = xml.find("</", c + 2)) {
            std::size_t m = c + 2;
            const std::size_t p = xml.find_first_of(":>", m);
            if (p != std::string_view::npos && xml[p] == ':')
                m = p + 1;
            if (xml.compare(m, name.size(), name) == 0 && m + name.size() < xml.size() &&
                xml[m + name.size()] == '>') {
                text = xml.substr(gt + 1, c - gt - 1);
                return m + name.size() + 1;
            }
        }
        return std::string_view::npos;
    }
    return std::string_view::npos;
}

// Two numbers separated by blanks (or a comma).
bool twoNumbers(std::string_view text, double& a, double& b) {
    std::string t(text);
    for (char& c : t)
        if (c == ',' || c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    char* end = nullptr;
    a = std::strtod(t.c_str(), &end);
    if (end == t.c_str())
        return false;
    const char* second = end;
    b = std::strtod(second, &end);
    if (end == second)
        return false;
    while (*end == ' ')
        ++end;
    return *end == '\0' && std::isfinite(a) && std::isfinite(b);
}

// The EPSG code of a srsName attribute in a start tag, and whether it is written as a URN or URL
// (the forms that give the axes in the EPSG order, latitude first for a geographic system).
int32_t srsCode(std::string_view tag, bool& axisOrder) {
    const std::size_t at = tag.find("srsName=");
    if (at == std::string_view::npos || at + 9 >= tag.size())
        return 0;
    const char quote = tag[at + 8];
    const std::size_t end = tag.find(quote, at + 9);
    if (end == std::string_view::npos)
        return 0;
    const std::string_view name = tag.substr(at + 9, end - at - 9);
    axisOrder = name.rfind("urn:", 0) == 0 || name.rfind("http", 0) == 0;
    const std::size_t digits = name.find_last_not_of("0123456789");
    if (digits == std::string_view::npos || digits + 1 >= name.size() ||
        name.size() - digits - 1 > 9)
        return 0;
    return static_cast<int32_t>(
        std::strtol(std::string(name.substr(digits + 1)).c_str(), nullptr, 10));
}

// The place of a GMLJP2 file from the rectified grid of its GML: the origin is the centre of the
// first pixel, the two offset vectors the steps of a column and of a row. Only north-up grids of
// square pixels are taken; anything else leaves `info` as it was and says why.
bool gmlGrid(std::string_view xml, TViewInfo& info, std::string& why) {
    std::string_view grid;
    std::string_view gridTag;
    if (element(xml, 0, "RectifiedGrid", grid, gridTag) == std::string_view::npos) {
        why = "its GML holds no rectified grid";
        return false;
    }
    std::string_view origin, originTag, pos, posTag;
    if (element(grid, 0, "origin", origin, originTag) == std::string_view::npos ||
        (element(origin, 0, "pos", pos, posTag) == std::string_view::npos &&
         element(origin, 0, "coordinates", pos, posTag) == std::string_view::npos)) {
        why = "its GML grid has no origin";
        return false;
    }
    double ox = 0, oy = 0;
    if (!twoNumbers(pos, ox, oy)) {
        why = "its GML grid's origin is not two numbers";
        return false;
    }
    double v[4] = {0, 0, 0, 0};
    std::size_t from = 0;
    std::string_view vectorTag;
    for (int k = 0; k < 2; ++k) {
        std::string_view text;
        from = element(grid, from, "offsetVector", text, vectorTag);
        if (from == std::string_view::npos || !twoNumbers(text, v[2 * k], v[2 * k + 1])) {
            why = "its GML grid lacks two offset vectors";
            return false;
        }
    }
    // The system: named on the origin's point, else on the grid or an offset vector.
    bool axisOrder = false;
    std::string_view pointTag;
    std::string_view point;
    int32_t code = 0;
    if (element(origin, 0, "Point", point, pointTag) != std::string_view::npos)
        code = srsCode(pointTag, axisOrder);
    if (code == 0)
        code = srsCode(gridTag, axisOrder);
    if (code == 0)
        code = srsCode(vectorTag, axisOrder);
    // EPSG's geographic systems (codes 4001 to 4999) put latitude first in the URN forms.
    if (axisOrder && code > 4000 && code < 5000) {
        std::swap(ox, oy);
        std::swap(v[0], v[1]);
        std::swap(v[2], v[3]);
    }
    const double colX = v[0], colY = v[1], rowX = v[2], rowY = v[3];
    const double tolerance = 1e-9 * std::max(std::fabs(colX), std::fabs(rowY));
    if (!(colX > 0) || !(rowY < 0) || std::fabs(colY) > tolerance || std::fabs(rowX) > tolerance ||
        std::fabs(colX + rowY) > 1e-6 * colX) {
        why = "its GML grid is turned or its pixels are not square";
        return false;
    }
    info.fCellIncrementX = colX;
    info.fCellIncrementY = rowY;
    info.fOriginX = ox - colX / 2;
    info.fOriginY = oy - rowY / 2;
    info.szProjection = "GMLJP2";
    info.eCellSizeUnits = 1;
    why.clear();
    return true;
}

} // namespace

struct Tj2kView::Impl {
    TrasterFile file;
    std::unique_ptr<raster_p::TbyteSource> src;
    OPJ_CODEC_FORMAT format = OPJ_CODEC_UNKNOWN;
    // The image's origin on the reference grid.
    int64_t gridX = 0;
    int64_t gridY = 0;
    uint32_t components = 0;

    // The window: its reduction, its reduced columns and rows [rl, rr) x [rt, rb) on the grid,
    // the output size and the next line.
    bool window = false;
    int32_t reduce = 0;
    int64_t refLeft = 0, refTop = 0, refRight = 0, refBottom = 0;
    int64_t rl = 0, rr = 0, rt = 0, rb = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t next = 0;
    // The reduced grid column of each output column.
    std::vector<int64_t> columns;
    // The decoded strip of reduced rows [sa, sb).
    std::unique_ptr<Decoder> strip;
    int64_t sa = 0;
    int64_t sb = 0;
};

Tj2kView::Tj2kView() = default;

Tj2kView::~Tj2kView() = default;

bool Tj2kView::isOpen() const {
    return d != nullptr;
}

void Tj2kView::close() {
    d.reset();
    finfo = TViewInfo{};
}

int32_t Tj2kView::open(const std::string& filename) {
    close();
    auto impl = std::make_unique<Impl>();
    if (!impl->file.fileOpen(filename)) {
        lastError = "cannot open " + filename;
        return 1;
    }
    impl->src = std::make_unique<raster_p::TbyteSource>(impl->file);
    d = std::move(impl);
    return openSource();
}

int32_t Tj2kView::openMemory(std::string_view bytes) {
    close();
    d = std::make_unique<Impl>();
    d->src = std::make_unique<raster_p::TbyteSource>(bytes);
    return openSource();
}

int32_t Tj2kView::openSource() {
    lastError.clear();
    const raster_p::TbyteSource& src = *d->src;
    const auto fail = [&](const std::string& why) {
        lastError = why;
        close();
        return 2;
    };

    uint8_t head[12];
    if (src.read(0, head, 12) && std::memcmp(head, kJp2Signature, 12) == 0)
        d->format = OPJ_CODEC_JP2;
    else if (src.read(0, head, 4) && std::memcmp(head, kCodeStream, 4) == 0)
        d->format = OPJ_CODEC_J2K;
    else
        return fail("not a JPEG 2000 file");

    TViewInfo info;
    if (d->format == OPJ_CODEC_JP2) {
        // The boxes, for the GeoJP2 box and the GML of a GMLJP2 file. A damaged box ends the
        // walk, not the file: OpenJPEG judges the rest.
        Tgeoboxes found;
        int budget = kMaxBoxes;
        walkBoxes(src, 0, src.size(), 0, budget, found);
        if (!found.geoTiff.empty()) {
            raster_p::TtiffGeo geo;
            if (raster_p::readFirstDirectory(raster_p::TbyteSource(found.geoTiff), geo) &&
                std::isfinite(geo.scaleX) && geo.scaleX > 0) {
                const double sx = geo.scaleX;
                const double sy = std::isfinite(geo.scaleY) && geo.scaleY > 0 ? geo.scaleY : sx;
                double ox = 0;
                double oy = 0;
                raster_p::tieCorner(geo, sx, sy, ox, oy);
                if (std::isfinite(ox) && std::isfinite(oy)) {
                    info.fCellIncrementX = sx;
                    info.fCellIncrementY = -sy;
                    info.fOriginX = ox;
                    info.fOriginY = oy;
                    info.szProjection = "GEOJP2";
                    // ProjLinearUnitsGeoKey: 9002 the foot, 9003 the US survey foot.
                    info.eCellSizeUnits =
                        geo.linearUnits == 9002 || geo.linearUnits == 9003 ? 3 : 1;
                }
            }
        }
        if (info.szProjection == "RAW" && !found.gml.empty())
            (void)gmlGrid(found.gml, info, info.georefNote);
    }

    Decoder header;
    std::string error;
    if (!header.start(src, d->format, 0, error))
        return fail(error);
    const opj_image_t& image = *header.image;
    const opj_image_comp_t& c0 = image.comps[0];
    const int64_t w = c0.w;
    const int64_t h = c0.h;
    if (!r_BitBase::detail::sizeFits(w, h))
        return fail("the image's size is out of range");
    d->components = std::min<uint32_t>(image.numcomps, 4);
    for (uint32_t c = 0; c < d->components; ++c)
        if (image.comps[c].dx != 1 || image.comps[c].dy != 1 || image.comps[c].w != c0.w ||
            image.comps[c].h != c0.h)
            return fail("bands of other sizes than the image are not supported");
    d->gridX = image.x0;
    d->gridY = image.y0;
    info.nSizeX = static_cast<int32_t>(w);
    info.nSizeY = static_cast<int32_t>(h);
    info.nBands = static_cast<uint16_t>(std::min<uint32_t>(image.numcomps, 0xFFFF));
    info.bitDepth = image.numcomps >= 4 ? 32 : 24;
    if (info.szProjection == "RAW") {
        info.fOriginY = static_cast<double>(h);
    }
    int32_t resolutions = 1;
    if (opj_codestream_info_v2_t* cs = opj_get_cstr_info(header.codec)) {
        if (cs->m_default_tile_info.tccp_info) {
            uint32_t least = 33;
            for (uint32_t c = 0; c < std::min(cs->nbcomps, d->components); ++c)
                least = std::min(least, cs->m_default_tile_info.tccp_info[c].numresolutions);
            resolutions = static_cast<int32_t>(std::clamp<uint32_t>(least, 1, 33));
        }
        opj_destroy_cstr_info(&cs);
    }
    info.resolutions = resolutions;
    finfo = info;
    return 0;
}

int32_t Tj2kView::setView(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                          int32_t height) {
    if (!d)
        return 1;
    d->window = false;
    d->strip.reset();
    if (left < 0 || top < 0 || right > finfo.nSizeX || bottom > finfo.nSizeY || left >= right ||
        top >= bottom || width <= 0 || height <= 0 || width > kMaxLine || height > kMaxLine ||
        int64_t{width} * height > plat::gfx::kMaxDecodePixels) {
        lastError = "the window lies outside the file or its output is too large";
        return 3;
    }
    Impl& v = *d;
    v.refLeft = v.gridX + left;
    v.refRight = v.gridX + right;
    v.refTop = v.gridY + top;
    v.refBottom = v.gridY + bottom;
    // The coarsest level whose pixels are still at least as fine as the output's.
    v.reduce = 0;
    for (int32_t r = 1; r < finfo.resolutions && r < 31; ++r) {
        if (ceilShift(v.refRight, r) - ceilShift(v.refLeft, r) < width ||
            ceilShift(v.refBottom, r) - ceilShift(v.refTop, r) < height)
            break;
        v.reduce = r;
    }
    v.rl = ceilShift(v.refLeft, v.reduce);
    v.rr = ceilShift(v.refRight, v.reduce);
    v.rt = ceilShift(v.refTop, v.reduce);
    v.rb = ceilShift(v.refBottom, v.reduce);
    if (v.rr - v.rl > kMaxDecodedWidth) {
        lastError = "the window is too wide to decode at the file's resolutions";
        return 3;
    }
    v.width = width;
    v.height = height;
    v.next = 0;
    v.columns.resize(static_cast<std::size_t>(width));
    const int64_t span = v.rr - v.rl;
    for (int64_t j = 0; j < width; ++j)
        v.columns[static_cast<std::size_t>(j)] = v.rl + (2 * j + 1) * span / (2 * int64_t{width});
    v.window = true;
    return 0;
}

int32_t Tj2kView::windowReduction() const {
    return d && d->window ? d->reduce : 0;
}

namespace {

// The decoded samples of a reduced grid row for the output columns, as up to four bytes each.
struct LineSource {
    const opj_image_t* image;
    int64_t originX;
    int64_t originY;
    int64_t row;

    [[nodiscard]] uint8_t sample(uint32_t comp, int64_t column) const {
        if (comp >= image->numcomps)
            return 255;
        const opj_image_comp_t& c = image->comps[comp];
        const int64_t x = column - originX;
        const int64_t y = row - originY;
        if (!c.data || x < 0 || y < 0 || x >= c.w || y >= c.h)
            return 0;
        return toByte(c, c.data[y * c.w + x]);
    }
};

} // namespace

bool Tj2kView::readLineBGR(uint8_t* line) {
    return readLine(line, 3);
}

bool Tj2kView::readLineBGRA(uint8_t* line) {
    return readLine(line, 4);
}

bool Tj2kView::readLine(uint8_t* line, int bytes) {
    if (!d || !d->window || d->next >= d->height)
        return false;
    Impl& v = *d;
    const int64_t span = v.rb - v.rt;
    const int64_t row = v.rt + (2 * int64_t{v.next} + 1) * span / (2 * int64_t{v.height});
    ++v.next;
    if (!v.strip || row < v.sa || row >= v.sb) {
        // The next strip starts at this row and holds as many rows as the strip budget allows.
        const int64_t rows = std::max<int64_t>(1, kStripPixels / std::max<int64_t>(v.rr - v.rl, 1));
        v.sa = row;
        v.sb = std::min(v.rb, row + rows);
        v.strip = std::make_unique<Decoder>();
        std::string error;
        const int64_t y0 = std::max(v.refTop, v.sa << v.reduce);
        const int64_t y1 = std::min(v.refBottom, v.sb << v.reduce);
        bool decoded = v.strip->start(*v.src, v.format, static_cast<uint32_t>(v.reduce), error);
        if (decoded && v.strip->image->numcomps > 4) {
            const OPJ_UINT32 first[4] = {0, 1, 2, 3};
            decoded = opj_set_decoded_components(v.strip->codec, 4, first, OPJ_FALSE);
        }
        decoded =
            decoded &&
            opj_set_decode_area(v.strip->codec, v.strip->image, static_cast<OPJ_INT32>(v.refLeft),
                                static_cast<OPJ_INT32>(y0), static_cast<OPJ_INT32>(v.refRight),
                                static_cast<OPJ_INT32>(y1)) &&
            opj_decode(v.strip->codec, v.strip->stream, v.strip->image) &&
            opj_end_decompress(v.strip->codec, v.strip->stream);
        for (uint32_t c = 0; decoded && c < std::min<uint32_t>(v.strip->image->numcomps, 4); ++c)
            decoded = v.strip->image->comps[c].dx == 1 && v.strip->image->comps[c].dy == 1;
        if (!decoded) {
            lastError = error.empty() ? "the JPEG 2000 data cannot be decoded" : error;
            v.strip.reset();
            v.window = false;
            return false;
        }
    }
    const LineSource s{v.strip->image, v.rl, v.sa, row};
    const bool colour = v.strip->image->numcomps >= 3;
    for (int32_t j = 0; j < v.width; ++j) {
        const int64_t x = v.columns[static_cast<std::size_t>(j)];
        uint8_t* p = line + static_cast<std::ptrdiff_t>(j) * bytes;
        const uint8_t r = s.sample(0, x);
        p[0] = colour ? s.sample(2, x) : r;
        p[1] = colour ? s.sample(1, x) : r;
        p[2] = r;
        if (bytes == 4)
            p[3] = s.sample(3, x);
    }
    return true;
}

} // namespace qv
