#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/gfx/Canvas.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TwordWrapLite;

// A panel of word-wrapped information text ("||" breaks a line) under an optional bold title.
// Its height follows the text; it is hidden while the text is empty.
class TinfoPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TinfoPanel, "r_info")

    explicit TinfoPanel(plat::ui::TComponent* aowner);
    ~TinfoPanel() override;

    std::string value;
    // The title, set by the host before setText; empty for none.
    std::string ftitle;
    int32_t fsize = 9;
    std::unique_ptr<TwordWrapLite> ww;
    std::string fontname;
    plat::gfx::TFontStyles fontstyle = 0;

    void setText(const std::string& text);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    void layout();
};

} // namespace qv
