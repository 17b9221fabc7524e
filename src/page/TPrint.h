#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/sys/Printing.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::plat::gfx {
class Bitmap;
class Canvas;
class DC;
} // namespace qv::plat::gfx

namespace qv {

class TPDF;
class TPrint;

// One row of the paper table. Sizes in metres; the margins are kept for the table's own sake.
struct Tpaper {
    int16_t windowsCode = 0;
    double width = 0;
    double Height = 0;
    double marginLeft = 15;
    double marginTop = 15;
    double marginRight = 15;
    double marginBottom = 15;
};

// The named paper sizes a page can take: row 0 the custom size, rows 1 and 2 the current
// printer's paper upright and turned, then ISO A5 to A0 and the US sizes, each upright and
// turned. Also holds the poster's edge trim and overlap.
class Tpapers {
public:
    explicit Tpapers(TPrint& owner);

    int32_t findex = 0;
    bool fcustom = true;
    std::vector<std::string> names;
    double customwidth;
    double customHeight;
    double trimMM = 5.0;
    double overlapMM = 10.0;

    [[nodiscard]] int32_t count() const { return static_cast<int32_t>(rows.size()); }
    [[nodiscard]] bool isCustom() const { return fcustom; }
    // The row, rows 0 to 2 first brought up to date with the custom size and the printer's paper.
    Tpaper& getPaper(int32_t index);
    Tpaper& item(int32_t index) { return getPaper(index); }
    // The row as it stands, without bringing rows 0 to 2 up to date.
    [[nodiscard]] const Tpaper& row(int32_t index) const {
        return rows.at(static_cast<std::size_t>(index));
    }
    // The row whose size is within 2 mm of the page's each way, searched from row 1 (from row 3
    // when excludecurrent); row 0 holding the asked size when none is.
    int32_t indexfromsize(double widthmm, double heightmm, bool excludecurrent = false);
    void setIndex(int32_t index);

private:
    void setPrinterRows();
    TPrint& print;
    std::vector<Tpaper> rows;
};

// The printer: the selected print queue (kept in the settings file), its resolution, paper and
// printable-area offsets, the orientation, and the printing of finished page bitmaps. A job is
// drawn on a canvas that covers the whole paper at the printer's resolution, its origin at the
// paper's top-left corner; `finish` sends it to the queue as a one-page PDF the size of the
// paper.
class TPrint : public TqvObject {
public:
    QV_CLASS_NAMES(TPrint, "r_print")

    TPrint();
    ~TPrint() override;
    TPrint(const TPrint&) = delete;
    TPrint& operator=(const TPrint&) = delete;

    // The largest bitmap in bytes that drawing for output may allocate; 0 means no limit.
    uint64_t maxBMsize = 200ull * 1048576;
    int32_t fmaxdpi = 600;
    std::string fname = "no printer";
    int32_t fdpi = 300;
    double fdotsPerMM = 300 / 25.4;
    double fprintdpmm = 300 / 25.4;
    int16_t fsizecode = 9;
    double fpaperwidth = 210;
    double fpaperheight = 297;
    int32_t xmargin = 0;
    int32_t ymargin = 0;
    int32_t pixelwidth = 2480;
    int32_t pixelheight = 3508;
    bool flandscape = false;
    bool fprinting = false;
    bool present = false;
    int32_t shadecaps = 0;
    int32_t copies = 1;
    double Xstretch = 1.0;
    double Ystretch = 1.0;
    std::unique_ptr<Tpapers> fpapers;
    // Why the last job could not be started or was not taken; empty after a job that was.
    std::string lasterror;
    // The printer set-up dialog, installed by the user interface: true when the user confirmed
    // a choice (which it has already applied). Without one, setUp changes nothing.
    std::function<bool(TPrint&)> onSetUp;

    // ---- printer
    void refresh();
    [[nodiscard]] std::string getPrinterName();
    void setPrinterName(const std::string& name);
    [[nodiscard]] std::string GetDefaultPrinter();
    // The print queues the printing service offers now.
    [[nodiscard]] std::vector<std::string> printerList() const;
    [[nodiscard]] std::string printername() { return getPrinterName(); }
    bool setUp();
    // The papers the selected queue offers; empty without a printer.
    [[nodiscard]] std::vector<plat::sys::PrinterMedia> mediaList() const;
    // Prints on the queue's paper of that media name from now on (empty: the queue's default
    // paper), then refreshes. A name the queue does not offer leaves its default paper.
    void setMedia(const std::string& name);
    // The chosen paper's media name; empty for the queue's default paper.
    [[nodiscard]] const std::string& media() const { return fmedia; }

