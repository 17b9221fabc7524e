/*
 * Draws the file picker's folder bar and its preview pane. In the bar, setpath splits a folder
 * into entries and measures a rectangle for each; the mouse handlers turn a position into hit,
 * which paint and getPath read. In the pane, setname points the view at a bitmap and picks a
 * reader by file type to draw into it, while paint copies that bitmap to the screen. The vector
 * readers must call fitView before drawParts, because world coordinates are converted through the
 * view.
 */
#include "controls/TpickPath.h"

#include "controls/TwaitCursor.h"

#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "bitmap/Twic.h"
#include "formats/TReadShp.h"
#include "formats/r_gmlImport.h"
#include "foundation/Streams.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "foundation/r_colour.h"
#include "objects/TdraRecords.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TveryFastDra.h"
#include "platform/base/Messages.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Screen.h"
#include "raster/r_BitBase.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qv {

using plat::gfx::Canvas;

namespace {

constexpr int32_t kGml = 73;

int32_t gp(double v) {
    return os ? os->gp(v) : static_cast<int32_t>(std::lround(v));
}

// The name, size and style are set together because setpath measures with this font and paint
// draws with it. A different font in either would shift the names away from their hit rectangles.
void programFont(Canvas& c) {
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setStyle({});
}

} // namespace

// ---- TpickPath

TpickPath::TpickPath(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    setBounds(0, 0, gp(500), gp(12));
    colour = dlgColour;
}

// Rebuilds list and box together, so that they share their indexes. "/usr//bin" gives "/", "usr/"
// and "bin/": the leading slash is an entry of its own and empty parts are dropped. An empty
// folder leaves no entries.
void TpickPath::setpath(const std::string& folder) {
    list.clear();
    box.clear();
    hit = -1;
    if (!folder.empty()) {
        std::string rest = folder;
        if (rest[0] == '/') {
            list.emplace_back("/");
            rest.erase(0, 1);
        }
        while (!rest.empty()) {
            const std::size_t slash = rest.find('/');
            const std::string part = rest.substr(0, slash);
            rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
            if (!part.empty())
                list.push_back(part + "/");
        }
        Canvas& c = canvas();
        programFont(c);
        // The entries start after the caption, so the caption has to be set before setpath. A
        // later change of caption does not move the rectangles until the next call.
        int32_t x = gp(8);
        if (!caption().empty())
            x += c.textWidth(caption() + ":") + gp(8);
        for (const std::string& e : list) {
            const int32_t w = c.textWidth(e);
            box.push_back(TRect{x, 0, x + w, gp(12)});
            x += w;
        }
    }
    invalidate();
}

// With the entries "/", "usr/" and "bin/" and hit at 1 the result is "/usr/". The second test
// keeps a hit beyond the list from reading past its end.
std::string TpickPath::getPath() const {
    std::string out;
    for (int32_t i = 0; i <= hit && i < static_cast<int32_t>(list.size()); ++i)
        out += list[static_cast<std::size_t>(i)];
    return out;
}

int32_t TpickPath::entryAt(int32_t x, int32_t y) const {
    int32_t found = -1;
    for (std::size_t i = 0; i < box.size(); ++i)
        if (box[i].contains({x, y}))
            found = static_cast<int32_t>(i);
    return found;
}

void TpickPath::setHit(int32_t value) {
    if (value != hit) {
        hit = value;
        repaint();
    }
    setCursor(hit >= 0 ? plat::ui::crHandPoint : plat::ui::crDefault);
}

void TpickPath::mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseMove(shift, x, y);
    setHit(entryAt(x, y));
}

void TpickPath::mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                          int32_t y) {
    TQVcontrol::mouseDown(button, shift, x, y);
    // The entry under the press counts even when no move came before it (a click at a place the
    // pointer jumped to).
    setHit(entryAt(x, y));
    // Raised last, after hit is set: the handler can read getPath and may even call setpath, which
    // clears hit and list, since nothing here uses them afterwards.
    if (button == plat::ui::TMouseButton::mbLeft && hit >= 0 && onresult)
        onresult(this);
}

