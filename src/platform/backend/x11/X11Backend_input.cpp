/*
 * Turns X keyboard, pointer and focus events into calls on the client, and handles grabbing,
 * confining and moving the pointer. A key press gets a virtual key from its symbol or its place on
 * the keyboard, and text from the input method or the plain X lookup; pressedVk remembers the key
 * so that the release reports the same one. initKeyboard reads the key places that vkForKey uses,
 * and openInputMethod has to run before createInputContext can give a window an input context.
 * Pointer events are reported in root coordinates, to the grabbing window if appGrab is set.
 * updateGrab derives the one X grab from appGrab and confine, so a change to either is followed by
 * a call to it.
 */
#include "platform/backend/x11/X11Backend.h"
#include "platform/base/Messages.h"
#include "platform/base/Utf8.h"
#include "platform/sys/Report.h"

#include "platform/backend/x11/X11Backend_p.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>

namespace qv::plat::backend {

namespace x11 {

namespace {

constexpr uint16_t VK_SELECT = 0x29;
constexpr uint16_t VK_EXECUTE = 0x2B;
constexpr uint16_t VK_OEM_102 = 0xE2;

// One entry of a table that vkForKeysym searches in order. Several symbols may share a virtual
// key, as left and right Shift do.
struct KeysymVk {
    KeySym keysym;
    uint16_t vk;
};

// Keys that mean the same on every layout.
constexpr KeysymVk kNamed[] = {
    {XK_BackSpace, ui::VK_BACK},
    {XK_Tab, ui::VK_TAB},
    {XK_ISO_Left_Tab, ui::VK_TAB},
    {XK_Clear, ui::VK_CLEAR},
    {XK_Return, ui::VK_RETURN},
    {XK_Pause, ui::VK_PAUSE},
    {XK_Scroll_Lock, ui::VK_SCROLL},
    {XK_Sys_Req, ui::VK_SNAPSHOT},
    {XK_Escape, ui::VK_ESCAPE},
    {XK_Delete, ui::VK_DELETE},
    {XK_Home, ui::VK_HOME},
    {XK_Left, ui::VK_LEFT},
    {XK_Up, ui::VK_UP},
    {XK_Right, ui::VK_RIGHT},
    {XK_Down, ui::VK_DOWN},
    {XK_Prior, ui::VK_PRIOR},
    {XK_Next, ui::VK_NEXT},
    {XK_End, ui::VK_END},
    {XK_Begin, ui::VK_CLEAR},
    {XK_Select, VK_SELECT},
    {XK_Print, ui::VK_SNAPSHOT},
    {XK_Execute, VK_EXECUTE},
    {XK_Insert, ui::VK_INSERT},
    {XK_Menu, ui::VK_APPS},
    {XK_Help, ui::VK_HELP},
    {XK_Break, ui::VK_CANCEL},
    {XK_Num_Lock, ui::VK_NUMLOCK},
    {XK_Shift_L, ui::VK_SHIFT},
    {XK_Shift_R, ui::VK_SHIFT},
    {XK_Control_L, ui::VK_CONTROL},
    {XK_Control_R, ui::VK_CONTROL},
    {XK_Caps_Lock, ui::VK_CAPITAL},
    {XK_Shift_Lock, ui::VK_CAPITAL},
    {XK_Meta_L, ui::VK_MENU},
    {XK_Meta_R, ui::VK_MENU},
    {XK_Alt_L, ui::VK_MENU},
    {XK_Alt_R, ui::VK_MENU},
    {XK_Super_L, ui::VK_LWIN},
    {XK_Super_R, ui::VK_RWIN},
    // AltGr is the right Alt key, which does not make keys into system keys.
    {XK_ISO_Level3_Shift, ui::VK_RMENU},
    {XK_Mode_switch, ui::VK_RMENU},
    {XK_space, ui::VK_SPACE},
    // Keypad.
    {XK_KP_Space, ui::VK_SPACE},
    {XK_KP_Tab, ui::VK_TAB},
    {XK_KP_Enter, ui::VK_RETURN},
    {XK_KP_F1, ui::VK_F1},
    {XK_KP_F2, ui::VK_F2},
    {XK_KP_F3, ui::VK_F3},
    {XK_KP_F4, ui::VK_F4},
    {XK_KP_Home, ui::VK_HOME},
    {XK_KP_Left, ui::VK_LEFT},
    {XK_KP_Up, ui::VK_UP},
    {XK_KP_Right, ui::VK_RIGHT},
    {XK_KP_Down, ui::VK_DOWN},
    {XK_KP_Prior, ui::VK_PRIOR},
    {XK_KP_Next, ui::VK_NEXT},
    {XK_KP_End, ui::VK_END},
    {XK_KP_Begin, ui::VK_CLEAR},
    {XK_KP_Insert, ui::VK_INSERT},
    {XK_KP_Delete, ui::VK_DELETE},
    {XK_KP_Multiply, ui::VK_MULTIPLY},
    {XK_KP_Add, ui::VK_ADD},
    {XK_KP_Separator, ui::VK_DECIMAL},
    {XK_KP_Subtract, ui::VK_SUBTRACT},
    {XK_KP_Decimal, ui::VK_DECIMAL},
    {XK_KP_Divide, ui::VK_DIVIDE},
    // Punctuation by the symbol it types, as on the US layout.
    {XK_semicolon, ui::VK_OEM_1},
    {XK_equal, ui::VK_OEM_PLUS},
    {XK_plus, ui::VK_OEM_PLUS},
    {XK_comma, ui::VK_OEM_COMMA},
    {XK_minus, ui::VK_OEM_MINUS},
    {XK_period, ui::VK_OEM_PERIOD},
    {XK_slash, ui::VK_OEM_2},
    {XK_grave, ui::VK_OEM_3},
    {XK_bracketleft, ui::VK_OEM_4},
    {XK_backslash, ui::VK_OEM_5},
    {XK_bracketright, ui::VK_OEM_6},
    {XK_apostrophe, ui::VK_OEM_7},
};

// The name is an XKB key name of four characters, which tells where a key sits and not what it
// types.
struct PlaceVk {
    const char* name;
    uint16_t vk;
};

// The main block of keys by XKB name, with the virtual keys the US layout gives them.
constexpr PlaceVk kPlaces[] = {
    {"TLDE", ui::VK_OEM_3},
    {"AE01", '1'},
    {"AE02", '2'},
    {"AE03", '3'},
    {"AE04", '4'},
    {"AE05", '5'},
    {"AE06", '6'},
    {"AE07", '7'},
    {"AE08", '8'},
    {"AE09", '9'},
    {"AE10", '0'},
    {"AE11", ui::VK_OEM_MINUS},
    {"AE12", ui::VK_OEM_PLUS},
    {"AD01", 'Q'},
    {"AD02", 'W'},
    {"AD03", 'E'},
    {"AD04", 'R'},
    {"AD05", 'T'},
    {"AD06", 'Y'},
    {"AD07", 'U'},
    {"AD08", 'I'},
    {"AD09", 'O'},
    {"AD10", 'P'},
    {"AD11", ui::VK_OEM_4},
    {"AD12", ui::VK_OEM_6},
    {"AC01", 'A'},
    {"AC02", 'S'},
    {"AC03", 'D'},
    {"AC04", 'F'},
    {"AC05", 'G'},
    {"AC06", 'H'},
    {"AC07", 'J'},
    {"AC08", 'K'},
    {"AC09", 'L'},
    {"AC10", ui::VK_OEM_1},
    {"AC11", ui::VK_OEM_7},
    {"AC12", ui::VK_OEM_5},
    {"BKSL", ui::VK_OEM_5},
    {"AB01", 'Z'},
    {"AB02", 'X'},
    {"AB03", 'C'},
    {"AB04", 'V'},
    {"AB05", 'B'},
    {"AB06", 'N'},
    {"AB07", 'M'},
    {"AB08", ui::VK_OEM_COMMA},
    {"AB09", ui::VK_OEM_PERIOD},
    {"AB10", ui::VK_OEM_2},
    {"LSGT", VK_OEM_102},
};

} // namespace

// Gives the virtual key for a symbol, or 0 if it has none. Ranges are worked out by offset and the
// rest is looked up in kNamed.
uint16_t vkForKeysym(KeySym ks) {
    // Small letters share the virtual key of the capital: XK_z is 25 after XK_a, which gives 'Z'.
    if (ks >= XK_a && ks <= XK_z)
        return static_cast<uint16_t>(ks - XK_a + 'A');
    // The symbols for capitals and digits have their ASCII values, and those are the virtual keys
    // too.
    if ((ks >= XK_A && ks <= XK_Z) || (ks >= XK_0 && ks <= XK_9))
        return static_cast<uint16_t>(ks);
    if (ks >= XK_F1 && ks <= XK_F24)
        return static_cast<uint16_t>(ui::VK_F1 + (ks - XK_F1));
    // Keypad digits stay distinct from the digit row: XK_KP_7 becomes VK_NUMPAD0 + 7, not '7'.
    if (ks >= XK_KP_0 && ks <= XK_KP_9)
        return static_cast<uint16_t>(ui::VK_NUMPAD0 + (ks - XK_KP_0));
    for (const KeysymVk& e : kNamed)
        if (e.keysym == ks)
            return e.vk;
    return 0;
}

uint16_t vkForKeyName(const char name[4]) {
    // XKB does not end a four-character name with a zero byte, so the comparison must stop after
    // 4. An unknown name gives 0.
    for (const PlaceVk& p : kPlaces)
        if (std::strncmp(p.name, name, 4) == 0)
            return p.vk;
    return 0;
}

// The range holds the keypad's digits and operators as well as its Home, Left and other movement
// symbols.
bool isKeypadKeysym(KeySym ks) {
    return ks >= XK_KP_Space && ks <= XK_KP_Equal;
}

std::string keysymText(KeySym ks) {
    std::string out;
    // Latin-1 symbols equal their code points; the gap from 0x7F to 0x9F is control characters.
    // Other Unicode symbols are the code point plus 0x01000000, so 0x010020AC gives U+20AC, the
    // euro sign. Keys that type nothing, such as F1, give an empty string.
    if ((ks >= 0x20 && ks <= 0x7E) || (ks >= 0xA0 && ks <= 0xFF))
        appendUtf8(out, static_cast<char32_t>(ks));
    else if (ks >= 0x01000100 && ks <= 0x0110FFFF)
        appendUtf8(out, static_cast<char32_t>(ks - 0x01000000));
    return out;
}

} // namespace x11

// ---- keyboard

void X11Backend::Impl::initKeyboard() {
    // Held keys repeat as presses alone, without a release before each.
    Bool supported = False;
    // Without this each repeat of a held key would bring a release too, and onKey would pass it on
    // as if the user had let go.
    XkbSetDetectableAutoRepeat(dpy, True, &supported);
    readKeyPlaces();
}

void X11Backend::Impl::readKeyPlaces() {
    // Cleared first, so that if the names can't be read each place is 0 and vkForKey goes by
    // symbols alone.
    placeVk.fill(0);
    XkbDescPtr xkb = XkbGetMap(dpy, 0, XkbUseCoreKbd);
    if (!xkb)
        return;
    // The names are a separate request on top of the map. The bound of 256 keeps the index within
    // the key codes that onKey and vkForKey look up.
    if (XkbGetNames(dpy, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys)
        for (int kc = xkb->min_key_code; kc <= xkb->max_key_code && kc < 256; ++kc)
            placeVk[static_cast<std::size_t>(kc)] = x11::vkForKeyName(xkb->names->keys[kc].name);
    XkbFreeKeyboard(xkb, 0, True);
}

// Tries the keypad symbol, the digit row, the symbol and the place, in that order; 0 means none of
// them knew the key.
uint16_t X11Backend::Impl::vkForKey(const XKeyEvent& e) {
    const auto keycode = static_cast<KeyCode>(e.keycode);
    // The keypad follows Num Lock: what the key gives in this state decides.
    KeySym withState = NoSymbol;
    unsigned int consumed = 0;
    XkbLookupKeySym(dpy, keycode, e.state, &consumed, &withState);
    // With Num Lock on the key gives XK_KP_7 and so VK_NUMPAD7; with it off XK_KP_Home and so
    // VK_HOME. A keypad symbol without a virtual key, such as XK_KP_Equal, goes on to the steps
    // below.
    if (x11::isKeypadKeysym(withState))
        if (const uint16_t vk = x11::vkForKeysym(withState))
            return vk;
    // Bits 13 and 14 of the state hold the active layout group: state 0x2004 gives group 1, the
    // second layout. Level 0 is the symbol without Shift, so Shift does not change the virtual
    // key.
    KeySym base = XkbKeycodeToKeysym(dpy, keycode, static_cast<int>((e.state >> 13) & 3), 0);
    // The active group may have no symbol for this key; the first group then stands in.
    if (base == NoSymbol)
        base = XkbKeycodeToKeysym(dpy, keycode, 0, 0);
    const uint16_t byPlace = e.keycode < 256 ? placeVk[e.keycode] : 0;
    // The digit row is the digits on every layout; letters and punctuation go by what the key
    // types, so the key that types "z" is Z wherever the layout puts it; keys whose symbol says
    // nothing (letters of other scripts) go by their place.
    if (byPlace >= '0' && byPlace <= '9')
        return byPlace;
    // On a German layout the key at AD06 types "z" and becomes Z here, although its place says Y.
    // A Cyrillic letter has no entry, so the key at AC01 falls through to A.
    if (const uint16_t vk = x11::vkForKeysym(base))
        return vk;
    return byPlace;
}

// Returns the typed text as UTF-8, empty if there is none. Call it for presses only:
// Xutf8LookupString is not defined for releases.
std::string X11Backend::Impl::keyText(XKeyEvent& e) {
    XWin* w = find(e.window);
    KeySym ks = NoSymbol;
    if (w && w->ic) {
        Status status = 0;
        std::string buf(64, '\0');
        int n =
            Xutf8LookupString(w->ic, &e, buf.data(), static_cast<int>(buf.size()), &ks, &status);
        // On overflow n is the size needed and the text is still waiting, so a second call with a
        // large enough buffer gets it. The cap limits what an input method can make us allocate.
        if (status == XBufferOverflow && n > 0 && n <= 65536) {
            buf.assign(static_cast<std::size_t>(n), '\0');
            n = Xutf8LookupString(w->ic, &e, buf.data(), n, &ks, &status);
        }
        // Other status values mean there is a symbol without text, or nothing at all, and the
        // buffer then holds no text to use.
        if ((status != XLookupChars && status != XLookupBoth) || n <= 0)
            return {};
        buf.resize(static_cast<std::size_t>(n));
        // The input method is another process: what it sends must be text.
        return isValidUtf8(buf) ? buf : std::string();
    }
    // Without an input context XLookupString gives Latin-1 bytes, and each is turned into UTF-8.
    // Symbols it has no bytes for go through keysymText.
    char latin[32] = {};
    const int n = XLookupString(&e, latin, sizeof latin, &ks, nullptr);
    if (n <= 0)
        return x11::keysymText(ks);
    std::string out;
    for (int i = 0; i < n && i < static_cast<int>(sizeof latin); ++i)
        appendUtf8(out, static_cast<char32_t>(static_cast<unsigned char>(latin[i])));
    return out;
}

// Each press that is reported is recorded in pressedVk, and a release reports what was recorded
// there instead of working out the key again.
void X11Backend::Impl::onKey(XKeyEvent& e, bool down) {
    lastTime = e.time;
    const bool known = e.keycode < 256;
    if (!down) {
        // Once its key is released, a kept press can no longer lend its key to text that arrives
        // later.
        if (keptKey && keptKey->keycode == e.keycode)
            keptKey.reset();
        // The key-down fixed the virtual key; keys whose press we never reported (taken by the
        // input method) are not released either.
        const uint16_t vk = known ? pressedVk[e.keycode] : 0;
        if (!vk)
            return;
        // Cleared before the client is told, so a second release of the same key reports nothing.
        pressedVk[e.keycode] = 0;
        if (client)
            client->keyChanged(vk, false, {});
        return;
    }
    std::string text = keyText(e);
    unsigned keycode = e.keycode;
    uint16_t vk = 0;
    // Key code 0 marks text from the input method rather than a real key.
    if (keycode) {
        vk = vkForKey(e);
    } else if (keptKey) {
        // Text the input method composed, on the key that finished it.
        keycode = keptKey->keycode;
        vk = vkForKey(*keptKey);
        keptKey.reset();
    }
    // X gives the character 0x7F for Delete. The client must get the key alone, or it would take
    // the character for typed text.
    if (vk == ui::VK_DELETE)
        text.clear();
    // Removing single bytes can't break a UTF-8 sequence, since 0x7F does not occur inside one.
    text.erase(std::remove(text.begin(), text.end(), '\x7F'), text.end());
    // A press with neither a key nor text is dropped. Text without a known key is sent under
    // kVkProcessKey, so it still arrives.
    if (!vk) {
        if (text.empty())
            return;
        vk = x11::kVkProcessKey;
    }
    // Stored even without a client. If Num Lock changes while a keypad key is held, the release
    // still names the key that was pressed.
    if (keycode && keycode < 256)
        pressedVk[keycode] = vk;
    if (!client)
        return;
    client->keyChanged(vk, true, text);
    // Text committed without a key has no release to come.
    if (!keycode)
        client->keyChanged(vk, false, {});
}

// ---- input method

void X11Backend::Impl::openInputMethod() {
    // If no input method can be used, xim stays null, windows get no input context and keyText
    // uses the plain lookup.
    xim = XOpenIM(dpy, nullptr, nullptr, nullptr);
    if (!xim) {
        // The input method named by XMODIFIERS is not running: compose on our own.
        XSetLocaleModifiers("@im=none");
        xim = XOpenIM(dpy, nullptr, nullptr, nullptr);
    }
    if (!xim) {
        logLine("X11: no input method; keys type their symbols");
        return;
    }
    XIMStyles* styles = nullptr;
    bool usable = false;
    // XGetIMValues returns null on success. The style wanted leaves the drawing of composition and
    // status to the input method, so the windows need no code for it.
    if (!XGetIMValues(xim, XNQueryInputStyle, &styles, nullptr) && styles) {
        for (unsigned short i = 0; i < styles->count_styles; ++i)
            if (styles->supported_styles[i] == (XIMPreeditNothing | XIMStatusNothing))
                usable = true;
        XFree(styles);
    }
    if (!usable) {
        logLine("X11: the input method offers no style we can use; keys type their symbols");
        XCloseIM(xim);
        // Null is what createInputContext checks, so a closed input method must not stay here.
        xim = nullptr;
    }
}

void X11Backend::Impl::createInputContext(XWin& w) {
    if (!xim)
        return;
    w.ic = XCreateIC(xim, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w.xid,
                     XNFocusWindow, w.xid, nullptr);
    if (!w.ic)
        return;
    // The input method may need events the window does not ask for. XSelectInput replaces the
    // whole mask, so our own mask has to be given again with them.
    unsigned long filter = 0;
    if (!XGetICValues(w.ic, XNFilterEvents, &filter, nullptr) && filter)
        XSelectInput(dpy, w.xid, kWindowEventMask | static_cast<long>(filter));
}

// ---- pointer events

ui::NativeWindow X11Backend::Impl::reportWindow(Window w) const {
    // During an application grab the window under the pointer does not matter. Otherwise a window
    // that is not in the list, such as the confining one, is reported as 0.
    if (appGrab)
        return appGrab;
    return windows.count(w) ? static_cast<ui::NativeWindow>(w) : 0;
}

ui::NativeWindow X11Backend::Impl::windowAt(TPoint p) const {
    if (appGrab)
        return appGrab;
    // The stack is searched from its end, so the last window listed wins where several overlap.
    // Entries without a window and windows not viewable are skipped, and a zero width or height
    // counts as 1.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        auto w = windows.find(*it);
        if (w != windows.end() && w->second.viewable &&
            Bounds(w->second.rect.left, w->second.rect.top, std::max(w->second.rect.width(), 1),
                   std::max(w->second.rect.height(), 1))
                .contains(p))
            return *it;
    }
    return 0;
}

void X11Backend::Impl::onButton(const XButtonEvent& e, bool down) {
    lastTime = e.time;
    const TPoint p{e.x_root, e.y_root};
    // Wheel steps arrive as buttons 4 and 5, so the limit keeps scrolling from moving the focus.
    // Override-redirect windows and those marked noActivate don't take it either.
    if (down && e.button <= Button3 && !wmRunning)
        if (const XWin* w = find(e.window); w && !w->overrideRedirect && !w->params.noActivate)
            // Without a window manager, the window clicked takes the keyboard.
            XSetInputFocus(dpy, w->xid, RevertToPointerRoot, e.time);
    if (!client)
        return;
    const ui::NativeWindow target = reportWindow(e.window);
    switch (e.button) {
    case Button1:
        client->pointerButton(target, p, ui::PointerButton::Left, down);
        return;
    case Button2:
        client->pointerButton(target, p, ui::PointerButton::Middle, down);
        return;
    case Button3:
        client->pointerButton(target, p, ui::PointerButton::Right, down);
        return;
    case Button4:
        // A wheel step comes as a press and a release; counting the press alone keeps it from
        // scrolling twice.
        if (down)
            client->pointerWheel(target, p, ui::WHEEL_DELTA);
        return;
    case Button5:
        if (down)
            client->pointerWheel(target, p, -ui::WHEEL_DELTA);
        return;
    default:
        // Sideways wheels and extra buttons have no message of ours.
        return;
    }
}

void X11Backend::Impl::onMotion(XEvent& ev) {
    // Only the newest of a run of moves over the same window matters.
    if (XEventsQueued(dpy, QueuedAlready) > 0) {
        XEvent next;
        // XPeekEvent waits if the queue is empty, which is why the count is checked first. Only
        // the next event is looked at, so a move followed by a button press is still reported
        // before the press.
        XPeekEvent(dpy, &next);
        if (next.type == MotionNotify && next.xmotion.window == ev.xmotion.window)
            return;
    }
    lastTime = ev.xmotion.time;
    if (client)
        client->pointerMoved(reportWindow(ev.xmotion.window),
                             {ev.xmotion.x_root, ev.xmotion.y_root});
}

void X11Backend::Impl::onCrossing(const XCrossingEvent& e) {
    lastTime = e.time;
    // Crossings that grabs make are no moves.
    if (e.mode != NotifyNormal || !find(e.window))
        return;
    // Leaving is just noted. When the pointer goes straight into another of our windows, the enter
    // event that follows clears the note.
    if (e.type == LeaveNotify) {
        leavePending = true;
        return;
    }
    leavePending = false;
    if (client)
        client->pointerMoved(reportWindow(e.window), {e.x_root, e.y_root});
}

void X11Backend::Impl::onFocus(const XFocusChangeEvent& e, bool in) {
    // A keyboard grab (a window manager's switcher) passes; the focus following the pointer is
    // no activation.
    if (e.mode == NotifyGrab || e.mode == NotifyUngrab)
        return;
    // NotifyInferior means the focus moved between the window and a child of it, so the window as
    // a whole is as active as before.
    if (e.detail == NotifyPointer || e.detail == NotifyPointerRoot ||
        e.detail == NotifyDetailNone || e.detail == NotifyInferior)
        return;
    XWin* w = find(e.window);
    if (!w)
        return;
    // The input context follows the focus before the client hears of it, so the input method knows
    // which window is being typed into.
    if (w->ic) {
        if (in)
            XSetICFocus(w->ic);
        else
            XUnsetICFocus(w->ic);
    }
    if (client)
        client->activationChanged(w->xid, in);
}

// ---- grab, confinement, warping

void X11Backend::Impl::updateGrab() {
    // An application grab wins as the grab window, but confinement still applies through the
    // separate confining argument, so both can hold at once.
    const Window grabWindow = appGrab ? appGrab : (confine ? confineWindow : 0);
    if (!grabWindow) {
        // Ungrabs only what was grabbed here, so repeated calls with nothing to hold send no
        // further ungrab.
        if (grabbed) {
            XUngrabPointer(dpy, CurrentTime);
            grabbed = false;
        }
        XFlush(dpy);
        return;
    }
    const unsigned mask =
        ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
    x11::ErrorTrap trap(dpy);
    // A new grab by the same client replaces its old one, so changing the window needs no ungrab
    // first. With True, events over our own windows still name those windows, and reportWindow
    // redirects them.
    const int rc = XGrabPointer(dpy, grabWindow, True, mask, GrabModeAsync, GrabModeAsync,
                                confine ? confineWindow : 0, 0, CurrentTime);
    (void)trap.sync();
    // The server can refuse, for example when another client holds the pointer or the window is
    // not viewable. appGrab and confine keep their values, so a later call tries again.
    grabbed = rc == GrabSuccess;
    if (!grabbed)
        logLine("X11: the pointer could not be grabbed (status " + std::to_string(rc) + ")");
}

void X11Backend::grabPointer(ui::NativeWindow window) {
    const auto w = static_cast<Window>(window);
    // 0 or an unknown window ends the application grab. If a confining rectangle is set,
    // updateGrab goes on to grab for that.
    d_->appGrab = d_->find(w) ? w : 0;
    d_->updateGrab();
}

void X11Backend::confinePointer(const std::optional<TRect>& rect) {
    auto& d = *d_;
    // An empty rectangle counts as none. X does not accept a window of zero width or height.
    if (rect && !rect->isEmpty()) {
        d.confine = rect;
        const auto w = static_cast<unsigned>(rect->width());
        const auto h = static_cast<unsigned>(rect->height());
        if (!d.confineWindow) {
            // An input-only window at the bottom of the stack: the pointer stays inside it while
            // we grab, and it takes no input from anyone.
            XSetWindowAttributes a{};
            a.override_redirect = True;
            d.confineWindow = XCreateWindow(d.dpy, d.root, rect->left, rect->top, w, h, 0, 0,
                                            InputOnly, nullptr, CWOverrideRedirect, &a);
        } else {
            XMoveResizeWindow(d.dpy, d.confineWindow, rect->left, rect->top, w, h);
        }
        // The window must be mapped before updateGrab runs, since a grab confined to an unmapped
        // window fails.
        XMapWindow(d.dpy, d.confineWindow);
        XLowerWindow(d.dpy, d.confineWindow);
    } else {
        // The window is hidden but kept, and the next rectangle moves and resizes it.
        d.confine.reset();
        if (d.confineWindow)
            XUnmapWindow(d.dpy, d.confineWindow);
    }
    d.updateGrab();
}

void X11Backend::warpPointer(TPoint screen) {
    auto& d = *d_;
    TPoint p = screen;
    if (d.confine) {
        // Right and bottom lie just outside the rectangle: from 100 to 200 the largest x is 199.
        p.x = std::clamp(p.x, d.confine->left, d.confine->right - 1);
        p.y = std::clamp(p.y, d.confine->top, d.confine->bottom - 1);
    }
    XWarpPointer(d.dpy, 0, d.root, 0, 0, 0, 0, p.x, p.y);
    XFlush(d.dpy);
    // Reported at once, as a move the user made; the server's own report follows.
    if (d.client)
        d.client->pointerMoved(d.windowAt(p), p);
}

TPoint X11Backend::pointerPosition() {
    Window rootReturn = 0;
    Window child = 0;
    int rx = 0;
    int ry = 0;
    int wx = 0;
    int wy = 0;
    unsigned mask = 0;
    // After the connection is lost no request is made. The query also fails when the pointer is on
    // another screen; both cases give a default point.
    if (d_->lost ||
        !XQueryPointer(d_->dpy, d_->root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask))
        return {};
    return {rx, ry};
}

} // namespace qv::plat::backend
