/*
 * Checks the X11 backend against a live display and its helper functions without one. Each
 * X11Screen test starts its own server, opens the backend on it and attaches a Recorder; other
 * programs then change the display or the root window's properties, and once a Display report
 * arrives the monitors, work areas and DPI are read again. What one step sets on the server stays
 * there for the next, so the order of the steps matters. The X11Formats tests hand bytes and
 * strings built here to the x11:: functions and examine the cursor images those return.
 */
#include "platform/backend/x11/X11Backend.h"
#include "platform/backend/x11/X11Formats.h"
#include "platform/ui/Backend.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace qv::plat::backend::x11_screen_test {
namespace {

using namespace qv::test::x11;

// ---- monitors, work areas, DPI on a display of our own

// Adds a monitor to the server through RandR, as a desktop's display settings would (python3
// with ctypes over the system's libXrandr).
const char* const kAddMonitor = R"(
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
r = ctypes.CDLL("libXrandr.so.2")
class Monitor(ctypes.Structure):
    _fields_ = [("name", ctypes.c_ulong), ("primary", ctypes.c_int), ("automatic", ctypes.c_int),
                ("noutput", ctypes.c_int), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int), ("mwidth", ctypes.c_int),
                ("mheight", ctypes.c_int), ("outputs", ctypes.c_void_p)]
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
r.XRRAllocateMonitor.restype = ctypes.POINTER(Monitor)
r.XRRAllocateMonitor.argtypes = [ctypes.c_void_p, ctypes.c_int]
r.XRRSetMonitor.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Monitor)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(2)
m = r.XRRAllocateMonitor(d, 0)
v = [int(a) for a in sys.argv[2:8]]
m.contents.name = x.XInternAtom(d, sys.argv[1].encode(), 0)
m.contents.x, m.contents.y, m.contents.width, m.contents.height = v[0], v[1], v[2], v[3]
m.contents.mwidth, m.contents.mheight = v[4], v[5]
r.XRRSetMonitor(d, x.XDefaultRootWindow(d), m)
x.XSync(d, 0)
)";

TEST(X11Screen, MonitorsComeFromRandRWithTheirMillimetres) {
    // Not sharedServer(): the added monitor and the root properties would stay on that server and
    // change what later tests see. The constructor also points DISPLAY at this server, which is
    // how the python script finds it.
    Xvfb server("1280x800x24");
    ASSERT_TRUE(server.running());
    auto b = openBackend();
    ASSERT_TRUE(b);
    Recorder rec;
    b->attach(&rec);
    std::vector<ui::MonitorInfo> list = b->monitors();
    ASSERT_EQ(list.size(), 1u);
    // A copy, since `list` is assigned again below while `first.id` is still compared afterwards.
    const ui::MonitorInfo first = list[0];
    EXPECT_TRUE(first.primary);
    EXPECT_NE(first.id, 0u);
    EXPECT_FALSE(first.name.empty());
    EXPECT_EQ(first.bounds, Bounds(0, 0, 1280, 800));
    EXPECT_EQ(first.workArea, first.bounds) << "no window manager, no panels";
    ASSERT_GT(first.mmWidth, 0);
    // Pixels per inch from the width alone, rounded to the nearest whole number: a width of 325 mm
    // would give 1280 * 25.4 / 325 = 100.03, so 100.
    EXPECT_EQ(first.rawDpi, static_cast<int32_t>(std::nearbyint(1280 * 25.4 / first.mmWidth)));
    EXPECT_EQ(b->logicalDpi(), 96) << "nothing set: the default";
    EXPECT_EQ(b->menuFontName(), "Tahoma") << "no settings manager: the default";

    // A second monitor on the right half, 150 x 190 mm.
    ASSERT_EQ(run({"python3", "-c", kAddMonitor, "QV-SIDE", "640", "0", "640", "800", "150", "190"})
                  .status,
              0)
        << "python3 is a required peer";
    ASSERT_TRUE(pumpUntil(*b, [&] { return rec.has(Report::Display); }));
    list = b->monitors();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, first.id) << "the primary monitor stays first";
    EXPECT_TRUE(list[0].primary);
    // Refers into `list`, so it must not be used after the next assignment to `list`.
    const ui::MonitorInfo& side = list[1];
    EXPECT_FALSE(side.primary);
    EXPECT_NE(side.id, first.id);
    EXPECT_EQ(side.name, "QV-SIDE");
    EXPECT_EQ(side.bounds, Bounds(640, 0, 640, 800));
    EXPECT_EQ(side.mmWidth, 150);
    EXPECT_EQ(side.mmHeight, 190);
    // 640 * 25.4 / 150 = 108.37, rounded to 108.
    EXPECT_EQ(side.rawDpi, 108) << "640 px over 150 mm";

    // The desktop's work area, cut to each monitor.
    rec.reports.clear();
    ASSERT_EQ(run({"xprop", "-display", server.display(), "-root", "-f", "_NET_WORKAREA", "32c",
                   "-set", "_NET_WORKAREA", "0, 0, 1280, 760"})
                  .status,
              0);
    // The record was emptied before xprop ran; otherwise the report from the added monitor would
    // end this wait at once and the old work areas would be read.
    ASSERT_TRUE(pumpUntil(*b, [&] { return rec.has(Report::Display); }));
    list = b->monitors();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].workArea, Bounds(0, 0, 1280, 760));
    // The monitor covers x 640 to 1280 and y 0 to 800; the desktop's area ends at y 760, so only
    // the height shrinks.
    EXPECT_EQ(list[1].workArea, Bounds(640, 0, 640, 760));
}