void TpickPath::wndProc(plat::ui::TMessage& message) {
    // No mouse move arrives once the pointer is outside, so the highlight is dropped here. The
    // message still goes on to the base class.
    if (message.msg == plat::ui::CM_MOUSELEAVE) {
        hit = -1;
        repaint();
        setCursor(plat::ui::crDefault);
    }
    TQVcontrol::wndProc(message);
}

void TpickPath::paint() {
    Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect(clientRect());
    programFont(c);
    c.font().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    if (!caption().empty() && fontman)
        fontman->TopTextOut(c, gp(8), gp(2), caption() + ":");
    for (std::size_t i = 0; i < list.size() && i < box.size(); ++i) {
        const bool lit = static_cast<int32_t>(i) <= hit;
        if (lit) {
            c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
            c.brush().setColor(0x800000);
            c.fillRect(box[i]);
            c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        }
        c.font().setColor(lit ? 0xFFFFFF : 0xFF0000);
        if (fontman)
            fontman->TopTextOut(c, box[i].left, box[i].top + gp(2), list[i]);
    }
    if (!saveFilename.empty() && !box.empty() && fontman) {
        c.font().setColor(0);
        fontman->TopTextOut(c, box.back().right, box.back().top + gp(2), saveFilename);
    }
}

// ---- TpickPreview

TpickPreview::TpickPreview(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), view(std::make_unique<Tview>()), bm(std::make_unique<TcanvasBitmap>()) {
    onResize = {this, &TpickPreview::doResize};
}

TpickPreview::~TpickPreview() = default;

// Keeps a blank white bitmap at the pane's size while no file is shown. With a file shown the
// bitmap keeps its size and picture, and the next new name given to setname brings it to the
// pane's size.
void TpickPreview::doResize(plat::TObject*) {
    if (!fname.empty())
        return;
    bm->setSize(std::max(clientWidth(), 1), std::max(clientHeight(), 1));
    view->box = clientRect();
    view->canvas = &bm->canvas();
    view->fbm = &bm->bitmap();
    bm->fill(0xFFFFFF);
}

// update paints at once instead of waiting for the message loop, which lets a long drawing loop
// show its progress through copyToPane.
void TpickPreview::refresh() {
    invalidate();
    update();
}

void TpickPreview::paint() {
    TQVcontrol::paint();
    canvas().draw(0, 0, bm->bitmap());
}

void TpickPreview::copyToPane() {
    if (handleAllocated())
        refresh();
}

// Draws over what the bitmap already holds. Text that fits with 4 pixels to spare on each side
// goes on one centred line; longer text is wrapped at blanks and the block of lines is centred by
// height.
void TpickPreview::showMessage(const std::string& text) {
    message = text;
    Canvas& c = bm->canvas();
    programFont(c);
    c.font().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    // Long messages are cut to the pane's width at a word where one fits.
    const int32_t w = c.textWidth(text);
    const int32_t h = c.textHeight(text);
    if (w <= bm->width() - 8) {
        c.textOut((bm->width() - w) / 2, (bm->height() - h) / 2, text);
        return;
    }
    std::vector<std::string> lines;
    std::string line;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t blank = text.find(' ', from);
        if (blank == std::string::npos)
            blank = text.size();
        const std::string word = text.substr(from, blank - from);
        const std::string tried = line.empty() ? word : line + " " + word;
        // An empty line takes its first word without the width test, so a word wider than the pane
        // gets a line of its own, drawn from x 4.
        if (!line.empty() && c.textWidth(tried) > bm->width() - 8) {
            lines.push_back(line);
            line = word;
        } else {
            line = tried;
        }
        from = blank + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    // For three lines of 12 pixels in a bitmap 100 high, y starts at (100 - 36) / 2 = 32.
    int32_t y = (bm->height() - h * static_cast<int32_t>(lines.size())) / 2;
    for (const std::string& l : lines) {
        c.textOut(std::max(4, (bm->width() - c.textWidth(l)) / 2), y, l);
        y += h;
    }
}

