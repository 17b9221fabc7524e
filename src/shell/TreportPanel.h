#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TlayerReport;
class TlistBox;
class TwordWrapLite;
struct TlegendItemRec;

namespace r_StylePanel {
// A count with its noun: "1 polygon", "3 polygons" (the noun, with "s" above 1, through the word
// group "general").
[[nodiscard]] std::string countPhrase(int32_t n, const std::string& noun);
} // namespace r_StylePanel

// The live layer's summary in the map page's side bar: one entry per style in use, polygons
// first, then lines, points and texts, each with the style's preview, name, number, count, total
// length or area and notes, and a last line with the total area of the polygons. It shows the
// rows of the live layer's report; the report's onUpdate and the tool manager's onUpdateReport
// both come to doUpdate, which runs on every live repaint and only walks the report's rows.
class TreportPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TreportPanel, "r_StylePanel")

    explicit TreportPanel(plat::ui::TComponent* aowner);
    ~TreportPanel() override;
    TreportPanel(const TreportPanel&) = delete;
    TreportPanel& operator=(const TreportPanel&) = delete;

    // Owner-drawn entries of 40 design pixels filling the panel.
    TlistBox* listbox = nullptr;
    // The report shown (not owned).
    TlayerReport* layerReport = nullptr;
    // The report row of each list entry; none for the plain total line.
    std::vector<const TlegendItemRec*> entries;

    // Refreshes the list from the report; the tool manager as sender runs the report again on
    // its last layer first.
    void doUpdate(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    // Lets go of the report and its rows; the panel shows the empty notice.
    void release();
    // The text of a row's count line ("2 polygons   area: 1.5 ha"); empty for a count of 0.
    [[nodiscard]] static std::string countLine(const TlegendItemRec& row);

protected:
    void paint() override;

private:
    std::unique_ptr<TwordWrapLite> ww;
    bool refreshing = false;
    void dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);
    void drawRow(plat::gfx::Canvas& c, const TlegendItemRec& row, const TRect& rect);
};

} // namespace qv
