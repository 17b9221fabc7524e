#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qv {

namespace plat::gfx {
class Bitmap;
}

// A PDF that could not be made or written; the text names the file and what failed.
class EPdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The writer of single-page PDF 1.5 files from finished 24-bit bitmaps. Each bitmap becomes one
// Flate-compressed RGB image placed on the page; the 14 standard fonts are declared in the page
// resources. The whole file is assembled in memory and written in one piece by EndDoc, to a
// temporary file beside the target that replaces it only when complete.
//
// Objects stand in the file in ascending number order: information 1, content stream 2, its
// length 3, outlines 4, fonts 5 to 18, page tree 19, resources 20, the images from 21, then the
// page, the catalogue and any objects the page refers to by key (addPageObject). Every line ends
// with CR LF; offsets are 64-bit and the cross-reference table holds 20-byte entries.
class TPDF {
public:
    TPDF();
    ~TPDF();
    TPDF(const TPDF&) = delete;
    TPDF& operator=(const TPDF&) = delete;

    // The page size in points (1/72 inch).
    int32_t FCanvasWidth = 612;
    int32_t FCanvasHeight = 792;
    std::string FFileName;
    std::string FTITLE;
    std::string FAuthor = "Quorvane";
    std::string FCreator = "Quorvane";
    std::string FKeywords;
    std::string FSubject;
    std::string FProducer = "Quorvane";
    int32_t FPageNumber = 0;
    bool FFileCompress = true;

    // The bitmap as a page widthmm wide, its height in the bitmap's proportions, the image
    // filling the page; written to PDFfile. `bm` is 24-bit with at least one pixel each way.
    // Raises EPdfError when the bitmap cannot be used or the file cannot be written; an existing
    // file of that name then stays as it was.
    void BMtoPDF(const plat::gfx::Bitmap& bm, double widthmm, const std::string& PDFfile);

    // Starts a document. With sizes, the page size comes from millimetres when widthMM is not 0.
    void BeginDoc();
    void BeginDoc(double widthMM, double heightMM);
    // Draws the bitmap with its top-left corner at (X, Y) points, Y down from the page top, at
    // `dpi` dots per inch.
    void DrawBitmap(double X, double Y, const plat::gfx::Bitmap& ABitmap, double dpi);
    // Draws the bitmap stretched over the rectangle of width W and height H points whose top-left
    // corner is at (X, Y), Y down from the page top. The pixels are embedded once, at the
    // bitmap's own resolution.
    void DrawBitmapIn(double X, double Y, double W, double H, const plat::gfx::Bitmap& ABitmap);
    // An object the page dictionary refers to under `key` (a name without its "/"), written
    // after the catalogue; `body` is its text between the "obj" and "endobj" lines.
    void addPageObject(const std::string& key, const std::string& body);
    // Writes the remaining objects, the cross-reference table and the trailer, and saves the
    // file. Raises EPdfError when the file cannot be written.
    void EndDoc();

    // The finished file after EndDoc (kept for callers that test or stream it).
    [[nodiscard]] const std::string& data() const { return PDF; }

    // A number as PDF writes it: "." as decimal point, at most four decimals, no trailing zeros.
    [[nodiscard]] static std::string pdfNumber(double v);
    // A text string's characters escaped for "(...)".
    [[nodiscard]] static std::string pdfText(const std::string& text);

private:
    std::string PDF;
    // Byte offset reached after the header and after each object in turn; entry k is the offset
    // of object k + 1.
    std::vector<uint64_t> ObjectOffsetList;
    int32_t CurrentObjectNum = 0;
    int32_t NumberofImages = 0;
    int32_t ParentNum = 0;
    int32_t ContentNum = 0;
    int32_t ResourceNum = 0;
    int32_t OutLinesNum = 0;
    int32_t CatalogNum = 0;
    std::vector<int32_t> FontNumberList;
    std::string sTempStream;              // the page's content operators
    std::vector<std::string> imageBodies; // each staged image object, without its "obj" line
    std::vector<std::pair<std::string, std::string>> pageObjects;

    // Appends one complete object: its number's line, the body and "endobj".
    void addObject(const std::string& body);
    void addObjectBytes(const std::string& bytes);
};

} // namespace qv
