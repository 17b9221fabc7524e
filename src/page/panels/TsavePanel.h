#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class Tedit;
class Tfurniture;
class Tpageitem;
class Tsidemenu;

// The page tab's "Save as an image" panel: the width of the page image in pixels or its
// resolution in dots per inch, and a side menu of the outputs: a PDF (georeferenced when the page
// has a main map box), a BMP, TIFF or JPEG image with its world file, or a zip for map apps
// holding a JPEG, its world file and the map's projection file.
class TsavePanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsavePanel, "r_Page")

    explicit TsavePanel(plat::ui::TComponent* aowner);
    ~TsavePanel() override;
    TsavePanel(const TsavePanel&) = delete;
    TsavePanel& operator=(const TsavePanel&) = delete;

    Tedit* widEdit = nullptr;
    Tedit* dpiEdit = nullptr;
    Tsidemenu* sidemenu = nullptr;
    int32_t pw = 3000;
    int32_t ph = 0;
    std::string sizeStr;
    std::string sizestr2;
    Tpageitem* root = nullptr;
    Tfurniture* furniture = nullptr;

    // Asked in place of the file picker: the output's file type and the screen point; empty for
    // cancelled.
    std::function<std::string(int32_t type, int32_t x, int32_t y)> onPickFile;
    // Shows a message in the plain message box unless a test replaces it.
    std::function<void(const std::string&)> onMessage;
    // Shows the brief "done" badge unless a test replaces it.
    std::function<void()> onDone;

    // Recomputes the height, resolution and size texts after `sender` changed.
    void updatesize(plat::TObject* sender);
    // The change handler of both edits and the click handler of the menu.
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void paint() override;

    // Renders the page pw pixels wide and writes output `id` (33 PDF, 3 BMP, 4 TIFF, 5 JPEG, 25
    // zip for map apps) to the file. False, with the user told why, when nothing was written.
    bool save(int32_t id, const std::string& fileName);

private:
    void message(const std::string& text);
    void dpiTyped();
    bool savePdf(const std::string& fileName, const plat::gfx::Bitmap& bm);
    bool saveZip(const std::string& fileName, const plat::gfx::Bitmap& bm);
    // The world file of an image of the page, when the page has a main map box.
    bool doCalibrate(const std::string& image, int32_t w, int32_t h);
    bool inUpdate = false;
};

} // namespace qv
