/*
 * Carries out the terrain jobs whose settings TterOptions holds: it imports grids and points,
 * makes surfaces from points or contours, cuts extracts, traces contours and renders pictures. An
 * import can leave a reader in ter or a triangulation in tri for later jobs, while isGB turns
 * extracts, contours and pictures to gbSet instead. For a picture, doPreview fills previewBm while
 * the shared renderer calls back for heights through doNeedZ and doNeedZplus, and saveBitmap then
 * writes that bitmap. Where a grid goes out through TTerWrite, only a close that returns true
 * counts as success.
 */
#include "utilities/terrain/TterPanel.h"

#include "controls/TcheckBox.h"
#include "controls/TsidePage.h"
#include "controls/TwaitWin.h"
#include "controls/r_edit.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/TqvObject.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/ImageCodec.h"
#include "raster/draw/TimageMan.h"
#include "raster/r_BitBase.h"
#include "terrain/TArcGrid.h"
#include "terrain/TTer.h"
#include "terrain/TconTer.h"
#include "terrain/Tcontours.h"
#include "terrain/TgridRender.h"
#include "terrain/Tslope.h"
#include "terrain/Tsrtm.h"
#include "terrain/TterSet.h"
#include "terrain/Ttri.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/TukData.h"
#include "utilities/pages/pages_p.h"
#include "utilities/terrain/TextentPanel.h"
#include "utilities/terrain/TterOptions.h"
#include "view/TviewPanel.h"
#include "view/TviewScroll.h"
#include "view/r_viewEx.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

