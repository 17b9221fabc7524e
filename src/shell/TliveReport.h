#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class Tbutton;
class TcomboBox;
class Tlivelayer;
class TVscrollCanvas;

// "Live layer summary": the live layer's objects counted by a chosen field (object type,
// caption, id, style number, style name or an attribute column), one line per value with its
// polygons' area, lines' length and counts of points and texts, then the totals; exported as the
// text shown or as a CSV table. The layer editor shows it for the live layer.
class TliveReport : public TQVcontrol {
public:
    QV_CLASS_NAMES(TliveReport, "r_livePanel")

    explicit TliveReport(plat::ui::TComponent* aowner);
    ~TliveReport() override;
    TliveReport(const TliveReport&) = delete;
    TliveReport& operator=(const TliveReport&) = delete;

    // Suppresses the drawing of the lines.
    bool repress = false;
    // The summary lines as shown.
    std::vector<std::string> list;
    TcomboBox* fieldBox = nullptr;
    Tbutton* saveBut = nullptr;
    Tbutton* refreshBut = nullptr;
    TVscrollCanvas* panel = nullptr;
    // Asked for the export's file name in place of the file picker (empty: cancelled).
    std::function<std::string()> onPickFile;

    [[nodiscard]] Tlivelayer* live() const { return flive; }
    // Lists the fields of the live layer, keeping the chosen one when it still exists.
    void setLive(Tlivelayer* value);
    // Builds the live layer's report by the chosen field and the lines that show it.
    void generateReport();
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void doPaint(plat::TObject* sender);
    // Writes the report as a CSV table; false, writing nothing, without a value entry, and false
    // when the file could not be written (the old one kept).
    bool SaveAsCSV(const std::string& filename);
    // Writes the summary lines as they are shown.
    bool SaveAsText(const std::string& filename);

protected:
    void paint() override;

private:
    Tlivelayer* flive = nullptr;
};

} // namespace qv
