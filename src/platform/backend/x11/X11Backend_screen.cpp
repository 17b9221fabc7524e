/*
 * Tells the rest of the program what the X server knows about the desktop: its monitors, its DPI,
 * the menu font's family and the pixels on the screen. Four parsers take raw bytes or text and
 * never touch the display, while the members of Impl fetch the properties and hand them to those
 * parsers. The public methods sit on top; monitors and DPI are kept in caches in Impl after the
 * first read, whereas the menu font and screen pixels are fetched anew on each call. Missing or
 * unusable data mostly leads to a default, such as 96 DPI or the whole X screen as one monitor.
 */
#include "platform/backend/x11/X11Backend.h"

#include "platform/backend/x11/X11Backend_p.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qv::plat::backend {

namespace x11 {

// Looks only at the first 128 bytes, the EDID base block, and gives an empty string for a short
// block, a wrong header or no name descriptor. The descriptors start at 54, 72, 90 and 108, so the
// last one ends at byte 125 and no read passes the length checked here.
std::string edidMonitorName(const unsigned char* p, std::size_t length) {
    static constexpr unsigned char kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (!p || length < 128 || std::memcmp(p, kHeader, 8) != 0)
        return {};
    // Four 18-byte descriptors; a display descriptor starts with three zero bytes, then its tag.
    for (std::size_t d = 54; d <= 108; d += 18) {
        // Tag 0xFC marks the monitor name. Bytes 0 to 2 are zero only in display descriptors; a
        // detailed timing has its pixel clock there.
        if (p[d] || p[d + 1] || p[d + 2] || p[d + 3] != 0xFC)
            continue;
        std::string name;
        // The text takes the 13 bytes from 5 to 17 and ends early at a line feed. Bytes outside
        // printable ASCII are dropped, so the result is plain text whatever the monitor sends.
        for (std::size_t i = d + 5; i < d + 18 && p[i] != 0x0A; ++i)
            if (p[i] >= 0x20 && p[i] < 0x7F)
                name.push_back(static_cast<char>(p[i]));
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        return name;
    }
    return {};
}

// Strips words from the end until one is neither a size nor a style: "Noto Sans Bold 10" loses
// "10", then "Bold", and stops at "Sans", giving "Noto Sans".
std::string fontFamilyOf(const std::string& description) {
    // "Family [Style words] [Size]", perhaps with a comma after the family.
    static const char* const kStyles[] = {
        "bold",     "italic",    "oblique",     "light",       "medium",    "thin",
        "heavy",    "black",     "book",        "regular",     "normal",    "semi-bold",
        "semibold", "condensed", "ultra-light", "extra-light", "demi-bold", "small-caps"};
    std::string s = description;
    if (auto comma = s.find(','); comma != std::string::npos)
        s.erase(comma);
    for (;;) {
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        const auto space = s.rfind(' ');
        // The last word left is never tested, so a description of one word, even "Bold", comes
        // back as it is.
        if (space == std::string::npos)
            break;
        std::string word = s.substr(space + 1);
        for (char& c : word)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A size starts with a digit and goes on with digits, dots, "p" or "x", as in "10", "10.5"
        // or "12px". The test on word[0] keeps a word like "xp" from counting as one.
        const bool size = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'p' || c == 'x';
        }) && std::isdigit(static_cast<unsigned char>(word[0]));
        const bool style = std::any_of(std::begin(kStyles), std::end(kStyles),
                                       [&](const char* st) { return word == st; });
        if (!size && !style)
            break;
        s.erase(space);
    }
    return s;
}