void TpickPreview::setname(const std::string& file) {
    if (file == fname)
        return;
    // Stored before the file is read, so a file that failed is not tried again until another name
    // has been set.
    fname = file;
    message.clear();
    const TwaitCursor wait;
    if (bm->width() != std::max(clientWidth(), 1) || bm->height() != std::max(clientHeight(), 1))
        bm->setSize(std::max(clientWidth(), 1), std::max(clientHeight(), 1));
    view->box = TRect{0, 0, bm->width(), bm->height()};
    view->canvas = &bm->canvas();
    view->fbm = &bm->bitmap();
    bm->fill(r_colour::FadeColour(dlgColour, 0xFFFFFF, 50));
    if (!file.empty()) {
        const int32_t type = os ? os->getFileType(file) : 0;
        try {
            switch (type) {
            case 1:
                drawDrawing(file);
                break;
            case 3:
            case 4:
            case 5:
                drawImage(file, type);
                break;
            case 6:
                drawShapefile(file);
                break;
            case kGml:
                drawGml(file);
                break;
            default:
                break;
            }
        } catch (const std::exception& e) {
            showMessage("Cannot preview this file: " + std::string(e.what()));
        }
        // Counts each nonempty name that gets here, including types without a reader and files
        // that ended in a message.
        ++drawCount;
    }
    copyToPane();
}

// Takes the larger of the two scales, so that the box fits in both directions. A box 1000 wide and
// 500 high in a bitmap of 200 by 200 gives max(2.5, 5) * 1.05 = 5.25 world units per pixel.
void TpickPreview::fitView(double x1, double y1, double x2, double y2) {
    view->centrex = (x1 + x2) / 2;
    view->centrey = (y1 + y2) / 2;
    const double w = std::max(bm->width(), 1);
    const double h = std::max(bm->height(), 1);
    double mp = std::max((y2 - y1) / h, (x2 - x1) / w) * 1.05;
    // A box without width and height (a single point) gets a fixed scale.
    if (!(mp > 0) || !std::isfinite(mp))
        mp = 1;
    view->setmp(mp);
}

// Type 1 marks the first point of a part, 2 draws lines, 6 and 7 draw filled areas, and other
// types draw nothing. allRings matters for points alone: false stops after the first mark.
void TpickPreview::drawParts(int32_t obType, const TpolyXyValues& parts, bool allRings) {
    Canvas& c = bm->canvas();
    if (obType == 1) {
        const int32_t r = 3;
        for (const Txyvalues& p : parts) {
            if (p.empty())
                continue;
            int32_t x = 0;
            int32_t y = 0;
            view->screenXY(p.front().x, p.front().y, x, y);
            c.ellipse(x - r, y - r, x + r + 1, y + r + 1);
            if (!allRings)
                break;
        }
        return;
    }
    Tpoints pts;
    TiList rings;
    TpolyXyValues copy = parts;
    if (!view->screenXY(copy, pts, rings) || pts.empty())
        return;
    if (obType == 2) {
        TosDraw::polyline(c, pts, rings);
    } else if (obType == 6 || obType == 7) {
        TosDraw::polygon(c, pts, rings);
    }
}

void TpickPreview::vectorPens() {
    Canvas& c = bm->canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(14474460);
    c.pen().setColor(0);
    c.pen().setWidth(1);
}

void TpickPreview::drawDrawing(const std::string& file) {
    TveryFastDra reader(file);
    // A null f is caught before its size is asked for. The bounds are tested as !(a <= b) so that
    // NaN is refused as well as a reversed box.
    if (!reader.f || reader.f->size() < dra::headerSize || reader.buf[0] != dra::mark ||
        !(reader.x1 <= reader.x2) || !(reader.y1 <= reader.y2)) {
        showMessage("Not a drawing file that can be read");
        return;
    }
    vectorPens();
    fitView(reader.x1, reader.y1, reader.x2, reader.y2);
    int32_t n = 0;
    while (reader.getnext()) {
        // Multilines are drawn as lines.
        const int32_t t = reader.obType == 4 ? 2 : reader.obType;
        // A point object passes false, so just its first nonempty part is marked; drawShapefile
        // passes true and marks each part.
        if (t == 6 && reader.xy.size() == 1)
            drawParts(6, reader.xy, false);
        else
            drawParts(t, reader.xy, t != 1);
        // Shows the picture so far after 20000 objects, 40000 and so on, so a large file fills in
        // gradually.
        if (++n % 20000 == 0)
            copyToPane();
    }
}

