/*
 * Builds a one-page PDF in memory from bitmaps and saves it in one write. BeginDoc resets the
 * state and writes the header and information object, drawing calls add operators to sTempStream
 * and stage compressed images in imageBodies, and EndDoc numbers and appends everything else.
 * Objects refer to each other by numbers worked out before they are written, so the order of the
 * addObject calls is part of the format. Each append also records an offset for the
 * cross-reference table. BMtoPDF runs the whole sequence for a single picture.
 */
#include "page/TPDF.h"

#include "platform/gfx/Bitmap.h"
#include "platform/sys/FileIO.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace qv {

namespace {

const char* const kCRLF = "\r\n";

// The 14 standard fonts, F1 to F14.
const std::array<const char*, 14> kFonts{
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Symbol",      "ZapfDingbats"};

void line(std::string& out, const std::string& text) {
    out += text;
    out += kCRLF;
}

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t roundEven(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

// zlib data (with header and checksum, as the Flate filter expects) fed piece by piece, so that a
// large bitmap is never copied whole before it is compressed.
class Deflater {
public:
    Deflater() {
        if (deflateInit(&z_, Z_DEFAULT_COMPRESSION) != Z_OK)
            throw EPdfError("The PDF compressor could not start");
    }
    ~Deflater() { deflateEnd(&z_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void add(const uint8_t* data, std::size_t size) { run(data, size, Z_NO_FLUSH); }
    // Ends the stream and moves the result out, so it is called once, after the last add.
    std::string finish() {
        run(nullptr, 0, Z_FINISH);
        return std::move(out_);
    }

private:
    void run(const uint8_t* data, std::size_t size, int flush) {
        // zlib counts in 32 bits: feed at most 1 MiB at a time.
        constexpr std::size_t kChunk = 1 << 20;
        std::array<uint8_t, 65536> buf{};
        // The body has to run at least once, because finish passes no data but still needs deflate
        // called with Z_FINISH.
        do {
            const std::size_t part = std::min(size, kChunk);
            z_.next_in = const_cast<Bytef*>(data); // zlib does not write through next_in
            z_.avail_in = static_cast<uInt>(part);
            // The caller's flush mode applies to the last chunk only; ending the stream earlier
            // would cut off the chunks after it.
            const int f = part == size ? flush : Z_NO_FLUSH;
            int rc = Z_OK;
            do {
                z_.next_out = buf.data();
                z_.avail_out = static_cast<uInt>(buf.size());
                rc = deflate(&z_, f);
                // Z_BUF_ERROR is let through on purpose: it only says that no progress was
                // possible, as when the previous round filled the buffer exactly and nothing was
                // left over.
                if (rc == Z_STREAM_ERROR)
                    throw EPdfError("The PDF compressor failed");
                // The buffer may be only partly filled; its size less avail_out is what this round
                // produced. A full buffer may mean more output is waiting, so the loop goes round
                // again.
                out_.append(reinterpret_cast<const char*>(buf.data()), buf.size() - z_.avail_out);
            } while (z_.avail_out == 0 || (f == Z_FINISH && rc != Z_STREAM_END));
            // finish passes a null pointer, which must not be advanced.
            if (data)
                data += part;
            size -= part;
        } while (size > 0);
    }
    z_stream z_{};
    std::string out_;
};

// Local time as fourteen digits, year first, without a zone offset: half past two in the afternoon
// on 5 March 2024 gives 20240305143000.
std::string localStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

} // namespace

TPDF::TPDF() = default;
TPDF::~TPDF() = default;

// Uses to_chars so that the decimal point does not depend on the locale. 12.5 is written as
// "12.5000" and cut to "12.5".
std::string TPDF::pdfNumber(double v) {
    if (!std::isfinite(v))
        throw EPdfError("A PDF number is not finite");
    // Whole numbers are written without a point. The bound keeps the conversion to 64 bits within
    // range.
    if (v == std::trunc(v) && std::fabs(v) < 1e15)
        return std::to_string(static_cast<int64_t>(v));
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    std::string s(buf, res.ptr);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    // A tiny negative number such as -0.00001 rounds to "-0.0000" and is cut to "-0", which is
    // turned into "0" here.
    return s == "-0" ? "0" : s;
}

// Puts a backslash before brackets and backslashes, which would otherwise end the string or start
// an escape: "a(b)" becomes "a\(b\)". Other bytes pass unchanged.
std::string TPDF::pdfText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

void TPDF::BMtoPDF(const plat::gfx::Bitmap& bm, double widthmm, const std::string& PDFfile) {
    const int32_t w = bm.width();
    const int32_t h = bm.height();
    if (w < 1 || h < 1)
        throw EPdfError("The picture for " + PDFfile + " has no pixels");
    // Written as a negated comparison so that NaN is refused too.
    if (!(widthmm > 0) || !std::isfinite(widthmm))
        throw EPdfError("The page width for " + PDFfile + " is not a positive size");
    FFileName = PDFfile;
    // 25.4 mm make an inch and 72 points do as well. A width of 210 mm gives 595.28, rounded to
    // 595; for a bitmap of 2100 by 2970 pixels the height is 841.89, rounded to 842. The height
    // comes from the unrounded width, so the rounding error is not carried over.
    const double pw = widthmm / 25.4 * 72;
    FCanvasWidth = roundEven(pw);
    FCanvasHeight = roundEven(pw * h / w);
    BeginDoc();
    // The picture fills the media box exactly: the page's whole points are its size, so that
    // distances measured on the PDF match the picture's proportions.
    DrawBitmapIn(0, 0, FCanvasWidth, FCanvasHeight, bm);
    EndDoc();
}

void TPDF::BeginDoc(double widthMM, double heightMM) {
    // With a width of 0 both sizes keep their present values, and heightMM is ignored.
    if (widthMM != 0) {
        FCanvasWidth = roundEven(widthMM / 25.4 * 72);
        FCanvasHeight = roundEven(heightMM / 25.4 * 72);
    }
    BeginDoc();
}

// Clears what an earlier document left, so one writer can make several files. The page size, file
// name and descriptive texts are kept. The page size should be settled by now, since DrawBitmapIn
// uses the height to place pictures.
void TPDF::BeginDoc() {
    FPageNumber = 1;
    NumberofImages = 0;
    CurrentObjectNum = 0;
    FontNumberList.clear();
    ObjectOffsetList.clear();
    imageBodies.clear();
    pageObjects.clear();
    sTempStream.clear();
    PDF.clear();

    line(PDF, "%PDF-1.5");
    // The header is 8 characters and CR LF, so object 1 starts at offset 10.
    ObjectOffsetList.push_back(PDF.size());

    std::string info;
    line(info, "<<");
    line(info, "/Producer (" + pdfText(FProducer) + ")");
    line(info, "/Author (" + pdfText(FAuthor) + ")");
    line(info, "/CreationDate (D:" + localStamp() + ")");
    line(info, "/Creator (" + pdfText(FCreator) + ")");
    line(info, "/Keywords (" + pdfText(FKeywords) + ")");
    line(info, "/Subject (" + pdfText(FSubject) + ")");
    line(info, "/Title (" + pdfText(FTITLE) + ")");
    line(info, "/ModDate ()");
    line(info, ">>");
    // Must be the first object added, because the trailer names object 1 as the information.
    addObject(info);
}

void TPDF::DrawBitmap(double X, double Y, const plat::gfx::Bitmap& ABitmap, double dpi) {
    if (!(dpi > 0) || !std::isfinite(dpi))
        throw EPdfError("A picture's resolution for the PDF is not positive");
    // Points per pixel: at 300 dpi this is 0.24, so 1200 pixels cover 288 points, or 4 inches.
    const double a = 72 / dpi;
    DrawBitmapIn(X, Y, ABitmap.width() * a, ABitmap.height() * a, ABitmap);
}

void TPDF::DrawBitmapIn(double X, double Y, double W, double H, const plat::gfx::Bitmap& ABitmap) {
    const int32_t w = ABitmap.width();
    const int32_t h = ABitmap.height();
    if (ABitmap.format() != plat::gfx::PixelFormat::Bgr24 || w < 1 || h < 1)
        throw EPdfError("A PDF picture must be a 24-bit bitmap with pixels");
    // The number ties three places together: the operator below, the image's own name and the
    // resource entry that EndDoc writes as /Im with the same number.
    const int32_t n = ++NumberofImages;

    // The q and Q pair confines the matrix to this picture; without it the next picture would be
    // scaled by it as well.
    line(sTempStream, "q");
    // An image fills the unit square, which the matrix stretches to W by H. PDF counts y upwards
    // from the page bottom, so the lower edge is needed: on a page 792 high, Y = 72 and H = 288
    // give 432.
    line(sTempStream, pdfNumber(W) + " 0 0 " + pdfNumber(H) + " " + pdfNumber(X) + " " +
                          pdfNumber(FCanvasHeight - Y - H) + " cm");
    line(sTempStream, "/Im" + std::to_string(n) + " Do");
    line(sTempStream, "Q");

    // Rows from the top, each pixel's bytes from blue, green, red to red, green, blue, no padding.
    Deflater z;
    std::vector<uint8_t> row(static_cast<std::size_t>(w) * 3);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = ABitmap.scanLine(y);
        uint8_t* out = row.data();
        for (const uint8_t* end = src + row.size(); src != end; src += 3, out += 3) {
            out[0] = src[2];
            out[1] = src[1];
            out[2] = src[0];
        }
        z.add(row.data(), row.size());
    }
    const std::string packed = z.finish();

    std::string body;
    line(body, "<< /Type /XObject");
    line(body, "/Subtype /Image");
    line(body, "/Width " + std::to_string(w));
    line(body, "/Height " + std::to_string(h));
    line(body, "/ColorSpace /DeviceRGB");
    line(body, "/BitsPerComponent 8");
    // Counts the compressed bytes alone, which is why they are made before the dictionary; the
    // line end after the data is not included.
    line(body, "/Length " + std::to_string(packed.size()));
    line(body, "/Name /Im" + std::to_string(n));
    line(body, "/Filter [/FlateDecode]");
    line(body, ">>");
    line(body, "stream");
    body += packed;
    body += kCRLF;
    line(body, "endstream");
    // Held back without an object number, since images come after the fonts and resources, which
    // EndDoc writes.
    imageBodies.push_back(std::move(body));
}

void TPDF::addPageObject(const std::string& key, const std::string& body) {
    pageObjects.emplace_back(key, body);
}

void TPDF::addObjectBytes(const std::string& bytes) {
    PDF += bytes;
    // Recorded after the append, so the new entry is the start of the next object. The list is
    // therefore one longer than the number of objects, and its last entry is where the
    // cross-reference table begins.
    ObjectOffsetList.push_back(PDF.size());
}

void TPDF::addObject(const std::string& body) {
    ++CurrentObjectNum;
    std::string obj = std::to_string(CurrentObjectNum) + " 0 obj" + kCRLF + body;
    line(obj, "endobj");
    addObjectBytes(obj);
}

// Appends the rest of the document in the fixed order its references assume, then the table and
// trailer. It relies on BeginDoc having added the information object and on all drawing being
// done.
void TPDF::EndDoc() {
    // The content stream; "endstream" follows the compressed operators directly.
    ContentNum = ++CurrentObjectNum;
    std::string content = std::to_string(ContentNum) + " 0 obj" + kCRLF;
    // The length is given as a reference to the following object, so the addObject call after this
    // stream must be the one that writes it: the stream is object 2 and its length object 3.
    line(content, "<< /Length " + std::to_string(ContentNum + 1) + " 0 R");
    line(content, "/Filter [/FlateDecode]");
    line(content, " >>");
    line(content, "stream");
    Deflater z;
    z.add(reinterpret_cast<const uint8_t*>(sTempStream.data()), sTempStream.size());
    const std::string packed = z.finish();
    content += packed;
    line(content, "endstream");
    line(content, "endobj");
    addObjectBytes(content);

    addObject(std::to_string(packed.size()) + kCRLF);

    OutLinesNum = CurrentObjectNum + 1;
    addObject(std::string("<< /Type /Outlines") + kCRLF + "/Count 0" + kCRLF + ">>" + kCRLF);

    for (std::size_t k = 0; k < kFonts.size(); ++k) {
        std::string font;
        line(font, "<< /Type /Font");
        line(font, "/Subtype /Type1");
        line(font, "/Name /F" + std::to_string(k + 1));
        line(font, std::string("/BaseFont /") + kFonts[k]);
        line(font, "/Encoding /WinAnsiEncoding");
        line(font, ">>");
        addObject(font);
        // Kept for the resource dictionary, where position k stands for the font name /F followed
        // by k + 1.
        FontNumberList.push_back(CurrentObjectNum);
    }

    const int32_t images = NumberofImages;
    // These numbers are predicted, not read back. With two images the page tree is 19, the
    // resources 20, the images 21 and 22, the page 23 and the catalogue 24. An object added or
    // moved below without changing this sum would make the references point to the wrong objects.
    ParentNum = CurrentObjectNum + 1;
    ResourceNum = ParentNum + 1;
    const int32_t firstImage = ResourceNum + 1;
    const int32_t pageNum = firstImage + images;
    CatalogNum = pageNum + 1;

    std::string pages;
    line(pages, "<< /Type /Pages");
    line(pages, "/Kids [");
    line(pages, std::to_string(pageNum) + " 0 R");
    line(pages, "]");
    line(pages, "/Count " + std::to_string(FPageNumber));
    line(pages, ">>");
    addObject(pages);

    std::string res;
    line(res, "<< /ProcSet [ /PDF /Text /ImageC]");
    line(res, "/XObject << ");
    for (int32_t i = 1; i <= images; ++i)
        line(res, "/Im" + std::to_string(i) + " " + std::to_string(ResourceNum + i) + " 0 R");
    line(res, ">>");
    line(res, "/Font << ");
    for (std::size_t k = 0; k < FontNumberList.size(); ++k)
        line(res, "/F" + std::to_string(k + 1) + " " + std::to_string(FontNumberList[k]) + " 0 R ");
    line(res, ">>");
    line(res, ">>");
    addObject(res);

    // Staged in drawing order, so picture i receives the number ResourceNum + i that its resource
    // entry names.
    for (const std::string& body : imageBodies)
        addObject(body);
    imageBodies.clear();

    std::string page;
    line(page, "<< /Type /Page");
    line(page, "/Parent " + std::to_string(ParentNum) + " 0 R");
    line(page, "/MediaBox [ 0 0 " + std::to_string(FCanvasWidth) + " " +
                   std::to_string(FCanvasHeight) + "]");
    line(page, "/Contents " + std::to_string(ContentNum) + " 0 R");
    line(page, "/Resources " + std::to_string(ResourceNum) + " 0 R");
    // The extra objects follow the catalogue in the order they were added, so entry i has the
    // number CatalogNum + 1 + i.
    for (std::size_t i = 0; i < pageObjects.size(); ++i)
        line(page, "/" + pageObjects[i].first + " " +
                       std::to_string(CatalogNum + 1 + static_cast<int32_t>(i)) + " 0 R");
    line(page, ">>");
    addObject(page);

    std::string cat;
    line(cat, "<< /Type /Catalog");
    line(cat, "/Pages " + std::to_string(ParentNum) + " 0 R");
    line(cat, "/Outlines " + std::to_string(OutLinesNum) + " 0 R");
    line(cat, ">>");
    addObject(cat);

    for (const auto& [key, body] : pageObjects)
        addObject(body);

    // One more than the highest object number, because the table also counts the free entry 0.
    // With one image the catalogue is 23, and without extra objects S is 24.
    const int32_t S = CurrentObjectNum + 1;
    const uint64_t xrefAt = ObjectOffsetList.back();
    // Ten digits hold offsets below 10^10 bytes; a larger file cannot be described.
    if (xrefAt > 9999999999ULL)
        throw EPdfError("The PDF " + FFileName + " would be larger than a PDF can describe");
    std::string xref;
    line(xref, "xref");
    line(xref, "0 " + std::to_string(S));
    line(xref, "0000000000 65535 f");
    char entry[32];
    // Object k + 1 starts at entry k. Each text is 18 characters, and CR LF brings it to the 20
    // bytes that readers rely on to find an entry by its number.
    for (int32_t k = 0; k < S - 1; ++k) {
        std::snprintf(
            entry, sizeof entry, "%010llu 00000 n",
            static_cast<unsigned long long>(ObjectOffsetList[static_cast<std::size_t>(k)]));
        line(xref, entry);
    }
    line(xref, "trailer");
    line(xref, "<< /Size " + std::to_string(S));
    line(xref, "/Root " + std::to_string(CatalogNum) + " 0 R");
    line(xref, "/Info 1 0 R");
    line(xref, ">>");
    line(xref, "startxref");
    line(xref, std::to_string(xrefAt));
    line(xref, "%%EOF");
    // Added before the save, so data() returns the complete file even when the write below fails.
    PDF += xref;

    std::string error;
    if (!plat::writeFileAtomic(FFileName, PDF, &error))
        throw EPdfError("The PDF " + FFileName + " could not be written: " + error);
}

} // namespace qv
