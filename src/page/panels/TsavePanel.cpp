/*
 * Saves the page as an image, a zip for map apps or a PDF, at a pixel width that the user gives
 * directly or through a dpi. The width pw is the value that counts: updatesize derives the height
 * and the dpi from it, and dpiTyped turns a typed dpi into a width. A click on the side menu picks
 * a file and calls save, which checks the size, renders the page once and passes the bitmap to the
 * writer for the menu id. Where the page has a main map, the output also gets its georeference.
 */
#include "page/panels/TsavePanel.h"

#include "bitmap/Twic.h"
#include "controls/Tedit.h"
#include "controls/Tpick.h"
#include "controls/TrecentLink.h"
#include "controls/Tsidemenu.h"
#include "controls/TwaitWin.h"
#include "controls/r_edit.h"
#include "coords/TlatLong.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tzip.h"
#include "foundation/r_base.h"
#include "page/TPDF.h"
#include "page/Tfurniture.h"
#include "page/TgeoPdf.h"
#include "page/Tpageitem.h"
#include "page/r_pageOutput.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Colors.h"
#include "raster/r_BitBase.h"

#include <charconv>
#include <cmath>
#include <filesystem>

namespace qv {

namespace {

// A whole number that the whole text spells (blanks around it allowed).
bool parseInt(const std::string& text, int64_t& out) {
    // Blanks are cut off first, then the number must reach the end of the text: " 300 " gives 300,
    // while "300x", "+300" and a number too large for 64 bits are refused. After a refusal out may
    // still have been changed, as "300x" stores 300.
    std::size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos)
        return false;
    const std::size_t b = text.find_last_not_of(" \t") + 1;
    const auto res = std::from_chars(text.data() + a, text.data() + b, out);
    return res.ec == std::errc() && res.ptr == text.data() + b;
}

// Design pixels scaled to the screen.
int32_t gp(double v) {
    return os ? os->gp(v) : static_cast<int32_t>(std::nearbyint(v));
}

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. The
// value must fit 32 bits.
int32_t rnd(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

// The correction offset of the PDF picture in page millimetres: "left mm" and "top mm" of
// "PDFcorrection.txt" in the resources (numbers in the user's format), both 0 without it.
void getCorrection(double& leftmm, double& topmm) {
    leftmm = topmm = 0;
    const std::string text = r_pageOutput::resourceText("PDFcorrection.txt");
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The last line needs no line break at its end.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Lines without an equals sign are skipped. A number that cannot be read counts as 0, and
        // a repeated key takes its last value.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = Tos::Trim(line.substr(0, eq));
        double v = 0;
        if (!os || !os->StrToDouble(Tos::Trim(line.substr(eq + 1)), v))
            v = 0;
        if (key == "left mm")
            leftmm = v;
        else if (key == "top mm")
            topmm = v;
    }
}

} // namespace

TsavePanel::TsavePanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    setBounds(0, 0, 300, 200);
    withBackground = true;
    colour = plat::ui::clBtnFace;
    pw = r_base::settings().readInteger("preferences", "image width", 3000);
    // A stored width of 50 or less is replaced by the default.
    if (pw <= 50)
        pw = 3000;
    widEdit = new Tedit(this);
    widEdit->setParent(this);
    widEdit->numeric = 1;
    // Set before onChange is hooked up, so that filling in the stored width does not count as
    // typing.
    widEdit->settext(std::to_string(pw));
    widEdit->onChange = {this, &TsavePanel::doClick};
    dpiEdit = new Tedit(this);
    dpiEdit->setParent(this);
    dpiEdit->numeric = 1;
    dpiEdit->onChange = {this, &TsavePanel::doClick};
    sidemenu = new Tsidemenu(this);
    sidemenu->setParent(this);
    sidemenu->onClick = {this, &TsavePanel::doClick};
    // The numbers are the ids that save switches on, and doClick also passes them to the file
    // picker as the type to offer.
    sidemenu->add(word("print", "Save to PDF file"), 33);
    sidemenu->add(word("print", "Save to BMP file"), 3);
    sidemenu->add(word("print", "Save to TIF file"), 4);
    sidemenu->add(word("print", "Save to JPG file"), 5);
    sidemenu->add(word("print", "Save to \"Avenza\" compatible zip file"), 25);
    // The menu's natural height is asked for after its items are added. The 90 is the menu's top
    // in doResize, and both must stay the same.
    setHeight(gp(90) + sidemenu->naturalHeight());
    onResize = {this, &TsavePanel::doResize};
    doResize(this);
}

