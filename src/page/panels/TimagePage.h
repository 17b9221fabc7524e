#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

class Tedit;
class Tlayers;
class Tlivelayer;
class Tview;

namespace r_imageSave {

// The image size page of the map view export: a preview of the view's current picture, the
// width of the image to make in pixels, and the height and uncompressed size that follow. On OK
// the image is made at that size and drawn by onDraw.
class TimagePage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TimagePage, "r_imageSave")

    explicit TimagePage(plat::ui::TComponent* aowner);
    ~TimagePage() override;
    TimagePage(const TimagePage&) = delete;
    TimagePage& operator=(const TimagePage&) = delete;

    // The view's current picture (not owned).
    const plat::gfx::Bitmap* sbm = nullptr;
    std::unique_ptr<plat::gfx::Bitmap> minibm;
    std::unique_ptr<plat::gfx::Bitmap> tbm;
    int32_t wid = 0;
    int32_t hei = 0;
    Tedit* widedit = nullptr;
    // Draws the view into the image made on OK.
    std::function<void(plat::gfx::Bitmap&)> onDraw;
    // Shows a message in the plain message box unless a test replaces it.
    std::function<void(const std::string&)> onMessage;

    // Runs the page as a modal dialog at the screen point (the default place for 0, 0); true on
    // OK with tbm made and drawn. False at once without a picture.
    bool execute(int32_t screenx = 0, int32_t screeny = 0);
    // Makes the preview and starts the width at the picture's (before the dialog shows).
    void prepare();
    // The OK step: tbm of wid x hei drawn by onDraw. False, with the user told the size, when
    // the image would be too large to make.
    bool makeImage();
    void doChange(plat::TObject* sender);
    void paint() override;
};

// The view drawn afresh into a bitmap from the project's layers with the live layer over them (a
// person's own drawing is part of the map they export), covering the view's ground extent at
// bitmap width / panel width times its resolution. A bitmap without width takes the panel's
// width, and its height follows the panel's proportions.
void drawView(const Tview& view, int32_t panelWidth, int32_t panelHeight, Tlayers& layers,
              Tlivelayer* live, plat::gfx::Bitmap& bm);

// Saves a picture of the view as a JPEG, TIFF or BMP image with the calibration trailer and the
// world file: the view centred on (cx, cy) whose picture of pictureHeight pixels has viewMp
// metres a pixel. A British grid project (ukPrj) gets "uk.prj" beside the image. False with
// `why` set when the image or its georeference could not be written.
bool saveCalibrated(const plat::gfx::Bitmap& bm, const std::string& file, double cx, double cy,
                    int32_t pictureHeight, double viewMp, bool ukPrj, std::string& why);

// Saves an image by its file's type with its georeference, the calibration trailer and the world
// file, given as its left X, bottom Y and pixel size. False with `why` set when the image or its
// georeference could not be written.
bool saveGeoreferenced(const plat::gfx::Bitmap& bm, const std::string& file, double leftX,
                       double bottomY, double mp, std::string& why);

} // namespace r_imageSave
} // namespace qv