namespace qv::r_utility {

namespace {

// File type codes, compared with the type given to importSurface and with what os->getFileType
// returns.
constexpr int32_t kAsciiGrid = 154;
constexpr int32_t kCsv = 27;
constexpr int32_t kLocations = 2;
constexpr int32_t kXyzPoints = 61;
// The most points a spot-height file may give: the triangulation of more would not fit in the
// memory of the machines the program runs on.
constexpr size_t kMaxPoints = 20'000'000;
// The most samples a grid made here may have (a .ter file of 4 GiB).
constexpr double kMaxSamples = 1073741824.0;

// A number written with a point; 0 for anything else.
double pointNumber(const std::string& text) {
    // A field that does not read still counts, so its line gives a point with 0 in that place
    // instead of being dropped.
    double v = 0;
    if (!Tos::StrToDoubleUK(text, v) || !std::isfinite(v))
        return 0;
    return v;
}

std::string uwordOf(const std::string& term) {
    return word("utility", term);
}

// Takes off the last extension only: "in/hills.v2.asc" gives "hills.v2".
std::string stem(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

// The fields of a line split at runs of blanks, double quotes taken off.
std::vector<std::string> blankFields(const std::string& line, size_t most) {
    // Stops after `most` fields: with 3, the line "  12 34   5 6" gives 12, 34 and 5.
    std::vector<std::string> out;
    size_t i = 0;
    while (out.size() < most) {
        // Skipping the whole run first keeps leading or repeated blanks from making empty fields,
        // which would shift the columns.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        std::string field;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            field += line[i++];
        // Quotes go after the split, so a blank inside quotes still separates. A field of quotes
        // alone stays as an empty one and keeps its column.
        std::erase(field, '"');
        out.push_back(field);
    }
    return out;
}

// The lines of a text file, end-of-line characters taken off, passed one by one with their
// index; the count first, so that the caller can show progress.
bool eachLine(const std::string& fileName, size_t& count,
              const std::function<bool(size_t, std::string&)>& onLine) {
    // Reads the file twice, first to count and then to pass the lines on. The result says only
    // whether the file opened.
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    count = 0;
    std::string line;
    while (std::getline(in, line))
        ++count;
    // The count ended in a failed read, and seekg does nothing on a stream in that state until it
    // is cleared.
    in.clear();
    in.seekg(0);
    for (size_t i = 0; i < count && std::getline(in, line); ++i) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A false from the caller ends the reading early but is not an error here; the caller
        // keeps its own reason, as importPoints does with tooMany.
        if (!onLine(i, line))
            return true;
    }
    return true;
}

} // namespace

TterPanel::TterPanel(plat::ui::TComponent* aowner) : Tsidemenu(aowner) {
    ukPresent = projection && projection->getUk().getTer();
    reenter();
    vp = new TviewPanel(this);
    vp->freeNotification(this);
    vp->setVisible(false);
    vp->withBackground = true;
    vp->onDraw = {this, &TterPanel::doDraw};
    options = new TterOptions(this);
    options->setParent(this);
    options->setVisible(false);
    options->onPreview = {this, &TterPanel::doPreviewEvent};
}

// Takes this page out of the objects that may outlive it: the pop-out window, the preview and the
// shared renderer would otherwise keep handlers or pointers into a destroyed page.
TterPanel::~TterPanel() {
    markDestroying();
    onClick = {};
    if (popOut) {
        // Cleared only while it is still this page's handler, since another page may have taken
        // the window over.
        if (popOut->onClose == plat::TNotifyEvent{this, &TterPanel::doClose})
            popOut->onClose = {};
        if (popOut->fwin == options)
            popOut->setwin(nullptr);
    }
    // The first test is needed because vpb can be null: a preview without a view would otherwise
    // match it.
    if (preview && preview->viewPanel() &&
        (preview->viewPanel() == vp || preview->viewPanel() == vpb))
        preview->setPP(nullptr);
    // The renderer keeps asking this page for heights until another page takes it.
    if (r_slope::slope &&
        r_slope::slope->onNeedZ == plat::TNotifyEvent{this, &TterPanel::doNeedZ}) {
        r_slope::slope->onNeedZ = {};
        r_slope::slope->onNeedZplus = {};
    }
}

void TterPanel::wait(const std::string& caption, double percent) {
    if (onWait)
        onWait(caption, percent);
    else
        r_wait2::waitCaptionPercent(caption, percent);
}

void TterPanel::waitHide() {
    if (onWaitHide)
        onWaitHide();
    else
        r_wait2::waitHideWindow();
}

void TterPanel::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

void TterPanel::done() {
    if (onDone)
        onDone();
    else
        r_edit::done();
}

// Copies one grid into a terrain file, cell by cell. The terrain in ter is replaced only when
// `show` is set and the new file opens again, so a failed import leaves the earlier one in use.
bool TterPanel::importOne(const std::string& source, const std::string& target, bool show) {
    const std::string caption = word("general", "importing");
    wait(caption, 0);
    TArcGrid grid;
    if (!grid.read(grid, source)) {
        waitHide();
        message("The grid could not be read: " + source + "\n" + grid.lastError);
        return false;
    }
    bool written = false;
    std::string why;
    {
        // The block ends the writer's life before the file is opened for reading below. Its error
        // text is copied out first because it goes with the writer.
        TTerWrite w(target, static_cast<int32_t>(grid.fcols), static_cast<int32_t>(grid.frows),
                    grid.fminx, grid.fminy, grid.fstep);
        if (w.ok()) {
            // The reader stored no-data cells as its null; they stay the writer's null.
            for (uint32_t r = 0; r < grid.frows; ++r)
                for (uint32_t c = 0; c < grid.fcols; ++c) {
                    const double z = grid.getItem(c, r);
                    if (z != grid.nullvalue)
                        w.setZ(static_cast<int32_t>(c), static_cast<int32_t>(r), z);
                }
            // Stays false when the writer could not start as well as when it could not finish, so
            // one test below covers both.
            written = w.close();
        }
        why = w.lastError;
    }
    waitHide();
    if (!written) {
        message("The terrain file could not be written: " + target + "\n" + why);
        return false;
    }
    if (show) {
        // Shows the file as it was written, not the grid in memory. If it does not open, the view
        // stays as it was and the import still counts as done.
        auto read = std::make_unique<TTerRead>(target);
        if (read->ok()) {
            ter = std::move(read);
            (void)vp->initView(grid.fminx, grid.fminy, grid.fminx + grid.fcols * grid.fstep,
                               grid.fminy + grid.frows * grid.fstep);
            showPreview(vp);
            repaint(vp);
        }
    }
    return true;
}

// Handles one file type; others return false without a message, unlike a failure inside importOne.
bool TterPanel::importSurface(int32_t fileType, const std::string& source,
                              const std::string& target, bool show) {
    if (fileType != kAsciiGrid)
        return false;
    return importOne(source, target, show);
}

// Goes through all the sources even if some fail, and calls done only when none did. An empty list
// counts as success.
bool TterPanel::importSurfaces(const std::vector<std::string>& sources, const std::string& folder) {
    const std::string caption = word("general", "importing");
    wait(caption, 0);
    const double n = static_cast<double>(sources.size());
    bool all = true;
    for (size_t i = 0; i < sources.size(); ++i) {
        // Shows the middle of each file's share: four files give 12.5, 37.5, 62.5 and 87.5. It is
        // set again for each file because importOne starts its own progress at 0 and hides the
        // window at its end.
        wait(caption, (static_cast<double>(i) + 0.5) / n * 100);
        const std::string target =
            (std::filesystem::path(folder) / (stem(sources[i]) + ".ter")).string();
        // importOne stands to the left of && so that it still runs after an earlier failure.
        all = importOne(sources[i], target, false) && all;
    }
    waitHide();
    if (all)
        done();
    return all;
}

// Collects points from the file, builds the triangulation that TriToTer later reads heights from,
// and shows its extent. The field names serve only the types with a header line; an XYZ file uses
// its first three columns.
bool TterPanel::importPoints(const std::string& fileName, const std::string& xField,
                             const std::string& yField, const std::string& zField) {
    const std::string caption = word("general", "importing");
    wait(caption, 0);
    // Without os, or for a type not handled below, no reader runs and the empty point list ends in
    // the message about too few points.
    const int32_t type = os ? os->getFileType(fileName) : 0;
    Txyzvalues points;
    bool tooMany = false;
    size_t count = 0;
    int32_t shown = -1;
    auto progress = [&](size_t i) {
        const int32_t pc = static_cast<int32_t>(static_cast<double>(i) * 100 /
                                                static_cast<double>(std::max<size_t>(count, 1)));
        // The window is touched only when the whole percentage changes, about a hundred times for
        // a file of any length.
        if (pc != shown) {
            shown = pc;
            wait(caption, pc);
        }
    };
    auto keep = [&](double x, double y, double z) {
        // Stops the reading before the list grows past its limit. The flag is needed since
        // eachLine returns true on an early stop.
        if (points.size() >= kMaxPoints) {
            tooMany = true;
            return false;
        }
        points.push_back({x, y, z});
        return true;
    };
    bool opened = true;
    if (type == kCsv || type == kLocations) {
        // A name the header lacks keeps index -1, which no column position equals, so that
        // coordinate stays 0 for each point.
        int32_t xi = -1, yi = -1, zi = -1;
        opened = eachLine(fileName, count, [&](size_t i, std::string& line) {
            int32_t pos = 0;
            if (i == 0) {
                // The later of two equal names wins.
                while (!line.empty()) {
                    const std::string f = Tos::getnext(line);
                    if (f == xField)
                        xi = pos;
                    if (f == yField)
                        yi = pos;
                    if (f == zField)
                        zi = pos;
                    ++pos;
                }
                // The header gives no point.
                return true;
            }
            progress(i - 1);
            double v[3] = {0, 0, 0};
            // Nothing after the last wanted column is split: with the fields in columns 1, 2 and
            // 5, columns 0 to 5 are read. With no field found this is -1 and the loop does not
            // run.
            const int32_t want = std::max({xi, yi, zi});
            while (!line.empty() && pos <= want) {
                const std::string f = Tos::getnext(line);
                // All three are tested for each column, so one column may serve as two coordinates
                // if the user chose it twice.
                for (int k = 0; k < 3; ++k)
                    if (pos == (k == 0 ? xi : k == 1 ? yi : zi))
                        v[k] = pointNumber(f);
                ++pos;
            }
            return keep(v[0], v[1], v[2]);
        });
    } else if (type == kXyzPoints) {
        bool commas = false;
        opened = eachLine(fileName, count, [&](size_t i, std::string& line) {
            // The first line settles the separator for the whole file. It is also a point itself,
            // since this type has no header.
            if (i == 0)
                commas = line.find(',') != std::string::npos;
            progress(i);
            double v[3] = {0, 0, 0};
            if (commas) {
                std::string_view rest = line;
                for (double& d : v) {
                    // A line with fewer than three values leaves the rest at 0.
                    if (rest.empty())
                        break;
                    d = pointNumber(Tos::GetnextEx(rest, ',', true));
                }
            } else {
                // Columns aligned with several blanks are one separator each.
                const std::vector<std::string> f = blankFields(line, 3);
                // May run fewer than three times; the values not given stay 0.
                for (size_t k = 0; k < f.size(); ++k)
                    v[k] = pointNumber(f[k]);
            }
            return keep(v[0], v[1], v[2]);
        });
    }
    if (!opened) {
        waitHide();
        message("The file could not be read: " + fileName);
        return false;
    }
    // Nothing has been built yet, so the triangulation from an earlier import stays in use.
    if (tooMany) {
        waitHide();
        message("The file holds more than " + std::to_string(kMaxPoints) +
                " points, more than a surface can be made from: " + fileName);
        return false;
    }
    tri = std::make_unique<Ttri>();
    tri->setXyz(points);
    // Six is the three enclosing vertices plus three points of the file, the fewest that span an
    // area; two points give five and are refused.
    if (!tri->valid() || tri->xyz().size() < 6) {
        waitHide();
        // Three of the vertices are the enclosing ones of the network.
        message("The file gives too few points spread over an area to make a surface: " + fileName);
        return false;
    }
    TviewPanelBox& box = boxView();
    box.grid = 50;
    // Spot heights have no rendered picture, so the box is left without one.
    box.boxBm = nullptr;
    (void)box.initView(tri->minx, tri->miny, tri->maxx, tri->maxy);
    // The order here is left, top, right, bottom, whereas initView takes left, bottom, right, top.
    box.extent = {tri->minx, tri->maxy, tri->maxx, tri->miny};
    showPreview(&box);
    repaint(&box);
    waitHide();
    return true;
}

// Samples the triangulation at each node of a regular grid and writes the heights as a terrain
// file. importPoints must have made the triangulation first. The extent is moved to multiples of
// the cell, so that its edges fall on nodes.
bool TterPanel::TriToTer(const std::string& target, double x1, double y1, double x2, double y2,
                         double cell) {
    if (!tri) {
        message("There are no spot heights to make a surface from.");
        return false;
    }
    // Written as a negated comparison so that a cell that is not a number is refused along with
    // zero and negative ones.
    if (!(cell > 0) || !std::isfinite(cell) || !std::isfinite(x1) || !std::isfinite(y1) ||
        !std::isfinite(x2) || !std::isfinite(y2)) {
        message("The extent or the grid spacing is not usable.");
        return false;
    }
    // With a cell of 50, a left edge of 130 becomes 100.
    auto down = [cell](double v) { return std::trunc(v / cell) * cell; };
    auto up = [cell](double v) {
        // A right edge of 170 becomes 200, while 200 has no fraction and stays, so an edge already
        // on a node does not gain a column.
        const double q = v / cell;
        return q - std::trunc(q) > 0 ? std::trunc(q + 1) * cell : std::trunc(q) * cell;
    };
    x1 = down(x1);
    y1 = down(y1);
    x2 = up(x2);
    y2 = up(y2);
    // One more than the number of cells, since both edges carry samples: 100 to 200 at 50 gives 3
    // columns. Rounding takes out the small error of the division.
    const double colsD = std::nearbyint((x2 - x1) / cell) + 1;
    const double rowsD = std::nearbyint((y2 - y1) / cell) + 1;
    // Tested while still in double, because converting a value too large for int32_t is undefined.
    // As each count is at least 1, a product within the limit means that both fit.
    if (colsD < 1 || rowsD < 1 || colsD * rowsD > kMaxSamples) {
        message("A grid of " + std::to_string(colsD) + " x " + std::to_string(rowsD) +
                " samples cannot be made.");
        return false;
    }
    const auto cols = static_cast<int32_t>(colsD);
    const auto rows = static_cast<int32_t>(rowsD);
    bool written = false;
    std::string why;
    {
        TTerWrite w(target, cols, rows, x1, y1, cell);
        if (w.ok()) {
            // Row 0 lies on y1, the bottom edge, and rows go upwards. Each position is worked out
            // from the corner, so errors do not build up along a row.
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < cols; ++c)
                    w.setZ(c, r, tri->height(x1 + c * cell, y1 + r * cell));
            written = w.close();
        }
        why = w.lastError;
    }
    if (!written)
        message("The terrain file could not be written: " + target + "\n" + why);
    return written;
}

