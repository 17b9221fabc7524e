/*
 * Shows a text summary of a live layer, counted by the field chosen in a combo box, and exports
 * it. setLive fills the box; a change of field or the refresh button then runs generateReport,
 * which has the layer build its report and turns that into the lines doPaint draws. The text
 * export writes those lines, while the CSV export goes back to the layer's report entries. In the
 * report, entry 0 holds the totals and the values start at entry 1.
 */
#include "shell/TliveReport.h"

#include "controls/TQVbutton.h"
#include "controls/TVscrollCanvas.h"
#include "controls/TcomboBox.h"
#include "controls/Tpick.h"
#include "controls/r_sidePanel_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/FileIO.h"
#include "project/TlayerReport.h"
#include "project/Tlivelayer.h"
#include "shell/TreportPanel.h"
#include "storage/Tcolumns.h"

#include <algorithm>

namespace qv {

using sidepanel::gp;
using sidepanel::setFont;

namespace {

// On screen and in the text export numbers follow the user's decimal separator.
std::string dec2(double v) {
    // Without the services object there is no user setting to follow, so the UK form stands in.
    return os ? os->DoubleToStr(2, v) : Tos::DoubleToStrUK(2, v);
}

// The last line ends with a newline too: "a" and "b" give "a\nb\n", and no lines give an empty
// text.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

} // namespace

// The box and both buttons share doClick, which tells them apart by the sender. The controls must
// exist before doResize runs, since it uses them unchecked.
TliveReport::TliveReport(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    setBounds(0, 0, gp(400), gp(300));
    fieldBox = new TcomboBox(this);
    fieldBox->setParent(this);
    fieldBox->onChange = {this, &TliveReport::doClick};
    refreshBut = new Tbutton(this);
    refreshBut->setParent(this);
    refreshBut->setCaption(word("live", "Refresh summary"));
    refreshBut->onClick = {this, &TliveReport::doClick};
    saveBut = new Tbutton(this);
    saveBut->setParent(this);
    saveBut->setCaption(word("live", "Export to file"));
    saveBut->onClick = {this, &TliveReport::doClick};
    // Nothing can be exported until generateReport has found at least one value.
    saveBut->setEnabled(false);
    panel = new TVscrollCanvas(this);
    panel->setParent(this);
    panel->onPaint = {this, &TliveReport::doPaint};
    onResize = {this, &TliveReport::doResize};
    // The handler was attached after the bounds were set, so the first layout is done by hand.
    doResize(this);
}

// The handlers are taken off first, so that a resize or paint raised during destruction does not
// call into a half-destroyed object.
TliveReport::~TliveReport() {
    onResize = {};
    if (panel)
        panel->onPaint = {};
}

// In gp units the field box starts at 4, the buttons at 28 and the canvas at 50. The lower limit
// of 1 keeps the sizes positive when the control is very small.
void TliveReport::doResize(plat::TObject*) {
    const int32_t left = gp(110);
    const int32_t top = gp(4);
    fieldBox->setBounds(left, top, std::max(width() - left - gp(4), 1), gp(20));
    const int32_t butTop = top + gp(24);
    const int32_t butW = gp(110);
    refreshBut->setBounds(left, butTop, butW, gp(18));
    saveBut->setBounds(left + butW + gp(4), butTop, butW, gp(18));
    const int32_t canvasTop = butTop + gp(22);
    panel->setBounds(0, canvasTop, std::max(width(), 1), std::max(height() - canvasTop, 1));
}

void TliveReport::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect(clientRect());
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    setFont(c, sidepanel::uiFont(), sidepanel::uiSize(), 0, 0);
    const std::string caption = word("data", "summarize by");
    // The caption ends 6 units left of the field box and is centred on its height. The 110, 4 and
    // 20 repeat the box's place in doResize and have to change with it.
    c.textOut(gp(110) - gp(6) - c.textWidth(caption), gp(4) + (gp(20) - c.textHeight(caption)) / 2,
              caption);
    sidepanel::dottedLine(c, 0, width(), panel->top() - 2, 0xC0C0C0);
}

