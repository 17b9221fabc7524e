#pragma once

#include "controls/TmodalControl.h"
#include "foundation/r_types.h"

#include <memory>
#include <string>

namespace qv {

namespace plat::gfx {
class Bitmap;
}

// A modal pop-up that shows a saved image fitted into a box 500 pixels on its longer side, with
// the file's name above it.
class TpreviewImage : public TmodalControl {
public:
    QV_CLASS_NAMES(TpreviewImage, "r_wicPreview")

    explicit TpreviewImage(plat::ui::TComponent* aowner = nullptr);
    ~TpreviewImage() override;

    std::string fname;
    std::unique_ptr<plat::gfx::Bitmap> image;
    TRect box;

    [[nodiscard]] const std::string& filename() const { return fname; }
    // Reads the image and sizes the window to it; false (nothing shown) when it cannot be read.
    bool load(const std::string& file);
    // Reads the image and shows it modally at the screen point 500, 400.
    void setFilename(const std::string& file);

protected:
    void paint() override;
};

namespace r_wicPreview {
// Shows the image file in a preview window until the person closes it.
void previewImage(const std::string& file);
// The preview being shown now, or none (for a script or a test that closes it).
[[nodiscard]] TpreviewImage* shownPreview();
} // namespace r_wicPreview

} // namespace qv