TsavePanel::~TsavePanel() {
    onResize = {};
}

void TsavePanel::doResize(plat::TObject*) {
    const int32_t half = width() / 2;
    widEdit->setBounds(half, gp(8), gp(50), gp(20));
    dpiEdit->setBounds(half, gp(32), gp(50), gp(20));
    // The space between the edits and 90 is used by paint, which writes its two size lines at 56
    // and 72.
    sidemenu->setBounds(0, gp(90), width(), sidemenu->naturalHeight());
}

void TsavePanel::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

// Works out the height and the size texts from the width edit, for the sender that changed. The
// dpi text is rewritten only when the width was typed, so that a dpi being typed is left alone.
void TsavePanel::updatesize(plat::TObject* sender) {
    if (!root || inUpdate)
        return;
    const double wmm = root->widthmm();
    const double hmm = root->heightmm();
    int64_t w = 0;
    if (parseInt(widEdit->gettext(), w) && w > 0 && w <= INT32_MAX && wmm > 0) {
        pw = static_cast<int32_t>(w);
        if (sender == widEdit) {
            // For a page 210 mm wide, 3000 pixels over 8.27 inches show as 363 dpi.
            dpiEdit->settext(std::to_string(rnd(pw / (wmm / 25.4))));
        } else if (sender == dpiEdit) {
            int64_t dpi = 0;
            if (!parseInt(dpiEdit->gettext(), dpi) || dpi <= 0)
                return;
        }
        // The page's proportions give the height: 3000 pixels for 210 x 297 mm make 4243. It is
        // capped before the cast, since a double beyond the 32-bit range cannot be converted.
        const double h = std::nearbyint(static_cast<double>(pw) * hmm / wmm);
        ph = h > INT32_MAX ? INT32_MAX : static_cast<int32_t>(h);
        sizeStr = std::to_string(ph) + " " + word("print", "pixels");
        sizestr2 = word("print", "uncompressed size") + ": " +
                   r_pageOutput::uncompressedMb(pw, ph) + " Mb";
    } else {
        // Without a usable width the texts go, but pw keeps its last valid value, which save would
        // still use.
        sizeStr.clear();
        sizestr2.clear();
        dpiEdit->settext("300");
    }
    invalidate();
}

void TsavePanel::dpiTyped() {
    int64_t dpi = 0;
    if (!root || !parseInt(dpiEdit->gettext(), dpi) || dpi <= 0)
        return;
    // Too high a dpi is reported at once, while one below 60 is passed over silently further down,
    // as it may be just the start of a number, such as the 30 of 300.
    if (dpi > 600) {
        message(word("print", "dpi must be in the range 60-600"));
        // The width keeps its last valid value; the edit shows it again.
        widEdit->settext(std::to_string(pw));
        return;
    }
    if (dpi < 60)
        return;
    // 300 dpi on a page 210 mm wide gives 2480 pixels.
    pw = rnd(root->widthmm() / 25.4 * static_cast<double>(dpi));
    widEdit->settext(std::to_string(pw));
    // Naming dpiEdit as the sender keeps updatesize from writing over the dpi the user is typing.
    updatesize(dpiEdit);
}

