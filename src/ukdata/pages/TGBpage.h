#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

namespace plat::gfx {
class Bitmap;
}
class ThyperLink;
class TwordWrapLite;

// What the UK data pages share: the page size, the locator picture "gb.jpg" at 2500 metres per
// pixel with its lower left corner at grid point (0, 0), coverage boxes drawn on it, the help text
// style and the link labels.
class TGBpage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TGBpage, "r_UKpage")

    static constexpr double kMetresPerPixel = 2500;

    ~TGBpage() override;

    // The locator picture, loaded by loadPicture; none until then or when the file is missing.
    std::unique_ptr<plat::gfx::Bitmap> bm;
    // x of the picture's left edge (the text column ends before it).
    int32_t xdivide = 0;

    // Loads the picture on first use; true when there is one.
    bool loadPicture();
    // The picture's top left corner on the page.
    [[nodiscard]] int32_t pictureLeft() const;
    [[nodiscard]] static int32_t pictureTop() { return 10; }
    // The page pixel of a grid point on the picture.
    void toPage(double x, double y, int32_t& px, int32_t& py) const;
    // The page rectangle of a grid box on the picture: from its upper left to its lower right
    // corner.
    [[nodiscard]] TRect boxOnPicture(double x1, double y1, double x2, double y2) const;
    // Scaled design pixels.
    [[nodiscard]] static int32_t gp(double pixels);
    // A word of the group "gb".
    [[nodiscard]] static std::string wd(const std::string& term);

protected:
    explicit TGBpage(plat::ui::TComponent* aowner);
    // Fills the page with the dialog colour and draws the picture when there is one.
    void paintBackground();
    // Outlines a grid box on the picture with a hollow brush.
    void outline(double x1, double y1, double x2, double y2, int32_t ink, int32_t penWidth);
    // A help text in the common style, drawn on the page's canvas.
    std::unique_ptr<TwordWrapLite> makeHelp();
    void setHelp(TwordWrapLite& ww, const std::string& text, int32_t width, int32_t ink = 10300);
    // A link label whose click the page hears through doLink.
    ThyperLink* makeLink();
    // Writes a folder or file name shortened to the width, in blue, below the control.
    void nameBelow(const plat::ui::TControl* c, const std::string& fileName, int32_t widthLeft,
                   int32_t ink = 0xFF0000);
    virtual void doLink(plat::TObject* sender);
};

} // namespace qv