// Keeps the pointer without owning the layer and rebuilds only the list of fields; it does not
// itself call generateReport. Null leaves just the fixed fields.
void TliveReport::setLive(Tlivelayer* value) {
    flive = value;
    const bool wasEmpty = fieldBox->count() == 0;
    // The chosen id has to be read before the list is cleared. The first filling has no choice to
    // keep and takes -3, the object type.
    const int32_t previous = wasEmpty ? -3 : fieldBox->getselId();
    fieldBox->items().clear();
    const std::pair<int32_t, const char*> fixed[] = {
        {-3, "object type"},  {-10, "caption"},    {-4, "id"},
        {-2, "style number"}, {-16, "style name"},
    };
    for (const auto& [id, label] : fixed)
        fieldBox->add(word("data", label), id);
    // A column's id is its index, from 0 up, so it cannot clash with the negative ids of the fixed
    // fields. A kept choice is therefore matched by position, not by column name.
    if (flive && flive->fg) {
        const Tcolumns& cols = flive->fg->columns();
        for (int32_t i = 0; i < cols.getcount(); ++i)
            if (const Tcolumn* col = cols.getitem(i))
                fieldBox->add(col->name, i);
    }
    // The first entry is chosen as a fallback before the earlier choice is asked for.
    fieldBox->setIndex(0);
    fieldBox->setselid(previous);
}

// The layer fills report and reportKeys, which are read side by side: key i belongs to entry i.
// Lines are then built for the values, followed by the totals.
void TliveReport::generateReport() {
    list.clear();
    if (!flive) {
        saveBut->setEnabled(false);
        return;
    }
    const int32_t id = fieldBox->getselId();
    flive->generateReport(id);
    const std::string field = fieldBox->gettext();
    using r_StylePanel::countPhrase;
    for (std::size_t i = 1; i < flive->report.size(); ++i) {
        const TreportItem& r = flive->report[i];
        const std::string& value = flive->reportKeys[i];
        // A value with a space or a quotation mark goes through csvQuoted, so that one can see
        // where it starts and ends in the line.
        const bool quote =
            value.find(' ') != std::string::npos || value.find('"') != std::string::npos;
        std::string line = field + " = " + (quote ? csvQuoted(value) : value);
        // Counts of zero are left out of the line. Areas are divided by 10000 for hectares: 25000
        // square metres give 2.5 ha.
        if (r.polycnt > 0)
            line += ",  " + countPhrase(r.polycnt, "polygon") + " " + dec2(r.area / 10000) + " ha";
        if (r.linecnt > 0)
            line += ",  " + countPhrase(r.linecnt, "line") + "  " + dec2(r.linelength) + "m";
        if (r.pointcnt > 0)
            line += ", " + countPhrase(r.pointcnt, "point");
        if (r.textcnt > 0)
            line += ", " + countPhrase(r.textcnt, "text object");
        list.push_back(line);
    }
    // Under id -3, the object type, the lines already split the counts by type, so no totals
    // follow.
    if (id != -3 && !flive->report.empty()) {
        const TreportItem& t = flive->report[0];
        const std::string area = word("general", "area");
        const std::string length = word("general", "length");
        if (t.polycnt > 0)
            list.push_back(word("live", "total number of polygons") + " =  " +
                           std::to_string(t.polycnt) + "    " + area + " = " +
                           dec2(t.area / 10000) + " ha");
        if (t.linecnt > 0)
            list.push_back(word("live", "total number of lines") + " =  " +
                           std::to_string(t.linecnt) + "    " + length + " = " +
                           dec2(t.linelength) + "m");
        if (t.pointcnt > 0)
            list.push_back(word("live", "total number of points") + " =  " +
                           std::to_string(t.pointcnt));
        if (t.textcnt > 0)
            list.push_back(word("live", "total number of text objects") + " =  " +
                           std::to_string(t.textcnt));
    }
    // One line takes 16 units, the same step as in doPaint; the two must change together.
    panel->setHeight(static_cast<int32_t>(list.size()) * gp(16));
    // An entry besides the totals is needed, the same condition that SaveAsCSV checks.
    saveBut->setEnabled(flive->report.size() > 1);
    panel->refresh();
}

