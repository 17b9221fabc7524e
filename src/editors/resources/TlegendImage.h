#pragma once

#include "controls/TmodalControl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

class TcanvasBitmap;
class Tedit;
class Tlegend;
class TmicroLibrary;
class TmicroStyle;

// The "Export as an image" pop-up of the legend editor: renders the legend being edited at a
// chosen width in millimetres and in pixels, with a margin, previews it and writes it as a BMP,
// TIFF or JPEG file. Values outside the accepted ranges leave the last rendering in place.
class TlegendImage : public TmodalControl {
public:
    QV_CLASS_NAMES(TlegendImage, "r_resourceEdit")

    // The largest picture rendered: 256 MiB of pixels.
    static constexpr int64_t kMaxBytes = int64_t{256} << 20;
    // The tallest picture a JPEG file holds.
    static constexpr int32_t kMaxJpegSide = 65535;

    // `legend` is the legend being edited, `styles` the style object that draws it; neither is
    // owned.
    TlegendImage(TmicroLibrary* legend, TmicroStyle* styles);
    ~TlegendImage() override;
    TlegendImage(const TlegendImage&) = delete;
    TlegendImage& operator=(const TlegendImage&) = delete;

    double widmm = 80.0;
    double margin = 5.0;
    int32_t widpix = 1000;
    Tedit* widedit = nullptr;
    Tedit* marginEdit = nullptr;
    Tedit* pixEdit = nullptr;
    TmicroLibrary* ml = nullptr;
    TmicroStyle* ms = nullptr;
    std::unique_ptr<Tlegend> leg;
    std::unique_ptr<TcanvasBitmap> bm;
    // Shows a message in the plain message box unless a test replaces it.
    std::function<void(const std::string&)> onMessage;
    // Shows the brief "done" badge unless a test replaces it.
    std::function<void()> onDone;

    // Renders the legend into bm; false (the old picture kept) when a value is out of range or
    // the picture would be too large.
    bool Redraw();
    // The change handler of the three edits.
    void doClick(plat::TObject* sender);
    void doLayout(plat::TObject* sender);
    // Writes the picture by the file's type; "DONE" shows only when the file was written.
    bool saveAs(const std::string& fileName);

protected:
    void paint() override;

private:
    void message(const std::string& text);
};

} // namespace qv