void TpickPreview::drawShapefile(const std::string& file) {
    TReadShp reader;
    if (!reader.setname(file)) {
        showMessage("Not a shapefile that can be read");
        return;
    }
    vectorPens();
    fitView(reader.minx, reader.miny, reader.maxx, reader.maxy);
    int32_t n = 0;
    while (reader.getnext()) {
        drawParts(reader.obType, reader.xy, true);
        if (++n % 5000 == 0)
            copyToPane();
    }
    // An error after some objects were read keeps the partial picture without a message.
    if (!reader.error.empty() && n == 0)
        showMessage("The shapefile is damaged");
}

void TpickPreview::drawGml(const std::string& file) {
    TgobArray g;
    std::string error;
    if (!r_gmlImport::read(file, g, error)) {
        showMessage("Not a GML file that can be read");
        return;
    }
    // Has to come before fitView, which takes the bounds held in g.
    g.updateBounds();
    vectorPens();
    fitView(g.x1, g.y1, g.x2, g.y2);
    for (int32_t i = 0; i < g.count(); ++i)
        if (const Tgob* gob = g.getItem(i)) {
            // Texts are left out, multilines drawn as lines.
            const int32_t t = gob->obType() == 4 ? 2 : gob->obType();
            drawParts(t, gob->xy, t != 1);
        }
}

// Has to agree with the cases in setname, or the picker would offer previews that stay blank or
// leave out ones that work.
bool TpickPreview::previews(int32_t fileType) {
    return (fileType >= 3 && fileType <= 6) || fileType == 1 || fileType == kGml;
}

// The file size, header, depth and limits are checked in turn, and decoding starts only when they
// pass. Each refusal puts its reason in the pane.
void TpickPreview::drawImage(const std::string& file, int32_t type) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(file, ec);
    if (ec) {
        showMessage("Cannot read this image");
        return;
    }
    // Each format's own header gives the size and depth; the size is known before decoding.
    int32_t w = 0;
    int32_t h = 0;
    uint32_t depth = 0;
    bool known = false;
    if (type == 3) {
        known = r_BitBase::GetBmpSize(file, w, h, depth);
    } else if (type == 4) {
        known = r_BitBase::GetTifSize(file, w, h, depth);
        if (known)
            depth = r_BitBase::getTiffDepth(file);
    } else {
        plat::gfx::ImageInfo info;
        known = plat::gfx::probeImageFile(file, info) &&
                info.format == plat::gfx::ImageFormat::Jpeg && info.width > 0 && info.height > 0;
        if (known) {
            w = info.width;
            h = info.height;
            depth = static_cast<uint32_t>(info.bitsPerPixel());
        }
    }
    if (!known) {
        showMessage("Cannot read this image");
        return;
    }
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32) {
        r_base::beep();
        showMessage("This image's colour depth is not previewed");
        return;
    }
    // 5000 by 5000 pixels is exactly the limit and passes, while a file of exactly kMaxBytes is
    // refused. The product is taken in 64 bits because 50000 * 50000 does not fit in 32.
    if (static_cast<int64_t>(bytes) >= kMaxBytes || int64_t{w} * int64_t{h} > kMaxPixels) {
        showMessage("Too large to preview");
        return;
    }
    TRect used;
    try {
        Twic wic(file);
        wic.BitmapToBox(bm->canvas(), TRect{0, 0, bm->width(), bm->height()}, used);
    } catch (const std::exception& e) {
        log("preview of " + file + ": " + e.what());
        // Caught here and not in setname, so that the detail goes to the log. The emptied
        // rectangle then brings up the plain message below, unless the bitmap is under 20 pixels
        // in width or height.
        used = TRect{};
    }
    if (used.width() <= 0 && bm->width() >= 20 && bm->height() >= 20)
        showMessage("Cannot read this image");
}

} // namespace qv