    // ---- paper and orientation
    void setlandscape(bool value);
    [[nodiscard]] bool landscape() const { return flandscape; }
    [[nodiscard]] double getpaperwidth() const { return flandscape ? fpaperheight : fpaperwidth; }
    [[nodiscard]] double getpaperheight() const { return flandscape ? fpaperwidth : fpaperheight; }
    [[nodiscard]] double paperWidth() const { return getpaperwidth(); }
    [[nodiscard]] double paperHeight() const { return getpaperheight(); }
    [[nodiscard]] double rawPaperWidth() const { return fpaperwidth; }
    [[nodiscard]] double rawPaperHeight() const { return fpaperheight; }
    [[nodiscard]] double getleft() const;
    [[nodiscard]] double gettop() const;
    [[nodiscard]] double leftmargin() const { return getleft(); }
    [[nodiscard]] double topmargin() const { return gettop(); }
    [[nodiscard]] std::string getPaperName() const;
    [[nodiscard]] std::string papername() const { return getPaperName(); }
    [[nodiscard]] std::string getSizeString() const;
    [[nodiscard]] std::string papersize() const { return getSizeString(); }
    [[nodiscard]] int16_t PaperSizeCode() const { return fsizecode; }
    [[nodiscard]] int32_t dpi() const { return fdpi; }
    [[nodiscard]] double dotsPermm() const { return fdotsPerMM; }
    [[nodiscard]] double printdpmm() const { return fprintdpmm; }
    [[nodiscard]] bool isPrinting() const { return fprinting; }
    [[nodiscard]] Tpapers& papers() { return *fpapers; }
    [[nodiscard]] uint64_t MaximumBitmapSize() const { return maxBMsize; }
    [[nodiscard]] int32_t MaxDPI() const { return fmaxdpi; }

    // ---- printing
    // Opens a job: a white canvas over the whole paper in its current orientation, logical
    // (0, 0) at the paper's top-left corner, one unit per printer dot. Null, with lasterror set,
    // when there is no printer, or when the paper's bitmap at the printer's resolution is larger
    // than a bitmap for output may be (maxBMsize) or than the memory the machine has free: it is
    // refused before anything is allocated. printSheet prints such a paper in bands.
    plat::gfx::Canvas* start();
    [[nodiscard]] plat::gfx::Canvas* canvas() const { return fcanvas.get(); }
    // Ends the job and sends it to the queue titled "Quorvane", on the chosen paper, and waits
    // for the queue to print it. False, with lasterror saying why, when it could not be written,
    // the queue did not take it, or the queue took it and then failed it.
    [[nodiscard]] bool finish();
    // Prints one paper as one job, as start, drawing and finish do, but holding no more of the
    // paper's bitmap at a time than maxBMsize allows (and the machine has free): the paper is
    // drawn in bands of whole rows, top to bottom. `draw` draws the whole paper on the canvas
    // it is given, as on the canvas of start, and is called once for each band; what it draws
    // outside the band falls away. False, with lasterror saying why, when there is no printer,
    // not even a band of one row can be held, or the job is not printed.
    [[nodiscard]] bool printSheet(const std::function<void(plat::gfx::Canvas&)>& draw);
    // Stretches the whole bitmap into a rectangle of the job's canvas.
    void PrintBitmap(const TRect& DestRect, const plat::gfx::Bitmap& Bitmap);
    // The page bitmap at the page's physical size from the paper's top-left corner, at the
    // printer's dots per mm (with the stretch factors) or at `ppmm` when it is given.
    void PrintPageBitmap(const plat::gfx::Bitmap& Bitmap, double widthmm, double heightmm,
                         double ppmm = 0);

private:
    void noPrinter();
    void readSettings();
    // The job's document on the paper; false, with lasterror, without a printer.
    bool openJob();
    // The paper's size in dots in its current orientation.
    [[nodiscard]] int32_t sheetWidth() const;
    [[nodiscard]] int32_t sheetHeight() const;
    // The most rows of the paper's bitmap that may be held at once: by maxBMsize and the memory
    // the machine has free; 0 when not even one row may.
    [[nodiscard]] int32_t bandRows() const;
    // A white band of `rows` rows from row y0 of the paper, its canvas the job's; false, with
    // lasterror, when its bitmap cannot be made.
    bool beginBand(int32_t y0, int32_t rows);
    // The band drawn onto the job's page.
    void endBand();
    // Writes the job's document and sends it to the queue.
    bool closeJob();
    // Ends a job that is not sent; lasterror stays.
    void dropJob();

    // The selected queue; empty for none.
    std::string fqueue;
    // The paper chosen for the selected queue; empty for its default paper.
    std::string fmedia;
    std::unique_ptr<TPDF> fpdf;
    // The band being drawn: its first row on the paper, its bitmap, DC and canvas.
    int32_t fbandTop = 0;
    std::unique_ptr<plat::gfx::Bitmap> fpage;
    std::unique_ptr<plat::gfx::DC> fdc;
    std::unique_ptr<plat::gfx::Canvas> fcanvas;
};

// The printer; made by the first page model or page designer and kept until the program ends.
extern TPrint* print;

namespace r_print {
// Makes `print` when it does not exist yet.
TPrint& ensurePrint();
// The memory the machine has free for new allocations, in bytes; the largest value when it
// cannot be told. Output bitmaps are checked against it before they are allocated: the system
// may grant more than it has and end the program when the pages are first written.
[[nodiscard]] uint64_t freeMemory();
} // namespace r_print

} // namespace qv
