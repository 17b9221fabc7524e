#pragma once

#include "platform/ui/WinControl.h"

#include <memory>
#include <string>

namespace qv::plat::ui {

class THintWindow;

// The class of the application's hint window: a factory that makes one. Comparable, so that the
// class in force can be kept and put back.
using THintWindowClass = std::unique_ptr<THintWindow> (*)(TComponent* owner);

template <class T> [[nodiscard]] THintWindowClass hintWindowClassOf() {
    return [](TComponent* owner) -> std::unique_ptr<THintWindow> {
        return std::make_unique<T>(owner);
    };
}

// What the application is about to show as a hint; onShowHint and CM_HINTSHOW may change it.
struct THintInfo {
    TControl* hintControl = nullptr;
    THintWindowClass hintWindowClass = nullptr;
    // Top-left of the hint on the screen (below the pointer).
    TPoint hintPos;
    int32_t hintMaxWidth = 0;
    int32_t hintColor = 0;
    // While the pointer stays in this rectangle (hint control's client coordinates) the hint
    // stays.
    TRect cursorRect;
    // The pointer in the hint control's client coordinates.
    TPoint cursorPos;
    // Above 0: the hint is worked out and shown again after this many milliseconds.
    uint32_t reshowTimeout = 0;
    // The hint hides after this many milliseconds.
    uint32_t hideTimeout = 0;
    std::string hintStr;
};

// The class library's hint window: a borderless-looking pop-up with a one-pixel frame, shown on
// top of everything without taking the activation.
class THintWindow : public TCustomControl {
public:
    QV_CLASS_NAMES(THintWindow, "Controls")

    explicit THintWindow(TComponent* owner);

    // Places the window at the rectangle (screen, kept on the desktop), sets the caption and
    // shows it without activation.
    virtual void activateHint(TRect rect, const std::string& hint);
    // The rectangle the hint needs, wrapped at maxWidth, with its top-left at 0, 0.
    [[nodiscard]] virtual TRect calcHintRect(int32_t maxWidth, const std::string& hint);
    // Hides the window.
    virtual void releaseHandle();

protected:
    void createParams(TCreateParams& params) const override;
    void paint() override;
};

// The part of a hint before "|" (the short hint) and after it (the long hint; the whole hint
// when there is no "|").
[[nodiscard]] std::string getShortHint(const std::string& hint);
[[nodiscard]] std::string getLongHint(const std::string& hint);

} // namespace qv::plat::ui
