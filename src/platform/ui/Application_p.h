#pragma once

#include "platform/base/Messages.h"
#include "platform/ui/Application.h"
#include "platform/ui/DragDrop_p.h"

#include "platform/gfx/Bitmap.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace qv::plat::ui {

class TControlCanvas;
class TWinControl;

// A message waiting in the queue; key-down messages keep the text their key types, which
// translateMessage turns into WM_CHAR.
//
// Input is queued as it happened and given its window when it is taken from the queue, as the
// system does: a capture taken, or a focus moved, by an earlier message decides where later input
// goes. Pointer input keeps its screen position (msg.pt) and the native window it was reported
// for; keys and the wheel go to the focus.
struct QueuedMsg {
    enum class Kind { Fixed, Pointer, Focus };
    TMsg msg;
    std::string text;
    Kind kind = Kind::Fixed;
    NativeWindow native = 0;
    // Input: its place in the order the backend reported it. Posted: the characters of a key
    // press (translateMessage), which belong to that input.
    uint64_t seq = 0;
    bool fromInput = false;
};

struct TimerRec {
    HWND hwnd = 0;
    uintptr_t id = 0;
    uint32_t interval = 0;
    uint32_t due = 0;
    uint64_t seq = 0;
};

struct WindowRec {
    TWinControl* control = nullptr;
    Delegate<void(TMessage&)> proc;
};

enum class HintTimerMode { None, Activate, Deactivate };

struct Application::Impl {
    std::thread::id mainThread = std::this_thread::get_id();

    // Posted messages may come from other threads.
    std::mutex postedMu;
    std::deque<QueuedMsg> posted;
    std::deque<QueuedMsg> input;
    // The sequence number of the last input queued.
    uint64_t inputSeq = 0;

    std::vector<TimerRec> timers;
    uint64_t timerSeq = 0;
    // While getMessage reads the backend before it hands out a due timer.
    bool readingBeforeTimer = false;

    std::unordered_map<HWND, WindowRec> windows;
    HWND nextHandle = 0x10010;
    // Top-level windowed controls, bottom to top.
    std::vector<TWinControl*> topLevels;

    HWND capture = 0;
    TControl* captureControl = nullptr;

    // The native window of ours that has the keyboard focus (0: another program has it), and
    // whether the pointer confinement waits to be checked against it: a confinement never
    // outlives the program's activation, or the user could not reach other programs.
    NativeWindow focusedNative = 0;
    bool clipCheck = false;

    // The key table: down now and pressed since last asked (asynchronous), and the state as of
    // the message being handled (bit 0x80 down, bit 1 toggled).
    std::array<bool, 256> asyncDown{};
    std::array<bool, 256> asyncPressed{};
    std::array<uint8_t, 256> syncState{};

    TPoint cursor;
    // The last button press, for double clicks.
    HWND lastDownHwnd = 0;
    uint32_t lastDownMsg = 0;
    uint32_t lastDownTime = 0;
    TPoint lastDownPos;
    bool lastDownValid = false;
    // Which buttons the pointer grab of the backend is held for.
    int buttonsDown = 0;
    // A window whose next left-button release is dropped (discardButtonUp); 0 for none.
    HWND discardUpHwnd = 0;

    // The text of the key-down being handled (translateMessage).
    std::string keyText;

    // With QUORVANE_INPUT_LATENCY set, the first key press, button press or wheel turn not yet
    // followed by a present, and when it arrived: the next present logs how long the screen took
    // to change after it.
    bool logLatency = false;
    std::string unshownInput;
    std::chrono::steady_clock::time_point unshownSince;

    // Hints.
    TControl* hintControl = nullptr;
    bool hintActive = false;
    TRect hintCursorRect;
    HWND hintTimerWindow = 0;
    HintTimerMode hintMode = HintTimerMode::None;
    // The class the hint window in use was made from.
    THintWindowClass hintWindowClassMade = nullptr;

    // Control canvases that drew outside paint since the last release.
    std::vector<TControlCanvas*> usedCanvases;
    // Control canvases that hold a DC of their own over a backing store.
    std::vector<TControlCanvas*> surfaceCanvases;

    // The drag under way, if any.
    std::unique_ptr<DragController> drag;

    HCURSOR shownCursor = 0;
    NativeWindow shownCursorWindow = 0;

    // The program's icon (Bgra32; empty: none).
    std::unique_ptr<gfx::Bitmap> icon;

    // A handle counts as a window while it is registered.
    [[nodiscard]] TWinControl* control(HWND h) const {
        auto it = windows.find(h);
        return it == windows.end() ? nullptr : it->second.control;
    }
};

// The calls other threads queue for the main thread (Application_calls.cpp). An application
// attaches its backend while it exists, so that a queued call wakes its loop.
void attachCalls(Backend* backend);
[[nodiscard]] bool callsQueued();

// The native window's top-level control.

} // namespace qv::plat::ui