TEST(X11Screen, WorkAreasAndDpiFollowWhatTheDesktopPublishes) {
    Xvfb server("1280x800x24");
    ASSERT_TRUE(server.running());
    auto b = openBackend();
    ASSERT_TRUE(b);
    Recorder rec;
    b->attach(&rec);
    const std::string d = server.display();
    // Sets one root property and waits until the backend has noticed. A failed ASSERT leaves only
    // this lambda, so the checks of the row that called it still run.
    auto setRoot = [&](const std::string& property, const std::string& format,
                       const std::string& value) {
        rec.reports.clear();
        ASSERT_EQ(
            run({"xprop", "-display", d, "-root", "-f", property, format, "-set", property, value})
                .status,
            0);
        ASSERT_TRUE(pumpUntil(*b, [&] { return rec.has(Report::Display); }))
            << "no display change reported for " << property;
    };
    // One property change and the state expected after it. The properties of earlier rows remain
    // set, so `workArea` and `dpi` describe the sum of the changes so far.
    struct Row {
        const char* name;
        const char* property;
        const char* format;
        const char* value;
        TRect workArea;
        int32_t dpi;
    };
    // The order of the rows counts. _NET_WORKAREA holds four numbers per desktop: the second row
    // gives two desktops, but the first is still current. Setting desktop 1 (counted from 0) picks
    // 48, 0, 1232, 800. Desktop 5 has no four numbers, so the whole monitor is the answer, and
    // that still holds in the last row, which changes only the DPI.
    const Row rows[] = {
        {.name = "a panel at the bottom",
         .property = "_NET_WORKAREA",
         .format = "32c",
         .value = "0, 0, 1280, 760",
         .workArea = Bounds(0, 0, 1280, 760),
         .dpi = 96},
        {.name = "the second desktop's area",
         .property = "_NET_WORKAREA",
         .format = "32c",
         .value = "0, 0, 1280, 760, 48, 0, 1232, 800",
         .workArea = Bounds(0, 0, 1280, 760),
         .dpi = 96},
        {.name = "on the second desktop",
         .property = "_NET_CURRENT_DESKTOP",
         .format = "32c",
         .value = "1",
         .workArea = Bounds(48, 0, 1232, 800),
         .dpi = 96},
        {.name = "a desktop without an area",
         .property = "_NET_CURRENT_DESKTOP",
         .format = "32c",
         .value = "5",
         .workArea = Bounds(0, 0, 1280, 800),
         .dpi = 96},
        {.name = "a larger text scale",
         .property = "RESOURCE_MANAGER",
         .format = "8s",
         .value = "Xcursor.size:\t24\nXft.dpi:\t144\n",
         .workArea = Bounds(0, 0, 1280, 800),
         .dpi = 144},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setRoot(row.property, row.format, row.value);
        EXPECT_EQ(b->monitors().at(0).workArea, row.workArea);
        EXPECT_EQ(b->logicalDpi(), row.dpi);
    }
}

// ---- what other programs hand us