// Walks the settings in order, since each one's length is known only from its own header. Gives
// nullopt when the name is absent, the data is cut short or a type is unknown; only a string
// setting can match, so an integer of the same name is passed over.
std::optional<std::string> xsettingsString(const unsigned char* data, std::size_t length,
                                           const std::string& name) {
    // byte order, 3 unused, serial (4), count (4), then the settings, each padded to 4 bytes.
    if (!data || length < 12)
        return std::nullopt;
    const bool msb = data[0] == 1; // MSBFirst
    auto u16 = [&](std::size_t at) {
        return msb ? static_cast<uint32_t>(data[at] << 8 | data[at + 1])
                   : static_cast<uint32_t>(data[at + 1] << 8 | data[at]);
    };
    auto u32 = [&](std::size_t at) {
        // Builds the value from its lowest byte up: for the MSB-first bytes 00 00 00 0A, i = 0
        // reads the last byte and the result is 10.
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(data[at + static_cast<std::size_t>(msb ? 3 - i : i)])
                 << (8 * i);
        return v;
    };
    // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
    auto pad4 = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
    const uint32_t count = u32(8);
    std::size_t pos = 12;
    // The count comes from another client's property, so the bounds checks below, not the count,
    // keep the reads inside the data.
    for (uint32_t i = 0; i < count && i < 100000; ++i) {
        if (pos + 4 > length)
            return std::nullopt;
        const uint8_t type = data[pos];
        const std::size_t nameLen = u16(pos + 2);
        pos += 4;
        // The extra 4 bytes are the serial that follows the padded name. For the 12 letters of
        // "Gtk/FontName" this asks for 16 bytes.
        if (pos + pad4(nameLen) + 4 > length)
            return std::nullopt;
        const std::string settingName(reinterpret_cast<const char*>(data + pos), nameLen);
        pos += pad4(nameLen) + 4; // name, last-change serial
        switch (type) {
        case 0: // integer
            pos += 4;
            break;
        case 1: { // string
            if (pos + 4 > length)
                return std::nullopt;
            const std::size_t valueLen = u32(pos);
            pos += 4;
            // Comparing valueLen alone first keeps the padded sum from wrapping round where size_t
            // has 32 bits.
            if (valueLen > length || pos + pad4(valueLen) > length)
                return std::nullopt;
            if (settingName == name)
                return std::string(reinterpret_cast<const char*>(data + pos), valueLen);
            pos += pad4(valueLen);
            break;
        }
        case 2: // colour
            pos += 8;
            break;
        // The length of an unknown type is not known either, so the start of the next setting
        // cannot be found.
        default:
            return std::nullopt;
        }
        // Integers and colours move pos without a check of their own; this catches one that runs
        // past the end.
        if (pos > length)
            return std::nullopt;
    }
    return std::nullopt;
}

// Goes through the resources line by line and returns the first usable value, or 0 when there is
// none. The key must stand at the very start of its line.
double xftDpi(const std::string& resources) {
    std::size_t pos = 0;
    while (pos < resources.size()) {
        std::size_t end = resources.find('\n', pos);
        if (end == std::string::npos)
            end = resources.size();
        // The line is a copy, so strtod below stops at its end and cannot take a number from the
        // next line after an empty value.
        const std::string line = resources.substr(pos, end - pos);
        pos = end + 1;
        static const std::string kKey = "Xft.dpi:";
        if (line.compare(0, kKey.size(), kKey) != 0)
            continue;
        const char* value = line.c_str() + kKey.size();
        char* stop = nullptr;
        const double dpi = std::strtod(value, &stop);
        // An unchanged stop means no number was read. Such a line, or one with zero, a negative
        // number, infinity or NaN, is skipped and the search goes on.
        if (stop != value && std::isfinite(dpi) && dpi > 0)
            return dpi;
    }
    return 0;
}

} // namespace x11

// Gives an empty list when the property is missing, empty or not of format 32, so callers must
// check the size before indexing.
std::vector<long> X11Backend::Impl::readCardinals(Window w, Atom property) {
    Atom type = 0;
    int format = 0;
    std::string bytes;
    std::vector<long> out;
    if (!readProperty(w, property, type, format, bytes) || format != 32)
        return out;
    // Xlib hands out format 32 items as longs, which take 8 bytes each on 64-bit Linux, hence
    // sizeof(long) and not 4.
    out.resize(bytes.size() / sizeof(long));
    if (!out.empty()) // an empty property gives no memory to copy to
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(long));
    return out;
}

