/*
 * Holds the table of paper sizes and the selected print queue, and turns drawing into a one-page
 * PDF that goes to that queue. Choosing a queue, a medium or an orientation ends in refresh, which
 * reads the queue's metrics again into the fields that the paper rows and the jobs use. A job runs
 * through openJob, then beginBand, drawing and endBand, then closeJob, which writes and sends the
 * document. start and finish hold the whole sheet as a single band, while printSheet repeats the
 * drawing over as many bands as memory demands. The fprinting flag marks an open job, so every way
 * out after openJob has to pass through closeJob or dropJob.
 */
#include "page/TPrint.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/r_base.h"
#include "page/TPDF.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/sys/Printing.h"
#include "platform/sys/Report.h"
#include "raster/draw/TbitMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <stdexcept>

namespace qv {

TPrint* print = nullptr;

namespace {

// Owns the object that `print` points to; `print` itself is a plain alias and must not be deleted.
std::unique_ptr<TPrint> printOwner;

// Halves go to the even neighbour under the default rounding mode, so 2.5 gives 2 and 3.5 gives 4.
// The result must fit 32 bits.
int32_t rnd(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

// For captions only: 215.9 shows as 216, while the paper row keeps its exact size.
std::string whole(double mm) {
    return std::to_string(rnd(mm));
}

// " " + the orientation word of a size ("portrait" when higher than wide, "landscape" when wider,
// nothing when square), then "  (w x hmm)".
std::string sizeCaption(const std::string& base, double w, double h) {
    std::string s = base;
    if (h > w)
        s += " " + word("printing", "portrait");
    else if (h < w)
        s += " " + word("printing", "landscape");
    return s + "  (" + whole(w) + " x " + whole(h) + "mm)";
}

} // namespace

// ---------------------------------------------------------------- Tpapers

Tpapers::Tpapers(TPrint& owner)
    : customwidth(1000 * std::pow(2.0, -0.25) / 4), customHeight(1000 * std::pow(2.0, 0.25) / 4),
      print(owner) {
    // Takes millimetres and stores metres. Row and caption are pushed together, because one index
    // serves both lists.
    auto add = [this](const std::string& caption, double w, double h) {
        Tpaper p;
        p.width = w / 1000;
        p.Height = h / 1000;
        rows.push_back(p);
        names.push_back(caption);
    };
    // Upright first, then turned, so each size takes two neighbouring rows. After the three
    // special rows, A5 has rows 3 and 4, A4 rows 5 and 6. Callers hold these indexes, so a size
    // put in the middle shifts all rows after it.
    auto pair = [&](const std::string& base, double w, double h) {
        add(sizeCaption(base, w, h), w, h);
        add(sizeCaption(base, h, w), h, w);
    };
    add(word("printing", "Custom"), customwidth, customHeight);
    // The -1 only holds the place: setPrinterRows writes the real size before getPaper or
    // indexfromsize uses rows 1 and 2.
    add(word("print", "Current printer paper - portrait"), -1, 0);
    add(word("print", "Current printer paper - landscape"), -1, 0);
    // The ISO sizes from the rule: A0 is p x q with p = 1000 x 2^(-1/4) mm and q = p x sqrt 2,
    // each smaller size half of the one before, rounded to whole millimetres.
    const double p = 1000 * std::pow(2.0, -0.25);
    const double q = p * std::sqrt(2.0);
    // Width and height of A5 up to A0, upright, in the order of isoNames. For A4, p / 4 = 210.22
    // and q / 4 = 297.30, which round to 210 x 297.
    const double iso[][2] = {{q / 8, p / 4}, {p / 4, q / 4}, {q / 4, p / 2},
                             {p / 2, q / 2}, {q / 2, p},     {p, q}};
    const char* isoNames[] = {"A5", "A4", "A3", "A2", "A1", "A0"};
    for (int i = 0; i < 6; ++i)
        pair(isoNames[i], std::nearbyint(iso[i][0]), std::nearbyint(iso[i][1]));
    pair("ANS1 A (US " + word("printing", "Letter") + ")", 215.9, 279.4);
    pair("ANS1 B (US " + word("printing", "Tabloid") + ")", 279.4, 431.8);
    pair("ANS1 C", 431.8, 558.8);
    pair("ANS1 D", 558.8, 863.6);
    pair("ANS1 E", 863.6, 1117.6);
    setIndex(0);
}

// Takes the unturned paper fields, not getpaperwidth, so that row 1 stays the unturned paper and
// row 2 the turned one whatever the current orientation.
void Tpapers::setPrinterRows() {
    rows[1].width = print.fpaperwidth / 1000;
    rows[1].Height = print.fpaperheight / 1000;
    rows[2].width = print.fpaperheight / 1000;
    rows[2].Height = print.fpaperwidth / 1000;
}

// Returns a reference into the table itself, so a change made through it alters the row. A bad
// index throws rather than falling back to the custom row.
Tpaper& Tpapers::getPaper(int32_t index) {
    if (index < 0 || index >= count())
        throw std::out_of_range("no paper row " + std::to_string(index));
    if (index <= 2) {
        // Row 0 is rebuilt from customwidth and customHeight each time. A size that indexfromsize
        // left there is therefore lost at the next call for rows 0 to 2; read it with row() first,
        // or store it in the custom fields.
        rows[0].width = customwidth / 1000;
        rows[0].Height = customHeight / 1000;
        names[0] = word("print", "Custom") + "  (" + whole(customwidth) + " x " +
                   whole(customHeight) + "mm)";
        setPrinterRows();
        const double w = print.fpaperwidth;
        const double h = print.fpaperheight;
        names[1] = word("print", "Current printer paper - portrait") + "  (" + whole(w) + " x " +
                   whole(h) + "mm)";
        names[2] = word("print", "Current printer paper - landscape") + "  (" + whole(h) + " x " +
                   whole(w) + "mm)";
    }
    return rows[static_cast<std::size_t>(index)];
}

// The first match wins and width and height are not interchangeable. 211 x 296 finds A4 upright,
// row 5, when excludecurrent is set; without it, row 1 answers first if the printer holds A4. A
// miss overwrites row 0 but leaves the current index and the custom fields alone.
int32_t Tpapers::indexfromsize(double widthmm, double heightmm, bool excludecurrent) {
    setPrinterRows();
    for (int32_t i = excludecurrent ? 3 : 1; i < count(); ++i)
        if (std::abs(rows[static_cast<std::size_t>(i)].width * 1000 - widthmm) <= 2 &&
            std::abs(rows[static_cast<std::size_t>(i)].Height * 1000 - heightmm) <= 2)
            return i;
    rows[0].width = widthmm / 1000;
    rows[0].Height = heightmm / 1000;
    return 0;
}

// The index is not checked here; an impossible one shows up when getPaper throws.
void Tpapers::setIndex(int32_t index) {
    findex = index;
    fcustom = index == 0;
}

// ---------------------------------------------------------------- TPrint

TPrint::TPrint() : fpapers(std::make_unique<Tpapers>(*this)) {
    setproc("Create");
    try {
        seterr("settings");
        readSettings();
        seterr("printer");
        std::string name = getPrinterName();
        // The default queue is already in `name`, so settings that cannot be read still leave a
        // printer to try.
        try {
            name = r_base::settings().readString("settings", "current printer", name);
        } catch (const std::exception& e) {
            log(std::string("no settings: ") + e.what());
        }
        setPrinterName(name);
    } catch (const std::exception& e) {
        plat::report(plat::ReportKind::Error, "Create: " + std::string(e.what()));
    }
    setproc("");
}

// The raster renderer holds the address of maxBMsize. It is cleared only if it is this object's,
// so another TPrint going away does not cut the link.
TPrint::~TPrint() {
    if (r_raster::printMaxBMsize == &maxBMsize)
        r_raster::printMaxBMsize = nullptr;
}

void TPrint::readSettings() {
    try {
        const TQVini& ini = r_base::settings();
        // A size or resolution that is not positive would forbid every bitmap or every print:
        // such a value takes the default.
        const int32_t mib = ini.readInteger("settings", "max printer bitmap size", 200);
        // Widened to 64 bits before the product: 4096 MiB is 2^32 bytes and would not fit 32 bits.
        maxBMsize = static_cast<uint64_t>(mib > 0 ? mib : 200) * 1048576u;
        const int32_t maxdpi = ini.readInteger("settings", "max printer dpi", 600);
        fmaxdpi = maxdpi > 0 ? maxdpi : 600;
    } catch (const std::exception& e) {
        log(std::string("no settings: ") + e.what());
    }
}

std::vector<std::string> TPrint::printerList() const {
    return plat::sys::printerNames();
}

// Stands in an upright A4 sheet at 300 dpi, so that layout still has usable figures: 210 / 25.4 x
// 300 gives 2480 dots and 297 / 25.4 x 300 gives 3508. Keep the figures in step with each other.
// fqueue is untouched, so the selection survives.
void TPrint::noPrinter() {
    fname = "no printer";
    fdpi = 300;
    fdotsPerMM = 300 / 25.4;
    xmargin = 0;
    ymargin = 0;
    fpaperwidth = 210;
    fpaperheight = 297;
    fsizecode = 9;
    pixelwidth = 2480;
    pixelheight = 3508;
    flandscape = false;
    present = false;
}

// Brings the printer fields in line with fqueue and fmedia. A queue that is not listed counts as
// no printer, but its name stays selected and a later refresh can find it again.
void TPrint::refresh() {
    log("refresh");
    const std::vector<std::string> list = printerList();
    bool listed = false;
    for (const auto& n : list)
        listed = listed || n == fqueue;
    if (fqueue.empty() || !listed) {
        const bool land = flandscape;
        noPrinter();
        // The orientation is the program's own choice, kept whichever printer is there.
        flandscape = land;
        log("refresh end");
        return;
    }
    present = true;
    // The queue's paper has no driver code: sizes come from its media.
    fsizecode = 0;
    shadecaps = 0;
    const auto m = plat::sys::printerMetrics(fqueue, fmedia);
    // The chosen paper by the queue's own name for it; a paper the queue no longer offers gives
    // way to its default paper.
    if (m && !fmedia.empty())
        fmedia = m->media;
    if (!m || m->pixelWidth <= 0 || m->pixelHeight <= 0 || m->dpi <= 0) {
        // The queue exists but gives no usable metrics: the A4 figures are borrowed, and present
        // is set again so that openJob still accepts the queue.
        const bool land = flandscape;
        noPrinter();
        flandscape = land;
        present = true;
        fsizecode = 0;
    } else {
        fdpi = m->dpi;
        fdotsPerMM = fdpi / 25.4;
        xmargin = m->offsetX;
        ymargin = m->offsetY;
        pixelwidth = m->pixelWidth;
        pixelheight = m->pixelHeight;
        // Rounded to tenths of a millimetre: 209.97 becomes 210.0, while 215.9 stays as it is.
        fpaperwidth = std::nearbyint(m->widthMM * 10) / 10;
        fpaperheight = std::nearbyint(m->heightMM * 10) / 10;
    }
    fname = fqueue;
    log("refresh end");
}

std::string TPrint::GetDefaultPrinter() {
    log("get default");
    const std::string name = plat::sys::defaultPrinterName();
    log(name);
    return name;
}

// The selected queue's name even when it is no longer listed; the system default is asked for only
// when none is selected.
std::string TPrint::getPrinterName() {
    log("getPrinterName");
    if (!fqueue.empty()) {
        log("getPrinterName2 " + fqueue);
        return fqueue;
    }
    return GetDefaultPrinter();
}

// A name that is not listed leaves the selected queue and its paper as they were, yet the refresh
// still runs.
void TPrint::setPrinterName(const std::string& name) {
    log("setPrinterName " + name);
    const std::vector<std::string> list = printerList();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == name) {
            log("setPrinterName " + std::to_string(i));
            // A paper chosen for one queue means nothing to another.
            if (fqueue != name)
                fmedia.clear();
            fqueue = name;
            // Failing to store the name is only logged; the choice still holds for this run.
            try {
                r_base::settings().writestring("settings", "current printer", name);
            } catch (const std::exception& e) {
                log(std::string("current printer not stored: ") + e.what());
            }
            break;
        }
    log("printer papers");
    refresh();
}

// False both without a dialog and when the user declines; neither case refreshes.
bool TPrint::setUp() {
    if (!onSetUp)
        return false;
    if (!onSetUp(*this))
        return false;
    refresh();
    return true;
}

std::vector<plat::sys::PrinterMedia> TPrint::mediaList() const {
    if (fqueue.empty())
        return {};
    return plat::sys::printerMedia(fqueue);
}

// The name is set before refresh, which passes it to the metrics query and then replaces it with
// the paper the queue actually reports.
void TPrint::setMedia(const std::string& name) {
    fmedia = name;
    refresh();
}

void TPrint::setlandscape(bool value) {
    flandscape = value;
    refresh();
}

// Dots to millimetres: 50 dots at 300 dpi are 4.23 mm. On a turned sheet the two offsets change
// places, here and in gettop.
double TPrint::getleft() const {
    return (flandscape ? ymargin : xmargin) / fdotsPerMM;
}

double TPrint::gettop() const {
    return (flandscape ? xmargin : ymargin) / fdotsPerMM;
}

std::string TPrint::getPaperName() const {
    return " (" + word("publish", flandscape ? "landscape" : "portrait") + ")";
}

std::string TPrint::getSizeString() const {
    if (!units)
        return whole(getpaperwidth()) + "mm x " + whole(getpaperheight()) + "mm";
    return units->PaperDim(getpaperwidth() / 1000) + units->PaperUnitStr() + " x " +
           units->PaperDim(getpaperheight() / 1000) + units->PaperUnitStr();
}

// ---------------------------------------------------------------- printing

bool TPrint::openJob() {
    lasterror.clear();
    if (!present || fqueue.empty()) {
        lasterror = word("print", "No printer is set up");
        return false;
    }
    fpdf = std::make_unique<TPDF>();
    fpdf->FTITLE = "Quorvane";
    fpdf->BeginDoc(getpaperwidth(), getpaperheight());
    // fprintdpmm keeps the resolution of the latest job, since refresh changes fdotsPerMM but not
    // this copy.
    fdotsPerMM = fdpi / 25.4;
    fprintdpmm = fdotsPerMM;
    fprinting = true;
    return true;
}

int32_t TPrint::sheetWidth() const {
    return flandscape ? pixelheight : pixelwidth;
}

int32_t TPrint::sheetHeight() const {
    return flandscape ? pixelwidth : pixelheight;
}

// A row of 2480 dots takes 7440 bytes, so a limit of 10 MiB allows 10485760 / 7440 = 1409 rows.
// With 200 MiB the quotient exceeds the sheet and is cut to its height, which also keeps the cast
// in range.
int32_t TPrint::bandRows() const {
    const uint64_t stride = plat::gfx::strideFor(sheetWidth(), plat::gfx::PixelFormat::Bgr24);
    // At most half of what is free, so that the job's own document and the rest of the program
    // still find memory beside the band.
    const uint64_t limit = maxBMsize > 0 ? maxBMsize : std::numeric_limits<uint64_t>::max();
    const uint64_t bytes = std::min(limit, r_print::freeMemory() / 2);
    if (stride == 0)
        return 0;
    return static_cast<int32_t>(
        std::min<uint64_t>(bytes / stride, static_cast<uint64_t>(sheetHeight())));
}

bool TPrint::beginBand(int32_t y0, int32_t rows) {
    const int32_t w = sheetWidth();
    try {
        fpage = std::make_unique<plat::gfx::Bitmap>(w, rows, plat::gfx::PixelFormat::Bgr24);
    } catch (const std::exception& e) {
        lasterror = "The paper's band of " + std::to_string(w) + " x " + std::to_string(rows) +
                    " dots cannot be held: " + e.what();
        return false;
    }
    fbandTop = y0;
    fdc = std::make_unique<plat::gfx::DC>(fpage.get());
    // Drawing code that asks the device for its resolution, as TRtfRender::Draw does, gets the
    // printer's dpi from here.
    plat::gfx::DeviceCaps caps;
    caps.logPixelsX = fdpi;
    caps.logPixelsY = fdpi;
    caps.technology = plat::gfx::DT_RASPRINTER;
    fdc->setDeviceCaps(caps);
    // White paper.
    fpage->fillBytes(0xFF);
    // The band's device holds the paper's rows from y0: logical (0, 0) stays the paper's
    // physical corner, so no shift by the printable-area offsets is needed either.
    fdc->setWindowOrg(0, y0);
    fcanvas = std::make_unique<plat::gfx::Canvas>(fdc.get());
    return true;
}

void TPrint::endBand() {
    // Canvas and DC go before the bitmap they draw on. The bitmap then moves to a local, so it is
    // freed even if placing it throws.
    fcanvas.reset();
    fdc.reset();
    const std::unique_ptr<plat::gfx::Bitmap> band = std::move(fpage);
    if (!band || !fpdf)
        return;
    // The band's dots at the printer's resolution, so that the printer takes each dot as it was
    // drawn.
    const double pointsPerDot = 72.0 / fdpi;
    fpdf->DrawBitmapIn(0, fbandTop * pointsPerDot, band->width() * pointsPerDot,
                       band->height() * pointsPerDot, *band);
}

void TPrint::dropJob() {
    fcanvas.reset();
    fdc.reset();
    fpage.reset();
    fpdf.reset();
    fprinting = false;
}

bool TPrint::closeJob() {
    // The document leaves the member and the flag is cleared first, so no failure below can leave
    // a job open.
    const std::unique_ptr<TPDF> pdf = std::move(fpdf);
    fprinting = false;
    if (!pdf)
        return false;
    std::string file;
    try {
        // A missing `os` and an empty name end alike, in the exception caught below, whose text
        // becomes lasterror.
        file = os ? os->tempfilename("pdf") : std::string();
        if (file.empty())
            throw EPdfError("no temporary folder for the print job");
        pdf->FFileName = file;
        pdf->EndDoc();
    } catch (const std::exception& e) {
        lasterror = e.what();
        if (!file.empty())
            std::remove(file.c_str());
        return false;
    }
    // An empty result means success, which the return value relies on.
    lasterror = plat::sys::printPdfFile(fqueue, file, "Quorvane", fmedia);
    // CUPS keeps its own copy of a job it took.
    std::remove(file.c_str());
    if (!lasterror.empty())
        log("print job refused: " + lasterror);
    return lasterror.empty();
}

// While a job is open, a further call hands back the same canvas instead of starting anew.
plat::gfx::Canvas* TPrint::start() {
    if (fprinting)
        return fcanvas.get();
    if (!openJob())
        return nullptr;
    const int32_t w = sheetWidth();
    const int32_t h = sheetHeight();
    if (bandRows() < h) {
        const double mb =
            static_cast<double>(plat::gfx::strideFor(w, plat::gfx::PixelFormat::Bgr24)) * h /
            1048576;
        dropJob();
        lasterror = "The paper of " + std::to_string(w) + " x " + std::to_string(h) + " dots (" +
                    Tos::DoubleToStrUK(0, mb) +
                    " MB) is larger than a print may hold at once; it is printed in bands";
        return nullptr;
    }
    if (!beginBand(0, h)) {
        dropJob();
        return nullptr;
    }
    return fcanvas.get();
}

bool TPrint::finish() {
    if (!fprinting)
        return false;
    // If the band cannot be placed, the job is dropped and nothing reaches the queue.
    try {
        endBand();
    } catch (const std::exception& e) {
        dropJob();
        lasterror = e.what();
        return false;
    }
    return closeJob();
}

bool TPrint::printSheet(const std::function<void(plat::gfx::Canvas&)>& draw) {
    if (fprinting) {
        lasterror = "a print job is open already";
        return false;
    }
    if (!openJob())
        return false;
    const int32_t h = sheetHeight();
    // Measured once, so that all bands but the last have the same height even if free memory
    // changes meanwhile.
    const int32_t rows = bandRows();
    if (rows < 1) {
        dropJob();
        lasterror = "Not even one row of the paper's " + std::to_string(sheetWidth()) +
                    " dots can be held for printing";
        return false;
    }
    try {
        // With 3508 rows and 1409 per band, the bands hold 1409, 1409 and 690 rows. A failure in
        // any of them drops the whole job, since only closeJob sends.
        for (int32_t y0 = 0; y0 < h; y0 += rows) {
            if (!beginBand(y0, std::min(rows, h - y0))) {
                dropJob();
                return false;
            }
            // Each band has a new canvas, so `draw` must set its pens, fonts and modes again on
            // each call.
            draw(*fcanvas);
            endBand();
        }
    } catch (const std::exception& e) {
        dropJob();
        lasterror = e.what();
        return false;
    }
    return closeJob();
}

// Does nothing outside a job, when there is no canvas.
void TPrint::PrintBitmap(const TRect& DestRect, const plat::gfx::Bitmap& Bitmap) {
    if (!fcanvas)
        return;
    fcanvas->setCopyMode(plat::gfx::SRCCOPY);
    fcanvas->stretchDraw(DestRect, Bitmap);
}

// 210 mm at 300 dpi is 210 x 11.811 = 2480 dots, with both stretch factors at 1. A `ppmm` of zero
// or less means the printer's own resolution.
void TPrint::PrintPageBitmap(const plat::gfx::Bitmap& Bitmap, double widthmm, double heightmm,
                             double ppmm) {
    const double dpmm = ppmm > 0 ? ppmm : fdotsPerMM;
    PrintBitmap(TRect{0, 0, rnd(widthmm * dpmm * Xstretch), rnd(heightmm * dpmm * Ystretch)},
                Bitmap);
}

// ---------------------------------------------------------------- the one printer

uint64_t r_print::freeMemory() {
    int32_t totalMb = 0;
    int32_t usedMb = 0;
    if (os)
        os->MemoryStatus(totalMb, usedMb);
    if (totalMb <= 0 || usedMb < 0 || usedMb > totalMb)
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(totalMb - usedMb) * 1048576;
}

TPrint& r_print::ensurePrint() {
    if (!print) {
        printOwner = std::make_unique<TPrint>();
        print = printOwner.get();
        // The raster renderer splits its bitmaps by the program's own print limit.
        r_raster::printMaxBMsize = &print->maxBMsize;
    }
    return *print;
}

} // namespace qv
