/*
 * Sorts a layer report's rows into entries and shows them as an owner-drawn list. doUpdate fills
 * entries and the list's strings together, and dodrawItem later looks up the same index in
 * entries, so the two must match one for one. The entries are bare pointers into the report, which
 * is why release and the empty case clear them along with the strings. With no report or no rows,
 * the list is hidden and paint writes a notice in its place.
 */
#include "shell/TreportPanel.h"

#include "bitmap/TosDraw.h"
#include "controls/TlistBox.h"
#include "controls/TwordWrapLite.h"
#include "controls/r_sidePanel_p.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "project/TlayerReport.h"
#include "styles/TFancyStyleData.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "view/TtoolMan.h"

#include <algorithm>

namespace qv {

using sidepanel::gp;
using sidepanel::setFont;

namespace {

std::string word(const std::string& term) {
    return qv::word("general", term);
}

// Without the units object the figure is the bare number with six decimals and no unit: 1.5 gives
// "1.500000".
std::string areaText(double m2) {
    return units ? units->areaStr(m2, true) : std::to_string(m2);
}

std::string lengthText(double m) {
    return units ? units->LengthStr(m, true) : std::to_string(m);
}

// Restores what the entry's drawing changes however it ends.
struct PreviewState {
    TmicroStyle* ms;
    bool vertices;
    // A null style is accepted; then only the fill opacity is reset at the end.
    explicit PreviewState(TmicroStyle* style)
        : ms(style), vertices(style ? style->showvertices : false) {
        if (ms)
            ms->showvertices = false;
    }
    ~PreviewState() {
        if (ms)
            ms->showvertices = vertices;
        // The opacity is shared by all styles, not held per style, and goes back to 100 rather
        // than to a saved value.
        r_fancyStyle::fillOpacity = 100;
    }
    PreviewState(const PreviewState&) = delete;
    PreviewState& operator=(const PreviewState&) = delete;
};

} // namespace

namespace r_StylePanel {
// The plural is formed before the lookup, so 3 and "text object" look up "text objects" as one
// term. Counts of 0 and 1 take the singular.
std::string countPhrase(int32_t n, const std::string& noun) {
    return std::to_string(n) + " " + word(n > 1 ? noun + "s" : noun);
}
} // namespace r_StylePanel

TreportPanel::TreportPanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    setBounds(0, 0, gp(290), gp(200));
    listbox = new TlistBox(this);
    listbox->setParent(this);
    listbox->setItemHeight(gp(40));
    listbox->onDrawItem = {this, &TreportPanel::dodrawItem};
    listbox->setVisible(false);
    onResize = {this, &TreportPanel::doResize};
    // The handler was attached after setBounds, so the list gets its first size from this direct
    // call.
    doResize(this);
}

TreportPanel::~TreportPanel() {
    // Detached first, so that nothing raised during the teardown calls into a panel that is partly
    // gone.
    onResize = {};
    if (listbox)
        listbox->onDrawItem = {};
}

std::string TreportPanel::countLine(const TlegendItemRec& row) {
    if (row.cnt <= 0)
        return {};
    // A row of type 2 with a count of 3 reads "3 lines   length: " and its length. A type not
    // listed gives an empty text, and drawRow then starts the notes where the count line would
    // have been.
    switch (row.obType) {
    case 1:
        return r_StylePanel::countPhrase(row.cnt, "point");
    case 2:
        return r_StylePanel::countPhrase(row.cnt, "line") + "   " + word("length") + ": " +
               lengthText(row.linelength);
    case 6:
        return r_StylePanel::countPhrase(row.cnt, "polygon") + "   " + word("area") + ": " +
               areaText(row.area);
    case 20:
        return r_StylePanel::countPhrase(row.cnt, "text object");
    default:
        return {};
    }
}

void TreportPanel::doUpdate(plat::TObject* sender) {
    if (!layerReport || refreshing)
        return;
    if (sender && sender->ClassName() == "TtoolMan") {
        // The report raises its own onUpdate as it runs: the list is filled once, below.
        refreshing = true;
        try {
            layerReport->refresh();
        } catch (...) {
            // Without this reset, one failed refresh would make each later call return at the
            // first test, and the list would stop following the report.
            refreshing = false;
            throw;
        }
        refreshing = false;
    }
    if (layerReport->getcount() == 0) {
        entries.clear();
        listbox->items().clear();
        listbox->setVisible(false);
        invalidate();
        return;
    }
    entries.clear();
    double area = 0;
    int32_t polygons = 0;
    // One walk over the report per type gives polygons, lines, points, then texts, and keeps the
    // report's own order within a type. Rows of any other type get no entry.
    for (const int32_t type : {6, 2, 1, 20})
        for (const auto& row : layerReport->a)
            if (row->obType == type) {
                entries.push_back(row.get());
                if (type == 6) {
                    area += row->area;
                    polygons += row->cnt;
                }
            }
    std::string total;
    if (area > 0) {
        total = word("total") + ": " +
                (polygons == 1 ? "1 " + word("polygon")
                               : std::to_string(polygons) + " " + word("polygons")) +
                "   " + word("area") + ": " + areaText(area);
        // The null pointer marks the total line for dodrawItem. It goes in last, so the total
        // stands below the rows.
        entries.push_back(nullptr);
    }
    plat::ui::TListBoxStrings& items = listbox->items();
    // Only the total line is drawn from its string; for a row, drawRow reads the record itself.
    // Still, each entry needs a string, since the strings set how many lines the list has.
    items.beginUpdate();
    items.clear();
    for (const TlegendItemRec* row : entries)
        items.add(row ? row->name : total);
    items.endUpdate();
    listbox->setVisible(true);
}