namespace {

// The model name of an output from its EDID, else the output's own name.
std::string outputName(X11Backend::Impl& d, RROutput output, const std::string& fallback) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string name;
    // The length 256 counts 32-bit units, so up to 1024 bytes are read. With format 8, items is
    // the number of bytes, which is what the parser needs as its length.
    if (XRRGetOutputProperty(d.dpy, output, d.atoms.EDID, 0, 256, False, False, AnyPropertyType,
                             &type, &format, &items, &after, &data) == Success &&
        data && format == 8)
        name = x11::edidMonitorName(data, items);
    if (data)
        XFree(data);
    return name.empty() ? fallback : name;
}

} // namespace

std::vector<ui::MonitorInfo> X11Backend::Impl::readMonitors() {
    std::vector<ui::MonitorInfo> list;
    if (randr && randrMinor >= 5) {
        int count = 0;
        XRRMonitorInfo* mons = XRRGetMonitors(dpy, root, True, &count);
        // The "Current" call returns what the server already knows, without the slow probing of
        // outputs. It is needed here only for the table of modes.
        XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, root);
        for (int i = 0; mons && i < count; ++i) {
            const XRRMonitorInfo& m = mons[i];
            ui::MonitorInfo info;
            info.id = static_cast<uint64_t>(m.name);
            info.bounds = Bounds(m.x, m.y, m.width, m.height);
            info.mmWidth = m.mwidth;
            info.mmHeight = m.mheight;
            info.primary = m.primary != 0;
            char* atomName = m.name ? XGetAtomName(dpy, m.name) : nullptr;
            const std::string monitorName = atomName ? atomName : "";
            if (atomName)
                XFree(atomName);
            // A monitor may span several outputs; the first one stands for it, both for the name
            // and for the mode.
            info.name = m.noutput > 0 ? outputName(*this, m.outputs[0], monitorName) : monitorName;
            // The mode's size, when the desktop is scaled on this monitor.
            if (res && m.noutput > 0) {
                XRROutputInfo* out = XRRGetOutputInfo(dpy, res, m.outputs[0]);
                XRRCrtcInfo* crtc =
                    out && out->crtc ? XRRGetCrtcInfo(dpy, res, out->crtc) : nullptr;
                for (int k = 0; crtc && k < res->nmode; ++k)
                    if (res->modes[k].id == crtc->mode) {
                        const auto w = static_cast<int32_t>(res->modes[k].width);
                        const auto h = static_cast<int32_t>(res->modes[k].height);
                        // The mode is recorded only when it differs: a 3840x2160 mode shown as a
                        // 1920x1080 monitor sets both fields, while equal sizes leave them at
                        // their defaults.
                        if (w != info.bounds.width() || h != info.bounds.height()) {
                            info.modeWidth = w;
                            info.modeHeight = h;
                        }
                    }
                if (crtc)
                    XRRFreeCrtcInfo(crtc);
                if (out)
                    XRRFreeOutputInfo(out);
            }
            list.push_back(info);
        }
        if (res)
            XRRFreeScreenResources(res);
        if (mons)
            XRRFreeMonitors(mons);
    }
    // Reached without RandR 1.5 and also when the server lists no monitors; the code below relies
    // on at least one entry.
    if (list.empty()) {
        // The X screen as one monitor.
        ui::MonitorInfo info;
        info.id = 1;
        info.bounds = Bounds(0, 0, XDisplayWidth(dpy, screen), XDisplayHeight(dpy, screen));
        info.mmWidth = XDisplayWidthMM(dpy, screen);
        info.mmHeight = XDisplayHeightMM(dpy, screen);
        info.primary = true;
        info.name = "X screen " + std::to_string(screen);
        list.push_back(info);
    }
    for (ui::MonitorInfo& m : list) {
        // Pixels per inch from the width alone: 1920 pixels over 508 mm give 1920 * 25.4 / 508 =
        // 96. A width of 0 mm means the size is unknown.
        m.rawDpi = m.mmWidth > 0
                       ? static_cast<int32_t>(std::nearbyint(m.bounds.width() * 25.4 / m.mmWidth))
                       : 96;
        if (m.rawDpi <= 0)
            m.rawDpi = 96;
    }
    // Without a primary monitor named, the one at the desktop's origin is it (where the server
    // lists monitors set by clients first).
    if (std::none_of(list.begin(), list.end(),
                     [](const ui::MonitorInfo& m) { return m.primary; })) {
        auto origin = std::find_if(list.begin(), list.end(), [](const ui::MonitorInfo& m) {
            return m.bounds.contains({0, 0});
        });
        (origin != list.end() ? *origin : list.front()).primary = true;
    }
    // Puts the primary first and keeps the others in the order the server gave.
    std::stable_partition(list.begin(), list.end(),
                          [](const ui::MonitorInfo& m) { return m.primary; });
    applyWorkAreas(list);
    return list;
}

