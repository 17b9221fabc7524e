#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TcanvasBitmap;
class Tview;

// The file picker's path bar: the current folder as a row of folder names after a caption, from
// the root down. The names up to the one under the pointer are highlighted (white on dark blue);
// a click on a name raises onresult, and getPath then gives the folder up to that name.
class TpickPath : public TQVcontrol {
public:
    QV_CLASS_NAMES(TpickPath, "r_pick")

    explicit TpickPath(plat::ui::TComponent* aowner);

    // The entry under the pointer, -1 for none.
    int32_t hit = -1;
    // The entries, each a folder name and "/" (the first is "/" for the root).
    std::vector<std::string> list;
    // Where each entry is drawn and hit-tested.
    std::vector<TRect> box;
    plat::TNotifyEvent onresult;
    // Drawn after the last entry when set.
    std::string saveFilename;

    void setpath(const std::string& folder);
    // The entries 0 to hit joined; empty while hit is below 0.
    [[nodiscard]] std::string getPath() const;

protected:
    void paint() override;
    void mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) override;
    void mouseDown(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                   int32_t y) override;
    void wndProc(plat::ui::TMessage& message) override;

private:
    [[nodiscard]] int32_t entryAt(int32_t x, int32_t y) const;
    void setHit(int32_t value);
};

// The file picker's preview pane: a quick picture of a drawing file, a shapefile, a GML file or
// an image (BMP, TIFF, JPEG). A file that cannot be shown leaves a short message in the pane
// instead.
class TpickPreview : public TQVcontrol {
public:
    QV_CLASS_NAMES(TpickPreview, "r_pick")

    // Whether files of the type are previewed.
    [[nodiscard]] static bool previews(int32_t fileType);
    // Images at or above this many bytes, or of more pixels than this, are not previewed.
    static constexpr int64_t kMaxBytes = 25000000;
    static constexpr int64_t kMaxPixels = 25000000;

    explicit TpickPreview(plat::ui::TComponent* aowner);
    ~TpickPreview() override;

    // The file shown; empty when nothing is.
    std::string fname;
    std::unique_ptr<Tview> view;
    std::unique_ptr<TcanvasBitmap> bm;
    // The text drawn in the middle of the picture instead of it ("Too large to preview", or why
    // the file could not be read); empty when the picture was drawn.
    std::string message;
    // The number of times a picture was drawn (tests read it).
    int32_t drawCount = 0;

    // Shows a file; an empty name clears the picture; the same name again does nothing.
    void setname(const std::string& file);
    void refresh();

protected:
    void paint() override;

private:
    void doResize(plat::TObject* sender);
    // The light grey fill and the black one-pixel pen of drawings and shapefiles.
    void vectorPens();
    void drawDrawing(const std::string& file);
    void drawShapefile(const std::string& file);
    // A GML file, read whole by the importer of its product.
    void drawGml(const std::string& file);
    void drawImage(const std::string& file, int32_t type);
    // Fits the view to a box of world coordinates with the 1.05 margin.
    void fitView(double x1, double y1, double x2, double y2);
    void drawParts(int32_t obType, const TpolyXyValues& parts, bool allRings);
    void showMessage(const std::string& text);
    void copyToPane();
};

} // namespace qv