// Call this before the report goes away, because entries points at its rows.
void TreportPanel::release() {
    layerReport = nullptr;
    entries.clear();
    listbox->items().clear();
    listbox->setVisible(false);
    invalidate();
}

void TreportPanel::doResize(plat::TObject*) {
    // The lower bound of 1 keeps the list's size positive when the panel is collapsed to nothing.
    if (listbox)
        listbox->setBounds(0, 0, std::max(width(), 1), std::max(height(), 1));
}

void TreportPanel::paint() {
    TQVcontrol::paint();
    if (layerReport && layerReport->getcount() > 0)
        return;
    plat::gfx::Canvas& c = canvas();
    TosDraw::NullFill(c, clientRect());
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    setFont(c, sidepanel::uiFont(), sidepanel::uiSize(), 0, 0);
    const std::string text = os ? os->wd("live", "the live layer is empty") : "";
    c.textOut((width() - c.textWidth(text)) / 2, gp(8), text);
}

void TreportPanel::dodrawItem(plat::ui::TWinControl*, int32_t index, TRect rect,
                              plat::ui::TOwnerDrawState) {
    // The index is checked against entries rather than the strings, as entries is what gets
    // dereferenced below.
    if (index < 0 || index >= static_cast<int32_t>(entries.size()) || !layerReport ||
        layerReport->getcount() == 0)
        return;
    plat::gfx::Canvas& c = listbox->canvas();
    const TlegendItemRec* row = entries[static_cast<std::size_t>(index)];
    if (!row) {
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(0xFFFFFF);
        c.fillRect(rect);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        setFont(c, sidepanel::uiFont(), sidepanel::uiSize(), 0, 0);
        c.textOut(rect.left + 4, rect.top + 4, listbox->items()[index]);
    } else {
        drawRow(c, *row, rect);
    }
    if (index + 1 < static_cast<int32_t>(entries.size()))
        sidepanel::dottedLine(c, rect.left, rect.right, rect.bottom - 1, 0x808080);
    else
        listbox->defaultDraw(index, rect);
}

void TreportPanel::drawRow(plat::gfx::Canvas& c, const TlegendItemRec& row, const TRect& rect) {
    TmicroLibraryItem* entry = row.mli;
    // A style set on the report replaces the style of each entry, so all previews are then drawn
    // with that one. With neither, ms is null and the preview is skipped.
    TmicroStyle* ms =
        layerReport && layerReport->fms ? layerReport->fms : (entry ? entry->ms : nullptr);
    // Declared outside the try block, so the vertices flag and the opacity are restored after a
    // caught exception too.
    const PreviewState keep(ms);
    try {
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(15136245);
        c.fillRect(rect);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        setFont(c, sidepanel::uiFont(), sidepanel::uiSize(), plat::gfx::fsBold, 0);
        c.textOut(rect.left + 80, rect.top + 4, row.name);
        if (entry && entry->UserStyleNum >= 0) {
            setFont(c, sidepanel::uiFont(), sidepanel::uiSize(), 0, 12632256);
            const std::string n = std::to_string(entry->UserStyleNum);
            c.textOut(rect.right - gp(4) - c.textWidth(n), rect.bottom - gp(2) - c.textHeight(n),
                      n);
        }
        // y is the top of the next text under the name. A count line moves it down by gp(10), so
        // the notes follow without a gap when there is no count.
        int32_t y = rect.top + 4 + gp(16);
        const std::string counts = countLine(row);
        if (!counts.empty()) {
            setFont(c, sidepanel::uiFont(), sidepanel::sizeOf(8), 0, 8421504);
            c.textOut(rect.left + 80, y, counts);
            y += gp(10);
        }
        if (ms && entry) {
            ms->ovalPreview = true;
            r_fancyStyle::fillOpacity = 80;
            ms->DrawPreview(c, {rect.left, rect.top, rect.left + 76, rect.bottom - 4},
                            os ? os->getppmm() : 4, *entry);
            r_fancyStyle::fillOpacity = 100;
        }
        if (entry && !entry->notes.empty()) {
            if (!ww)
                ww = std::make_unique<TwordWrapLite>();
            // One wrapper serves all rows, so its canvas, width and text are set anew for each.
            ww->canvas = &c;
            setFont(c, sidepanel::uiFont(), sidepanel::sizeOf(8), 0, 0);
            // The notes start 80 pixels in, right of the preview, and keep 4 pixels free at the
            // right: an entry 290 wide leaves 206.
            ww->fwidth = std::max(rect.width() - 80 - 4, 1);
            ww->setvalue(entry->notes);
            c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
            ww->draw(rect.left + 80, y);
        }
    } catch (const std::exception& e) {
        // The entry stays as far as it was drawn.
        log(std::string("dodrawItem: ") + e.what());
    }
}

} // namespace qv