void X11Backend::Impl::applyWorkAreas(std::vector<ui::MonitorInfo>& list) {
    // The window manager publishes one work area per desktop for the whole screen; each monitor
    // gets the part of it that lies on the monitor.
    const std::vector<long> desktop = readCardinals(root, atoms._NET_CURRENT_DESKTOP);
    const std::vector<long> areas = readCardinals(root, atoms._NET_WORKAREA);
    const long index = desktop.empty() ? 0 : desktop[0];
    std::optional<TRect> area;
    // Each desktop takes four numbers, x, y, width and height: desktop 1 uses entries 4 to 7 and
    // needs a list of at least 8. A negative index or a short list leaves the area unset.
    if (index >= 0 && static_cast<std::size_t>(index) * 4 + 4 <= areas.size()) {
        const auto at = static_cast<std::size_t>(index) * 4;
        area = Bounds(static_cast<int32_t>(areas[at]), static_cast<int32_t>(areas[at + 1]),
                      static_cast<int32_t>(areas[at + 2]), static_cast<int32_t>(areas[at + 3]));
    }
    for (ui::MonitorInfo& m : list) {
        // Stays the whole monitor when no area was published or the area misses this monitor, so a
        // work area is never empty for a monitor with a size.
        m.workArea = m.bounds;
        if (area) {
            const TRect part = TRect::intersect(m.bounds, *area);
            if (!part.isEmpty())
                m.workArea = part;
        }
    }
}

int32_t X11Backend::Impl::readDpi() {
    Atom type = 0;
    int format = 0;
    std::string resources;
    if (!readProperty(root, atoms.RESOURCE_MANAGER, type, format, resources) || format != 8)
        return 96;
    const double dpi = x11::xftDpi(resources);
    if (dpi <= 0)
        return 96;
    // Keeps odd settings within 48 to 480: 109.7 becomes 110, 30 becomes 48 and 600 becomes 480.
    return std::clamp(static_cast<int32_t>(std::nearbyint(dpi)), 48, 480);
}

std::string X11Backend::Impl::readMenuFont() {
    // The owner of this selection is the window of the settings manager, which carries the
    // settings as a property; 0 means none is running.
    const Window manager = XGetSelectionOwner(dpy, atoms._XSETTINGS_S);
    if (manager) {
        // The window belongs to another client and may vanish between the two requests; the trap
        // collects that error, and the default font is used.
        x11::ErrorTrap trap(dpy);
        Atom type = 0;
        int format = 0;
        std::string bytes;
        const bool read = readProperty(manager, atoms._XSETTINGS_SETTINGS, type, format, bytes);
        if (trap.sync() == 0 && read && format == 8) {
            const auto value = x11::xsettingsString(
                reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), "Gtk/FontName");
            if (value) {
                const std::string family = x11::fontFamilyOf(*value);
                if (!family.empty())
                    return family;
            }
        }
    }
    // What the program was drawn for when the desktop does not say.
    return "Tahoma";
}

