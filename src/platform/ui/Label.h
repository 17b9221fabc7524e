#pragma once

#include "platform/ui/Control.h"

namespace qv::plat::ui {

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TTextLayout { tlTop, tlCenter, tlBottom };

// The class library's label: text drawn by its parent, optionally word-wrapped, sizing itself to
// the text while autoSize is on. It takes its parent's colour until a colour is set, and fills
// its bounds with it unless it is transparent.
class TLabel : public TGraphicControl {
public:
    QV_CLASS_NAMES(TLabel, "StdCtrls")

    explicit TLabel(TComponent* owner);

    [[nodiscard]] bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);
    // Wraps at the present width (autoSize then keeps the width and sets the height).
    [[nodiscard]] bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool on);
    // Whether "&" marks an accelerator (drawn "&&" as "&").
    [[nodiscard]] bool showAccelChar() const { return showAccelChar_; }
    void setShowAccelChar(bool on);
    [[nodiscard]] bool transparent() const;
    void setTransparent(bool on);
    TAlignment alignment = TAlignment::taLeftJustify;
    TTextLayout layout = TTextLayout::tlTop;

    // Sizes the label to its text (while autoSize is on); call after changing the font.
    void adjustBounds();
    // Takes the parent's font and colour (when it follows them) and sizes itself again.
    void setParent(TWinControl* parent) override;

protected:
    void paint() override;
    void textChanged() override;

private:
    [[nodiscard]] uint32_t textFlags() const;

    bool autoSize_ = true;
    bool wordWrap_ = false;
    bool showAccelChar_ = true;
};

} // namespace qv::plat::ui