void TsavePanel::doClick(plat::TObject* sender) {
    if (sender == widEdit) {
        updatesize(widEdit);
        return;
    }
    if (sender == dpiEdit) {
        // Only a focused edit counts as typed. A dpi filled in by updatesize must not flow back
        // into the width, where rounding would change it: 3000 pixels give 363 dpi, and 363 dpi
        // would give 3001.
        if (dpiEdit->focused())
            dpiTyped();
        return;
    }
    if (sender != sidemenu)
        return;
    const int32_t id = sidemenu->fid;
    // Brings the map views up to date before the page is rendered in save.
    if (furniture)
        furniture->UpdateMapViews();
    std::string file;
    if (onPickFile) {
        file = onPickFile(id, sidemenu->fx, sidemenu->fy);
    } else {
        Tpick picker;
        TpickTypes set;
        set.set(static_cast<std::size_t>(id));
        if (picker.Save(sidemenu->fx, sidemenu->fy, set, "saveimage"))
            file = picker.getFname();
    }
    // The menu selection is cleared even when no file was chosen.
    sidemenu->clearSel();
    if (file.empty())
        return;
    // The file is added before saving, so it is listed even if the save then fails.
    if (TrecentLink* recent = r_recentLink::existing())
        recent->add("saveimage", file);
    (void)save(id, file);
}

// True only when the file was written. The width is remembered first, even if the size is then
// refused.
bool TsavePanel::save(int32_t id, const std::string& fileName) {
    if (!furniture || !root)
        return false;
    r_base::settings().writeInteger("preferences", "image width", pw);
    // Kept in 64 bits, so the size check sees the full height and not the capped ph.
    const int64_t h = static_cast<int64_t>(
        std::nearbyint(static_cast<double>(pw) * root->heightmm() / root->widthmm()));
    // Checked before rendering, so that a refused size costs no bitmap.
    const std::string refusal = r_pageOutput::imageSizeRefusal(pw, h);
    if (!refusal.empty()) {
        message(refusal);
        return false;
    }
    r_wait2::waitCaption(word("general", "saving"), "");
    // Hides the wait window on each way out, including the early returns.
    struct TwaitEnd {
        ~TwaitEnd() { r_wait2::waitHideWindow(); }
    } waitEnd;
    plat::gfx::Bitmap bm;
    if (!furniture->saveToBitmap(bm, pw)) {
        message(furniture->lasterror);
        return false;
    }
    bool ok = false;
    switch (id) {
    case 3:
    case 4:
    case 5:
        // One writer serves all three formats. It is not given the id, so the format has to come
        // from the file name.
        ok = r_wic::BMsave(bm, fileName);
        if (!ok)
            message("The image " + fileName + " could not be written");
        else
            (void)doCalibrate(fileName, bm.width(), bm.height());
        break;
    case 25:
        ok = saveZip(fileName, bm);
        break;
    case 33:
        ok = savePdf(fileName, bm);
        break;
    default:
        break;
    }
    if (!ok)
        return false;
    // Hidden already here, so that the wait window does not stay up while the completion is
    // announced; waitEnd calls it again on return.
    r_wait2::waitHideWindow();
    if (onDone)
        onDone();
    else
        r_edit::done();
    return true;
}

// False without furniture or a main map, as there is then nothing to georeference. save ignores
// the result, since the image is complete without it, while saveZip uses it to decide whether
// there is a world file to pack.
bool TsavePanel::doCalibrate(const std::string& image, int32_t w, int32_t h) {
    const TboxRecPlus* map = furniture ? furniture->mainMap() : nullptr;
    return map && r_pageOutput::pageWorldFile(*map, root->widthmm(), image, w, h);
}

bool TsavePanel::saveZip(const std::string& fileName, const plat::gfx::Bitmap& bm) {
    try {
        // Declared before the zip and so destroyed after it: the entries are files in this folder.
        r_pageOutput::TstagingFolder staging;
        // All entries share the target's base name: "area.zip" holds "area.jpg" and, when they can
        // be made, "area.jgw" and "area.wkt".
        const std::string n = std::filesystem::path(fileName).stem().string();
        const std::string jpg = staging.path + n + ".jpg";
        if (!r_wic::BMsave(const_cast<plat::gfx::Bitmap&>(bm), jpg)) {
            message("The image for " + fileName + " could not be written");
            return false;
        }
        Tzip zip;
        zip.add(jpg, n + ".jpg");
        if (doCalibrate(jpg, bm.width(), bm.height()))
            zip.add(r_BitBase::worldFileName(jpg), n + ".jgw");
        std::string why;
        const std::string wkt =
            furniture->LL ? r_pageOutput::projectionText(*furniture->LL, why) : std::string();
        if (!wkt.empty()) {
            const std::string wktFile = staging.path + n + ".wkt";
            if (!plat::writeFileAtomic(wktFile, wkt)) {
                message("The projection file for " + fileName + " could not be written");
                return false;
            }
            zip.add(wktFile, n + ".wkt");
        }
        zip.zip(fileName);
        // Told only after the zip is written, because a missing projection does not make the save
        // fail.
        if (!why.empty())
            message(why);
        return true;
    } catch (const std::exception& e) {
        message(e.what());
        return false;
    }
}