// ---- Backend: screen

std::vector<ui::MonitorInfo> X11Backend::monitors() {
    // Only an empty cache leads to requests to the server; otherwise callers get a copy of the
    // stored list.
    if (!d_->monitorCache)
        d_->monitorCache = d_->readMonitors();
    return *d_->monitorCache;
}

int32_t X11Backend::logicalDpi() {
    if (!d_->dpiCache)
        d_->dpiCache = d_->readDpi();
    return *d_->dpiCache;
}

std::string X11Backend::menuFontName() {
    return d_->readMenuFont();
}

} // namespace qv::plat::backend

namespace qv::plat::backend {

namespace {

// The position and width of a channel mask, scaled to 8 bits on reading.
struct Channel {
    int shift = 0;
    int bits = 0;
    // For 0xFF00 this gives shift 8 and bits 8. A zero mask must return early, since the first
    // loop would never find a set bit.
    explicit Channel(unsigned long mask) {
        if (!mask)
            return;
        while (!(mask & 1UL)) {
            mask >>= 1;
            ++shift;
        }
        while (mask & 1UL) {
            mask >>= 1;
            ++bits;
        }
    }
    [[nodiscard]] uint32_t value(unsigned long pixel) const {
        if (!bits)
            return 0;
        const unsigned long v = (pixel >> shift) & ((1UL << bits) - 1);
        // Wide channels drop their low bits (10-bit 1023 becomes 255); narrow ones are stretched
        // so that full stays full: 5-bit 31 becomes 255 and 16 becomes 131.
        return bits >= 8 ? static_cast<uint32_t>(v >> (bits - 8))
                         : static_cast<uint32_t>(v * 255 / ((1UL << bits) - 1));
    }
};

} // namespace

// True also when the rectangle lies wholly off the root window, with nothing read into the bitmap.
// From the allocation on, `out` has been replaced even if the result is false.
bool X11Backend::readScreen(const TRect& rect, gfx::Bitmap& out) {
    if (rect.isEmpty() || d_->lost || !d_->visual)
        return false;
    out = gfx::Bitmap(rect.width(), rect.height(), gfx::PixelFormat::Bgr24);
    // Only the part on the root window can be read; the rest stays black.
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(d_->dpy, d_->root, &attrs))
        return false;
    const TRect part = TRect::intersect(rect, TRect{0, 0, attrs.width, attrs.height});
    if (part.isEmpty())
        return true;
    x11::ErrorTrap trap(d_->dpy);
    XImage* image =
        XGetImage(d_->dpy, d_->root, part.left, part.top, static_cast<unsigned>(part.width()),
                  static_cast<unsigned>(part.height()), AllPlanes, ZPixmap);
    // XGetImage can fail in the normal course, so the trap is asked before the image is used, and
    // an image that came with an error is still freed.
    if (trap.sync() != 0 || !image) {
        if (image)
            XDestroyImage(image);
        return false;
    }
    const Channel r(d_->visual->red_mask);
    const Channel g(d_->visual->green_mask);
    const Channel b(d_->visual->blue_mask);
    for (int32_t y = 0; y < part.height(); ++y)
        for (int32_t x = 0; x < part.width(); ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // Red goes in the low byte: red 255, green 128 and blue 0 give 0x0080FF.
            const uint32_t colour = r.value(p) | g.value(p) << 8 | b.value(p) << 16;
            // Shifts from the readable part to the asked rectangle: with rect.left at -10 and
            // part.left at 0, image column 0 lands in column 10.
            out.setPixel(part.left - rect.left + x, part.top - rect.top + y,
                         static_cast<int32_t>(colour));
        }
    XDestroyImage(image);
    return true;
}

} // namespace qv::plat::backend
