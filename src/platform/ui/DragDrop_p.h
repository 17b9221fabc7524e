#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/Messages.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DragDrop.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qv::plat::ui {

class Application;
class TControl;

// The drag under way (DragDrop.h), kept by the application: it sees every message the loop
// takes before it is dispatched, and hears of controls that are freed and of the capture moving.
//
// Handlers called during a drag may free controls, begin or end drags, or take the capture;
// after each call the controller looks again at what is left before it goes on.
class DragController {
public:
    explicit DragController(Application& app) : app_(app) {}
    DragController(const DragController&) = delete;
    DragController& operator=(const DragController&) = delete;

    // A drag from `source` waits for the pointer to move `threshold` pixels (negative:
    // kDragThreshold) from `from` (screen), or begins at once.
    void begin(TControl* source, TPoint from, bool immediate, int32_t threshold);
    // Ends the drag of `source`, dropped or cancelled; a drag that waits is forgotten.
    void end(const TControl* source, bool drop);
    [[nodiscard]] bool dragging(const TControl* source) const {
        return state_ == State::Dragging && source_ == source;
    }
    // Takes a message the loop is about to dispatch; true when the drag used it up.
    bool filter(const TMsg& msg);
    // The control is being freed: it hears nothing more.
    void controlDestroyed(TControl* control);
    // The capture was taken or released by someone else than the drag.
    void captureChanged();
    // The cursor the drag shows now (none without a drag).
    [[nodiscard]] std::optional<TCursor> cursor() const;

private:
    enum class State { None, Waiting, Dragging };

    // Keeps a local pointer to a control null once the control is freed.
    class Watch {
    public:
        Watch(DragController& c, TControl*& p);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        DragController& c_;
        TControl** p_;
    };

    // The waiting drag begins.
    void start();
    // The pointer is at `screen`: the target under it is asked.
    void moveTo(TPoint screen);
    void finish(bool drop);
    // Asks `target` with onDragOver; false when the drag ended or the target went meanwhile.
    bool ask(TControl* target, TDragState state, TPoint screen, bool& accept);
    void forget();

    Application& app_;
    State state_ = State::None;
    TControl* source_ = nullptr;
    TControl* target_ = nullptr;
    bool accepted_ = false;
    TPoint from_;
    TPoint last_;
    int32_t threshold_ = kDragThreshold;
    // Counts drags begun and ended, so that code after a handler call sees whether its drag is
    // still the one under way.
    uint64_t serial_ = 0;
    // The drag itself moves the capture now.
    bool ownCapture_ = false;
    // The cursor is shown again at the next message (a drag ended while a control was freed).
    bool cursorStale_ = false;
    std::vector<TControl**> watched_;
};

} // namespace qv::plat::ui