TEST(X11Formats, EdidGivesTheMonitorName) {
    std::vector<unsigned char> edid(128, 0);
    const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), edid.begin());
    // A serial-number descriptor first, then the name.
    const std::string serial = "\x00\x00\x00\xFF\x00SER123\n     ";
    std::copy(serial.begin(), serial.end(), edid.begin() + 54);
    // The length 5 is spelled out because the literal begins with zero bytes, where a conversion
    // from a plain C string would stop. With the 13 characters of text it makes an 18-byte
    // descriptor; the line feed ends the name, and neither it nor the spaces may come back.
    const std::string name = std::string("\x00\x00\x00\xFC\x00", 5) + "DELL U2415\n  ";
    std::copy(name.begin(), name.end(), edid.begin() + 72);
    EXPECT_EQ(x11::edidMonitorName(edid.data(), edid.size()), "DELL U2415");
    // The name lies whole in bytes 72 to 89, so the empty answer comes from the block being too
    // short, not from the name being lost.
    EXPECT_EQ(x11::edidMonitorName(edid.data(), 100), "") << "cut short";
    // Spoils one byte of the fixed header and leaves the name in place, so only the header check
    // can refuse the block.
    edid[1] = 0;
    EXPECT_EQ(x11::edidMonitorName(edid.data(), edid.size()), "") << "not an EDID block";
    EXPECT_EQ(x11::edidMonitorName(nullptr, 0), "");
}

// An _XSETTINGS_SETTINGS blob, in either byte order.
std::string settingsBlob(bool msb) {
    std::string out;
    auto u16 = [&](uint32_t v) {
        if (msb) {
            out.push_back(static_cast<char>(v >> 8));
            out.push_back(static_cast<char>(v));
        } else {
            out.push_back(static_cast<char>(v));
            out.push_back(static_cast<char>(v >> 8));
        }
    };
    // Takes the highest byte first when `msb` is set: 7 becomes 00 00 00 07, otherwise 07 00 00
    // 00.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>(v >> (8 * (msb ? 3 - i : i))));
    };
    // Fills up to a multiple of four with zeros: 14 characters get 2. The outer % 4 keeps a length
    // such as 12 from getting 4 needless bytes.
    auto padded = [&](const std::string& s) {
        out += s;
        out.append((4 - s.size() % 4) % 4, '\0');
    };
    out.push_back(msb ? 1 : 0);
    out.append(3, '\0');
    u32(7); // serial
    u32(3); // settings
    // An integer, a colour, then the string.
    out.push_back(0);
    out.push_back(0);
    // The length of the name without its padding; it must be changed together with the text below.
    u16(14);
    padded("Xft/Antialias1");
    u32(0);
    u32(1);
    out.push_back(2);
    out.push_back(0);
    u16(10);
    padded("Gtk/Colour");
    u32(0);
    // Eight equal bytes, so the colour's value reads the same in both byte orders.
    out.append(8, '\x7F');
    // The string stands last, so a reader must step correctly over the integer's 4 bytes and the
    // colour's 8 to reach it. Its 12 characters need no padding, so the blob ends with the last
    // character of the value.
    out.push_back(1);
    out.push_back(0);
    u16(12);
    padded("Gtk/FontName");
    u32(0);
    u32(12);
    padded("Cantarell 11");
    return out;
}

TEST(X11Formats, XsettingsAreReadInEitherByteOrderAndNeverPastTheData) {
    for (const bool msb : {false, true}) {
        SCOPED_TRACE(msb ? "most significant byte first" : "least significant byte first");
        const std::string blob = settingsBlob(msb);
        const auto* p = reinterpret_cast<const unsigned char*>(blob.data());
        EXPECT_EQ(x11::xsettingsString(p, blob.size(), "Gtk/FontName"),
                  std::optional<std::string>("Cantarell 11"));
        EXPECT_EQ(x11::xsettingsString(p, blob.size(), "Net/ThemeName"), std::nullopt);
        // Every cut of the data is refused or answered from what is there, never read past.
        for (std::size_t n = 0; n < blob.size(); ++n) {
            // A copy of exactly n bytes, so that a read beyond them leaves the allocation, where a
            // memory checker can notice it. Even the longest cut lacks the final character of
            // "Cantarell 11", hence no value for any n.
            const std::vector<unsigned char> part(p, p + n);
            const auto v = x11::xsettingsString(part.data(), part.size(), "Gtk/FontName");
            EXPECT_FALSE(v.has_value()) << n;
        }
    }
    // A count far beyond the data.
    std::string blob = settingsBlob(false);
    // Bytes 8 to 11 hold the number of settings, after the byte order, its padding and the serial.
    // Least significant byte first, they now say 0x7FFFFFFF. The name asked for is absent, so no
    // match can end the search early.
    blob[8] = '\xFF';
    blob[9] = '\xFF';
    blob[10] = '\xFF';
    blob[11] = '\x7F';
    EXPECT_EQ(x11::xsettingsString(reinterpret_cast<const unsigned char*>(blob.data()), blob.size(),
                                   "Nothing/Here"),
              std::nullopt);
}