// Lets TconTer do the work from the contour file and saves the terrain it holds. The cell and the
// height column are passed on as given.
bool TterPanel::MakeFromContours(const std::string& contourFile, const std::string& target,
                                 int32_t heightColumn, double cell) {
    r_wait2::waitFreeWindow();
    const std::string caption = word("general", "Importing");
    wait(caption, 0);
    TconTer con;
    // Progress comes back through doPercent while the file is read and the surface is made.
    con.onPercent = {this, &TterPanel::doPercent};
    bool ok = con.setFile(contourFile);
    if (ok) {
        con.dataCol = heightColumn;
        // Runs left to right: nothing is saved unless the surface was made and there is a terrain
        // to save.
        ok = con.make(cell) && con.fter && con.fter->saveAs(target);
        // The terrain's own error is used only when con has none, so that the first cause is the
        // one reported.
        if (!ok && con.lastError.empty() && con.fter)
            con.lastError = con.fter->lastError;
    }
    waitHide();
    if (!ok)
        message("The surface could not be made from " + contourFile + ": " + con.lastError);
    return ok;
}

// Has the chosen reader write the tile for the extent in the editor. The reader exists only after
// setFile was called on the options with code 7.
bool TterPanel::srtmExtract(const std::string& target) {
    TextentPanel& e = *options->extentPanel;
    // The editor's y2 is the top and y1 the bottom; makeTile takes them as left, bottom, right,
    // top.
    const double left = e.x1(), top = e.y2(), right = e.x2(), bottom = e.y1();
    if (!options->srtm) {
        message("No folder of SRTM tiles was chosen.");
        return false;
    }
    Tsrtm& s = *options->srtm;
    if (popOut)
        popOut->setVisible(false);
    // The reader belongs to the options and lives on after the job, so the handler is taken off
    // again once the tile is made.
    s.onPercent = {this, &TterPanel::doSrtmPercent};
    // The text is the only sign of failure used below, so one left from an earlier run would make
    // a good extract look failed.
    s.lastError.clear();
    // Heights not found stay null; only a file that was not written is a failure.
    (void)s.makeTile(target, left, bottom, right, top);
    s.onPercent = {};
    TQVini& ini = r_base::settings();
    // Stored whether or not the extract was written; setOption reads the four values back the next
    // time code 7 is chosen.
    ini.writestring("srtm", "x1", Tos::DoubleToStringUK(6, left));
    ini.writestring("srtm", "y1", Tos::DoubleToStringUK(6, bottom));
    ini.writestring("srtm", "x2", Tos::DoubleToStringUK(6, right));
    ini.writestring("srtm", "y2", Tos::DoubleToStringUK(6, top));
    waitHide();
    // The job ends with the extract.
    highlight(-1);
    clearSel();
    if (!s.lastError.empty()) {
        message("The extract could not be written: " + target + "\n" + s.lastError);
        return false;
    }
    done();
    return true;
}