void TliveReport::doPaint(plat::TObject*) {
    if (repress || !panel->cv)
        return;
    plat::gfx::Canvas& c = *panel->cv;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(0xF0FAFF); // RGB(255, 250, 240)
    // The fill covers the larger of the two heights, so a short list leaves no unpainted strip
    // below it.
    c.fillRect({0, 0, panel->fwidth, std::max(panel->fheight, panel->height())});
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    setFont(c, sidepanel::uiFont(), sidepanel::uiSize(), 0, 0);
    // Line i starts at 4 + 16 * i units: the fourth line (i = 3) at 52.
    for (std::size_t i = 0; i < list.size(); ++i)
        c.textOut(gp(4), gp(4) + static_cast<int32_t>(i) * gp(16), list[i]);
}

void TliveReport::doClick(plat::TObject* sender) {
    if (sender == fieldBox || sender == refreshBut) {
        generateReport();
        invalidate();
        return;
    }
    if (sender != saveBut)
        return;
    std::string file;
    if (onPickFile) {
        file = onPickFile();
    } else {
        Tpick picker;
        TpickTypes types;
        types.set(20);
        types.set(27);
        if (picker.Save(saveBut, "live", types))
            file = picker.getFname();
    }
    // An empty name means that the choice was cancelled, by either way of asking.
    if (file.empty())
        return;
    // The report is built again right before writing, so the file holds the layer as it is now and
    // not as it was at the last refresh.
    generateReport();
    // Type 27 is CSV; other names are written as text. Without the services object only the
    // lower-case ending ".csv" decides.
    const bool csv = os ? os->getFileType(file) == 27 : file.ends_with(".csv");
    const bool ok = csv ? SaveAsCSV(file) : SaveAsText(file);
    if (!ok)
        r_base::yo("\"" + file + "\" not saved");
    invalidate();
}

// Writes the lines as last built, thus with the user's decimal separator. The reason for a failure
// goes to the log, and doClick tells the user.
bool TliveReport::SaveAsText(const std::string& filename) {
    std::string error;
    if (plat::writeFileAtomic(filename, joinLines(list), &error))
        return true;
    log("SaveAsText: " + error);
    return false;
}

bool TliveReport::SaveAsCSV(const std::string& filename) {
    if (!flive || flive->report.size() < 2)
        return false;
    // The totals decide which columns exist, for the header and for the rows alike. A value
    // without lines still gets a 0 under the line count when another value has some, so the
    // columns stay aligned.
    const TreportItem& t = flive->report[0];
    std::string header = csvQuoted(word("live", "value"));
    if (t.polycnt > 0)
        header += "," + csvQuoted(word("live", "polygon count")) + "," +
                  csvQuoted(word("live", "polygon hectares"));
    if (t.linecnt > 0)
        header += "," + csvQuoted(word("live", "line count")) + "," +
                  csvQuoted(word("live", "line length metres"));
    if (t.pointcnt > 0)
        header += "," + csvQuoted(word("live", "points"));
    if (t.textcnt > 0)
        header += "," + csvQuoted(word("live", "text objects"));
    std::vector<std::string> lines{header};
    for (std::size_t i = 1; i < flive->report.size(); ++i) {
        const TreportItem& r = flive->report[i];
        // Files for other programs always take "." as the decimal point.
        std::string row = csvQuoted(flive->reportKeys[i]);
        // Three polygons of 12500 square metres together give the count 3 and 1.25 hectares.
        if (t.polycnt > 0)
            row += "," + std::to_string(r.polycnt) + "," +
                   csvQuoted(Tos::DoubleToStrUK(2, r.area / 10000));
        if (t.linecnt > 0)
            row += "," + std::to_string(r.linecnt) + "," +
                   csvQuoted(Tos::DoubleToStrUK(2, r.linelength));
        if (t.pointcnt > 0)
            row += "," + std::to_string(r.pointcnt);
        if (t.textcnt > 0)
            row += "," + std::to_string(r.textcnt);
        lines.push_back(row);
    }
    std::string error;
    if (plat::writeFileAtomic(filename, joinLines(lines), &error))
        return true;
    log("SaveAsCSV: " + error);
    return false;
}

} // namespace qv