bool TsavePanel::savePdf(const std::string& fileName, const plat::gfx::Bitmap& bm) {
    try {
        furniture->UpdateMapViews();
        // Without a main map there is no ground position to register, so the picture goes into a
        // plain PDF with the page's width.
        const TboxRecPlus* map = furniture->mainMap();
        if (!map) {
            log("pdf b");
            TPDF pdf;
            pdf.BMtoPDF(bm, root->widthmm(), fileName);
            log("pdf c");
            return true;
        }
        log("geoPdf a");
        TgeoPdf geo;
        // The opposite corner is x plus the width and y minus the height: a map at 10, 287 that is
        // 190 wide and 277 high gives 10, 287, 200, 10.
        const boxrec frame{map->x, map->y, map->x + map->widthmm, map->y - map->heightmm};
        TProjParams proj;
        if (furniture->LL)
            proj = furniture->LL->getP();
        // Set apart from the other parameters; without LL it is 0, beside default parameters.
        proj.projection = furniture->LL ? furniture->LL->projection() : 0;
        TpdfCanvas* canvas = geo.startPage(proj, root->widthmm(), root->heightmm(), frame,
                                           map->centrex, map->centrey, map->scale);
        if (!canvas) {
            message("The georeferenced PDF " + fileName + " could not be made: " + geo.lasterror);
            return false;
        }
        double leftmm = 0, topmm = 0;
        getCorrection(leftmm, topmm);
        // The page is drawn with each page point in the pixel its position rounds to, so that a
        // pixel's centre is the point it shows: the picture's corner lies half a pixel before
        // the page's, or everything drawn would stand half a pixel right of and below the
        // ground the registration gives it.
        const int32_t cx = rnd(leftmm * geo.ppmm() - 0.5 * geo.pixelWidth() / bm.width());
        // The half pixel is one of the bitmap's, measured in canvas pixels: a canvas twice as
        // large as the bitmap moves the picture by -1, while one of equal size gives -0.5, which
        // rounds to 0.
        const int32_t cy = rnd(topmm * geo.ppmm() - 0.5 * geo.pixelHeight() / bm.height());
        // The picture is shifted but not shrunk: it keeps the full canvas size whatever the
        // offset.
        canvas->stretchDraw({cx, cy, cx + geo.pixelWidth(), cy + geo.pixelHeight()}, bm);
        geo.saveToFile(fileName);
        log("geoPdf g");
        return true;
    } catch (const std::exception& e) {
        message(e.what());
        return false;
    }
}

void TsavePanel::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.font().setName(os ? os->fontname() : std::string("Open Sans"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    auto leftOf = [&](const plat::ui::TControl* ctl, const std::string& s) {
        c.textOut(ctl->left() - gp(4) - c.textWidth(s),
                  ctl->top() + (ctl->height() - c.textHeight(s)) / 2, s);
    };
    leftOf(widEdit, word("print", "image width"));
    const std::string px = word("print", "pixels");
    c.textOut(widEdit->left() + widEdit->width() + gp(4),
              widEdit->top() + (widEdit->height() - c.textHeight(px)) / 2, px);
    leftOf(dpiEdit, word("print", "dpi"));
    c.font().setColor(0xFF0000);
    const std::string label = word("print", "image height") + ":  ";
    // The label ends where the width edit begins, so the height stands in line under the width.
    // After an invalid width both size texts are empty and only the label shows.
    c.textOut(widEdit->left() - c.textWidth(label), gp(56), label);
    c.textOut(widEdit->left(), gp(56), sizeStr);
    c.textOut(gp(4), gp(72), sizestr2);
}

} // namespace qv