TEST(X11Formats, FontFamiliesAndDpiFromDesktopSettings) {
    struct Row {
        const char* description;
        const char* family;
    };
    // Size, weight and slant words go from the end, as does a trailing comma; "Pro" stays because
    // it belongs to the family. A description with nothing to remove comes back whole.
    const Row rows[] = {
        {"Cantarell 11", "Cantarell"},
        {"DejaVu Sans Bold 10", "DejaVu Sans"},
        {"Noto Sans,  10", "Noto Sans"},
        {"Ubuntu", "Ubuntu"},
        {"Source Sans Pro Semi-Bold Italic 10.5", "Source Sans Pro"},
        {"Open Sans 12px", "Open Sans"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(x11::fontFamilyOf(row.description), row.family) << row.description;

    EXPECT_EQ(x11::xftDpi("Xft.antialias:\t1\nXft.dpi:\t144\n"), 144.0);
    EXPECT_EQ(x11::xftDpi("Xft.dpi: 96.5"), 96.5);
    // 0.0 stands for no usable value: text that is no number, a negative number, or, as in the
    // last case, a resource with another name.
    EXPECT_EQ(x11::xftDpi("Xft.dpi:\tlarge\n"), 0.0);
    EXPECT_EQ(x11::xftDpi("Xft.dpi:\t-5\n"), 0.0);
    EXPECT_EQ(x11::xftDpi("*dpi: 120\n"), 0.0);
}

TEST(X11Formats, CursorsHaveABlackOutlineAndAHotSpotInside) {
    using ui::StdCursor;
    // Walks the enumerators by number, so a shape numbered outside Arrow to Drag is not checked
    // here.
    for (int s = static_cast<int>(StdCursor::Arrow); s <= static_cast<int>(StdCursor::Drag); ++s) {
        const auto shape = static_cast<StdCursor>(s);
        SCOPED_TRACE(s);
        const x11::CursorImage c = x11::drawStandardCursor(shape, 1);
        ASSERT_GT(c.width, 0);
        ASSERT_GT(c.height, 0);
        ASSERT_EQ(c.argb.size(), static_cast<std::size_t>(c.width * c.height));
        EXPECT_TRUE(c.hotSpot.x >= 0 && c.hotSpot.x < c.width && c.hotSpot.y >= 0 &&
                    c.hotSpot.y < c.height);
        // Pixels outside the image count as transparent, so a white pixel on the very edge fails
        // the neighbour checks below.
        auto at = [&](int x, int y) -> uint32_t {
            if (x < 0 || y < 0 || x >= c.width || y >= c.height)
                return 0;
            return c.argb[static_cast<std::size_t>(y * c.width + x)];
        };
        int opaque = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint32_t v = at(x, y);
                EXPECT_TRUE(v == 0 || v == 0xFF000000u || v == 0xFFFFFFFFu) << x << "," << y;
                if (v)
                    ++opaque;
                // White never touches the outside: it would vanish on a white page.
                if (v == 0xFFFFFFFFu) {
                    // Only the four direct neighbours are checked; a white pixel may meet a
                    // transparent one diagonally.
                    EXPECT_NE(at(x - 1, y), 0u);
                    EXPECT_NE(at(x + 1, y), 0u);
                    EXPECT_NE(at(x, y - 1), 0u);
                    EXPECT_NE(at(x, y + 1), 0u);
                }
            }
        if (shape == StdCursor::Hidden)
            EXPECT_EQ(opaque, 0);
        else
            EXPECT_GT(opaque, 20);
        // At scale 2 the hot spot must grow with the picture, or clicks would land beside the
        // point drawn: (3, 5) has to become (6, 10).
        const x11::CursorImage big = x11::drawStandardCursor(shape, 2);
        EXPECT_EQ(big.width, c.width * 2);
        EXPECT_EQ(big.hotSpot, (TPoint{c.hotSpot.x * 2, c.hotSpot.y * 2}));
    }
    // The arrow points with its tip.
    const x11::CursorImage arrow = x11::drawStandardCursor(StdCursor::Arrow, 1);
    EXPECT_EQ(arrow.hotSpot, (TPoint{0, 0}));
    // The hot spot's own pixel is opaque black, so the place that clicks is visibly part of the
    // arrow.
    EXPECT_EQ(arrow.argb[0], 0xFF000000u);
}

} // namespace
} // namespace qv::plat::backend::x11_screen_test
