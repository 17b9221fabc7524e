#pragma once

#include "platform/base/Delegate.h"
#include "platform/ui/Component.h"

#include <cstdint>

namespace qv::plat::ui {

// In-process drag and drop between controls of the program, in any of its forms.
//
// A drag has a source (the control it began on) and, while the pointer is over a control of the
// program, a target: the deepest enabled, visible control under the pointer. The target is asked
// with onDragOver whether it takes the drop (dsDragEnter when the pointer comes over it,
// dsDragMove while it moves over it, dsDragLeave when it leaves it or the drag ends); the cursor
// is crDrag while the target takes it and crNoDrop otherwise (the screen's global cursor, when
// set, shows over both). Releasing the left button over a target that takes the drop calls the
// target's onDragDrop; Esc, a release where no target takes it, or the capture taken away
// cancel the drag. Either way the source hears onEndDrag last.
//
// During a drag the pointer is the drag's: the source holds the capture, and neither it nor any
// other control gets the pointer's moves and buttons (a drag's release is no mouse-up and no
// click); keys other than Esc go on to the focus as usual.

// How a drag begins on a control. dmManual: only when the program calls beginDrag (as a rule
// from onMouseDown). dmAutomatic: a press of the left button on the control (after its
// onMouseDown) makes a drag wait, which begins when the pointer moves kDragThreshold pixels or
// more away from the press along either axis with the button still held; a release before
// that is an ordinary release and click.
enum class TDragMode { dmManual, dmAutomatic };

// What the pointer did over the control asked in onDragOver.
enum class TDragState { dsDragEnter, dsDragLeave, dsDragMove };

// How far (pixels, along either axis) the pointer moves from the press before a drag that waits
// begins.
inline constexpr int32_t kDragThreshold = 5;

// The drag began on the sender (the source).
using TStartDragEvent = Delegate<void(TObject* sender)>;
// Asked of the control under the pointer (the sender) while `source` is dragged over it; x and y
// are the sender's client coordinates. `accept` comes in true and tells whether the drop would be
// taken (a control without the handler takes nothing). The answer of dsDragLeave is not used.
using TDragOverEvent = Delegate<void(TObject* sender, TObject* source, int32_t x, int32_t y,
                                     TDragState state, bool& accept)>;
// `source` was dropped on the sender at x, y (client coordinates of the sender).
using TDragDropEvent = Delegate<void(TObject* sender, TObject* source, int32_t x, int32_t y)>;
// The drag that began on the sender ended: dropped on `target` at x, y (the target's client
// coordinates), or cancelled or refused (`target` null, x and y 0).
using TEndDragEvent = Delegate<void(TObject* sender, TObject* target, int32_t x, int32_t y)>;

} // namespace qv::plat::ui