void TterPanel::doSrtmPercent(plat::TObject* /*sender*/) {
    if (options->srtm)
        wait(word("general", "importing"), options->srtm->percent);
}

// A sender of another type has no percentage to give and is passed over.
void TterPanel::doPercent(plat::TObject* sender) {
    if (auto* o = dynamic_cast<TqvObject*>(sender))
        wait(word("general", "Importing"), o->percent());
}

} // namespace qv::r_utility

namespace qv::r_utility {

// Cuts part of the source out as a new terrain file. The heights are taken at the source's own
// samples, not interpolated between them, so the extent is first fitted to the lattice.
bool TterPanel::makeextract(const std::string& target) {
    // The source's extent and its lattice of samples: the first sample at (ox, oy), then one a
    // cell, which need not lie on a multiple of the cell (an SRTM extract, a grid from
    // elsewhere, the pixel centres of the national terrain data).
    double sl = 0, sb = 0, sr = 0, st = 0, cell = 0, ox = 0, oy = 0;
    // Here the first node comes from nodeOrigin and need not lie on the corner of the extent,
    // which is why origin and edges are kept apart.
    if (isGB && gbSet) {
        sl = gbSet->x1;
        sb = gbSet->y1;
        sr = gbSet->x2;
        st = gbSet->y2;
        cell = gbSet->cellsize;
        gbSet->nodeOrigin(ox, oy);
    } else if (!isGB && ter && ter->ok()) {
        sl = ox = ter->minx;
        sb = oy = ter->miny;
        cell = ter->cellsize;
        // The last node, not the reader's outer edge a cell beyond it: an extent reaching past
        // the data would otherwise gain a column or row of repeated edge samples.
        sr = sl + (ter->cols - 1) * cell;
        // With 11 rows of 50 from 0, the last node is at 500, where the outer edge would be at
        // 550.
        st = sb + (ter->rows - 1) * cell;
    } else {
        message("There is no terrain to make an extract from.");
        return false;
    }
    if (!(cell > 0) || !std::isfinite(cell)) {
        message("The extent does not cover any of the terrain: no extract was made.");
        return false;
    }
    // The extent snaps to the nearest samples of the source, and is held to the samples inside
    // the source, so that every sample of the extract is one of the source's where it lies.
    const auto onLattice = [cell](double v, double origin, double (*round)(double)) {
        // With origin 25 and cell 50, 1234 lies 24.18 cells along, rounds to 24 and gives 1225.
        return origin + round((v - origin) / cell) * cell;
    };
    const auto nearest = [](double q) { return std::nearbyint(q); };
    // The small allowance absorbs division error: 3.0000000001 is taken as 3 and not pushed on to
    // 4, which would lose the source's first column.
    const auto up = [](double q) { return std::ceil(q - 1e-9); };
    const auto down = [](double q) { return std::floor(q + 1e-9); };
    const TextentPanel& e = *options->extentPanel;
    // The requested edge goes to the nearest node and the source's edge to the first node inside
    // it; the inner of the two is used. The unary plus turns each lambda into the function pointer
    // that onLattice takes.
    const double left = std::max(onLattice(e.x1(), ox, +nearest), onLattice(sl, ox, +up));
    const double bottom = std::max(onLattice(e.y1(), oy, +nearest), onLattice(sb, oy, +up));
    const double right = std::min(onLattice(e.x2(), ox, +nearest), onLattice(sr, ox, +down));
    const double top = std::min(onLattice(e.y2(), oy, +nearest), onLattice(st, oy, +down));
    // Equal edges are allowed and give a single column or row. The negated form also refuses an
    // extent that is not a number.
    if (!(right >= left) || !(top >= bottom)) {
        message("The extent does not cover any of the terrain: no extract was made.");
        return false;
    }
    // gbSet is given the snapped area before the loop asks it for samples.
    if (isGB)
        gbSet->initView(left, bottom, right, top);
    const double colsD = std::nearbyint((right - left) / cell) + 1;
    const double rowsD = std::nearbyint((top - bottom) / cell) + 1;
    // No test for less than 1 is needed, since the edges are known to be in order; the limit must
    // hold before the counts become integers.
    if (colsD * rowsD > kMaxSamples) {
        message("An extract of " + std::to_string(colsD) + " x " + std::to_string(rowsD) +
                " samples cannot be made.");
        return false;
    }
    const auto cols = static_cast<int32_t>(colsD);
    const auto rows = static_cast<int32_t>(rowsD);
    // The extract's first sample counted in nodes of the source: a left edge of 1225 with origin
    // 25 and cell 50 gives 24.
    const auto colOff = static_cast<int32_t>(std::nearbyint((left - ox) / cell));
    const auto rowOff = static_cast<int32_t>(std::nearbyint((bottom - oy) / cell));
    const std::string caption = uwordOf("making extract");
    bool written = false;
    std::string why;
    {
        TTerWrite w(target, cols, rows, left, bottom, cell);
        if (w.ok()) {
            wait(caption, 0);
            for (int32_t r = 0; r < rows; ++r) {
                wait(caption, r * 100.0 / rows);
                for (int32_t c = 0; c < cols; ++c) {
                    // A terrain file is read by node index, gbSet by position. The position is
                    // rebuilt from the index, 24 * 50 + 25 = 1225 for column 0, so that it falls
                    // on a node.
                    const double z =
                        isGB ? gbSet->sampleZ((c + colOff) * cell + ox, (r + rowOff) * cell + oy)
                             : ter->getrawz(c + colOff, r + rowOff);
                    w.setZ(c, r, z);
                }
            }
            written = w.close();
        }
        why = w.lastError;
    }
    waitHide();
    if (!written) {
        message("The extract could not be written: " + target + "\n" + why);
        return false;
    }
    done();
    return true;
}

// Traces contours with the spacing and the two flags of the options and puts them in g in place of
// the earlier ones. With no terrain at hand g ends up empty and no message is given.
void TterPanel::generateContours() {
    wait(uwordOf("generating contours"), 0);
    Tcontours builder;
    const double interval = options->spacing;
    const bool single = options->singleBox->checked();
    const bool sea = options->zeroBox->checked();
    bool made = true;
    if (isGB) {
        if (gbSet) {
            const TextentPanel& e = *options->extentPanel;
            contourSteps = 5;
            made = gbSet->generateVectorContours(builder, contourSteps, e.x1(), e.y1(), e.x2(),
                                                 e.y2(), interval, single, sea);
        }
    } else if (ter && ter->ok()) {
        TterSet set;
        // Lets the same tracing serve a single terrain file. The set holds a plain pointer and is
        // destroyed at the end of this block, while ter still exists.
        set.imposedTer = ter.get();
        // A 10 m grid gets 1 and a 50 m grid 5; gbSet gets 5 whatever its cell size.
        contourSteps = ter->cellsize < 50 ? 1 : 5;
        made = set.generateVectorContours(builder, contourSteps, ter->minx, ter->miny, ter->maxx,
                                          ter->maxy, interval, single, sea);
    }
    if (!g)
        g = std::make_unique<TgobArray>();
    // The array is kept between runs, so it has to be emptied or each run would add to the last.
    g->clear();
    builder.save(*g);
    waitHide();
    if (!made) {
        char metres[32];
        // %g gives 2.5 as "2.5", where std::to_string would give "2.500000".
        std::snprintf(metres, sizeof metres, "%g", interval);
        message(std::string("No contours were made: the heights cross far too many levels for an "
                            "interval of ") +
                metres +
                " m (the interval is too small for them, or they are not heights of "
                "the ground).");
    }
}

bool TterPanel::saveContours(const std::string& fileName) {
    // National contours are traced again at this point, so the file follows the extent and options
    // as they are now. Those of a terrain file are saved as last generated.
    if (isGB) {
        generateContours();
        repaint(vpb);
    }
    if (!g) {
        message("There are no contours to save.");
        return false;
    }
    TwriteDra w;
    if (!w.write(*g, fileName)) {
        message("The contours could not be written: " + fileName + "\n" + w.err);
        return false;
    }
    done();
    return true;
}

// Saves the rendered picture with a world file that places it on the map. If no valid picture
// exists it is rendered first.
bool TterPanel::saveBitmap(const std::string& fileName) {
    if (!previewValid || !previewBm) {
        if (onRender)
            onRender();
        else
            (void)doPreview();
    }
    // Tested again because the rendering may have been refused, in which case there is still
    // nothing to write.
    if (!previewValid || !previewBm || previewBm->width() <= 0) {
        message("There is no rendered picture to save.");
        return false;
    }
    // Lower case, so that ".JPG" is recognised as well.
    std::string ext = std::filesystem::path(fileName).extension().string();
    for (char& ch : ext)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const plat::gfx::ImageFormat format =
        ext == ".jpg" || ext == ".jpeg"   ? plat::gfx::ImageFormat::Jpeg
        : ext == ".tif" || ext == ".tiff" ? plat::gfx::ImageFormat::Tiff
        : ext == ".bmp"                   ? plat::gfx::ImageFormat::Bmp
                                          : plat::gfx::ImageFormat::Unknown;
    if (format == plat::gfx::ImageFormat::Unknown) {
        message("Pictures are saved as BMP, TIFF or JPEG files: " + fileName);
        return false;
    }
    const int32_t w = previewBm->width();
    const int32_t h = previewBm->height();
    // The lower left corner and the ground length of one pixel, as the world file needs them: 5000
    // m across 1000 pixels gives 5.
    double left = 0, bottom = 0, mp = 0;
    if (item == 6) {
        left = rx1;
        bottom = ry1;
        mp = (rx2 - rx1) / w;
    } else if (isGB) {
        const TextentPanel& e = *options->extentPanel;
        left = e.x1();
        bottom = e.y1();
        mp = (e.x2() - e.x1()) / w;
    } else if (ter) {
        left = ter->minx;
        bottom = ter->miny;
        mp = (ter->maxx - ter->minx) / w;
    }
    // The picture goes under a temporary name first, so that a failed write keeps the old one.
    const std::string part = fileName + ".part";
    std::string why;
    std::error_code ec;
    // The format is passed separately because the temporary name ends in ".part" and no longer
    // shows it.
    if (!plat::gfx::saveImage(part, *previewBm, format, &why)) {
        std::filesystem::remove(part, ec);
        message("The picture could not be written: " + fileName + "\n" + why);
        return false;
    }
    // The temporary file lies in the same folder, so this is a plain rename. With the error code
    // given, a failure is returned and does not throw.
    std::filesystem::rename(part, fileName, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        message("The picture could not be written: " + fileName);
        return false;
    }
    // Comes after the rename, so if this fails the picture itself is already in place under its
    // name.
    if (!r_BitBase::MakeWorldFile(fileName, w, h, left, bottom, mp)) {
        message("The world file of the picture could not be written: " + fileName);
        return false;
    }
    done();
    return true;
}

// Renders the current area into previewBm at the chosen width. The area comes from the loaded
// picture, the extent editor or the terrain file; when there is none the edges stay 0 and the test
// below refuses.
bool TterPanel::doPreview() {
    double left = 0, bottom = 0, right = 0, top = 0;
    int32_t width = options->pixelwidth;
    if (item == itemTerraform) {
        if (io) {
            left = io->x1;
            bottom = io->y1;
            right = io->x2;
            top = io->y2;
            // A terraformed picture keeps its own width, and the pixel width in the options has no
            // effect on it.
            width = io->width;
        }
    } else if (item != itemBitmap) {
        message("Only the pictures of \"Generate bitmap\" and \"Terraform bitmap\" are rendered.");
        return false;
    } else if (isGB && gbSet) {
        const TextentPanel& e = *options->extentPanel;
        left = e.x1();
        bottom = e.y1();
        right = e.x2();
        top = e.y2();
    } else if (!isGB && ter && ter->ok()) {
        left = ter->minx;
        bottom = ter->miny;
        right = ter->maxx;
        top = ter->maxy;
    }
    const bool gbSource = isGB && gbSet;
    const bool terSource = !isGB && ter && ter->ok();
    // The negated comparisons also catch edges that are not numbers. Beyond this point one of the
    // two sources and the renderer are known to exist.
    if (!(right > left) || !(top > bottom) || !std::isfinite(right - left) ||
        !std::isfinite(top - bottom) || width <= 0 || !(gbSource || terSource) || !r_slope::slope) {
        message("There is no terrain area to render.");
        return false;
    }
    // The height follows the proportions of the area: 5000 by 2500 at a width of 1000 gives 500.
    const double heightD = std::nearbyint((top - bottom) / (right - left) * width);
    // The memory limit is the one widthFits applies, tested again on the final area because the
    // extent may have changed since the width was typed.
    if (heightD < 1 || heightD * width * static_cast<double>(sizeof(pixRec)) >
                           static_cast<double>(Tslope::modelLimit)) {
        message("A terrain picture " + std::to_string(width) + " x " +
                std::to_string(static_cast<int64_t>(std::min(heightD, 1e15))) +
                " pixels needs more memory than the " + std::to_string(Tslope::modelLimit >> 20) +
                " MB the terrain renderer may take.");
        return false;
    }
    const auto height = static_cast<int32_t>(heightD);
    wait(uwordOf("updating"), 0);
    // An existing bitmap is resized rather than replaced, so that the plain pointer in vpb->boxBm
    // still points to a live object.
    if (!previewBm)
        previewBm =
            std::make_unique<plat::gfx::Bitmap>(width, height, plat::gfx::PixelFormat::Bgr24);
    else
        previewBm->resize(width, height, plat::gfx::PixelFormat::Bgr24);
    // Starts from white, so that places where nothing is drawn do not show the previous picture.
    previewBm->fillBytes(255);
    if (isGB)
        gbSet->initView(left, bottom, right, top);
    {
        // At the screen's pixels per millimetre, as a new view is.
        Tview view;
        view.box = TRect{0, 0, width, height};
        view.centrex = (left + right) / 2;
        view.centrey = (bottom + top) / 2;
        view.setmp((right - left) / width);
        view.fbm = previewBm.get();
        plat::gfx::DC dc(previewBm.get());
        plat::gfx::Canvas canvas(&dc);
        view.canvas = &canvas;
        // The loaded picture goes in first and the terrain is drawn over it, which is why
        // withBackground is off for this job. io is not null here: without it the area would have
        // been empty and refused.
        if (item == itemTerraform)
            theImageMan().Draw(view, *io);
        // Set before each drawing, since the renderer is shared and may last have served another
        // page.
        r_slope::slope->onNeedZ = {this, &TterPanel::doNeedZ};
        r_slope::slope->onNeedZplus = {this, &TterPanel::doNeedZplus};
        r_slope::slope->withBackground = item != itemTerraform;
        r_slope::slope->Draw(view);
        // The renderer keeps the bitmap of its last drawing; this one goes with the view.
        r_slope::slope->previewBm = nullptr;
        r_slope::slope->fview = nullptr;
    }
    // Set only once the drawing is complete, since saveBitmap takes this flag as leave to write
    // the bitmap.
    previewValid = true;
    if (item == itemBitmap && isGB && vpb) {
        vpb->boxBm = previewBm.get();
        repaint(vpb);
    } else {
        repaint(vp);
    }
    waitHide();
    return true;
}

// Answers the renderer's request for one height: the position is read from pendingx and pendingy
// and the result left in pendingz. Where there is no height it is 0.
void TterPanel::doNeedZ(plat::TObject* /*sender*/) {
    if (!r_slope::slope)
        return;
    double z = 0;
    const bool found =
        isGB ? gbSet && gbSet->getZ(z, r_slope::slope->pendingx, r_slope::slope->pendingy)
             : ter && ter->getZ(z, r_slope::slope->pendingx, r_slope::slope->pendingy);
    r_slope::slope->pendingz = found ? z : 0;
}

// Like doNeedZ, but also gives the slope and its bearing at the position.
void TterPanel::doNeedZplus(plat::TObject* /*sender*/) {
    if (!r_slope::slope)
        return;
    double z = 0, s = 0, b = 0;
    const bool found =
        isGB ? gbSet && gbSet->getZ(z, s, b, r_slope::slope->pendingx, r_slope::slope->pendingy)
             : ter && ter->GetZ(z, s, b, r_slope::slope->pendingx, r_slope::slope->pendingy);
    // Clears all three, as a lookup that failed may have filled in some of them. A true `found`
    // with isGB off also means that ter is not null, which the next test relies on.
    if (!found)
        z = s = b = 0;
    // A terrain file's voids are left blank rather than drawn from its null value.
    if (found && !isGB && ter->touchesNull(r_slope::slope->pendingx, r_slope::slope->pendingy))
        r_slope::slope->pendingValid = false;
    r_slope::slope->pendingz = z;
    r_slope::slope->pendingSlope = s;
    r_slope::slope->pendingBearing = b;
}

} // namespace qv::r_utility
