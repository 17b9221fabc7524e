#include "platform/backend/x11/X11Backend.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/sys/Report.h"

#include "platform/backend/x11/X11Backend_p.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qv::plat::backend {

namespace {

// Most we take from another client in one transfer.
constexpr std::size_t kMaxTransfer = std::size_t{256} << 20;
// How long another client may keep us waiting for its next step.
constexpr int kSelectionTimeoutMs = 2000;
constexpr uint32_t kIncrIdleMs = 5000;

uint32_t nowMs() {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

std::string latin1ToUtf8(const std::string& s) {
    std::string out;
    for (const char c : s)
        appendUtf8(out, static_cast<char32_t>(static_cast<unsigned char>(c)));
    return out;
}

std::string utf8ToLatin1(const std::string& s) {
    std::string out;
    std::size_t pos = 0;
    while (pos < s.size()) {
        const char32_t c = decodeAt(s, pos);
        out.push_back(c <= 0xFF ? static_cast<char>(static_cast<unsigned char>(c)) : '?');
    }
    return out;
}

bool isAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::vector<Atom> atomList(const std::string& bytes, int format) {
    std::vector<Atom> out;
    if (format != 32)
        return out;
    // Xlib hands 32-bit items over as longs.
    const std::size_t n = bytes.size() / sizeof(long);
    for (std::size_t i = 0; i < n; ++i) {
        long v = 0;
        std::memcpy(&v, bytes.data() + i * sizeof(long), sizeof(long));
        out.push_back(static_cast<Atom>(v));
    }
    return out;
}

// The data of one transfer in a property (leaves room for the request's own fields).
std::size_t chunkSize(Display* dpy) {
    const long units = XMaxRequestSize(dpy);
    return static_cast<std::size_t>(std::clamp(units * 4 - 1024, 4096L, 262144L));
}

enum class Got { Data, Refused, Failed };

} // namespace

// ---- owning the clipboard

void X11Backend::Impl::takeClipboard() {
    clipPng.reset();
    clipBmp.reset();
    clipTime = serverTime();
    XSetSelectionOwner(dpy, atoms.CLIPBOARD, helper, clipTime);
    clipOwner = XGetSelectionOwner(dpy, atoms.CLIPBOARD) == helper;
    if (!clipOwner)
        logLine("X11: the clipboard could not be taken");
}

std::vector<Atom> X11Backend::Impl::ownTargets() const {
    std::vector<Atom> t{atoms.TARGETS, atoms.TIMESTAMP};
    if (clipText) {
        t.insert(t.end(), {atoms.UTF8_STRING, atoms.text_plain_utf8, atoms.STRING, atoms.TEXT});
        if (isAscii(*clipText))
            t.push_back(atoms.text_plain);
    }
    if (clipImage)
        t.insert(t.end(), {atoms.image_png, atoms.image_bmp});
    return t;
}

std::shared_ptr<const std::string> X11Backend::Impl::ownData(Atom target, Atom& type) {
    type = target;
    if (clipText) {
        if (target == atoms.UTF8_STRING || target == atoms.TEXT) {
            type = atoms.UTF8_STRING;
            return std::make_shared<const std::string>(*clipText);
        }
        if (target == atoms.text_plain_utf8 || (target == atoms.text_plain && isAscii(*clipText)))
            return std::make_shared<const std::string>(*clipText);
        if (target == atoms.STRING)
            return std::make_shared<const std::string>(utf8ToLatin1(*clipText));
    }
    if (clipImage) {
        const bool png = target == atoms.image_png;
        if (!png && target != atoms.image_bmp)
            return nullptr;
        auto& cache = png ? clipPng : clipBmp;
        if (!cache) {
            std::string bytes;
            std::string error;
            if (!gfx::encodeImage(*clipImage, png ? gfx::ImageFormat::Png : gfx::ImageFormat::Bmp,
                                  bytes, &error)) {
                logLine("X11: the clipboard image could not be encoded: " + error);
                return nullptr;
            }
            cache = std::make_shared<const std::string>(std::move(bytes));
        }
        return cache;
    }
    return nullptr;
}

void X11Backend::Impl::onSelectionRequest(const XSelectionRequestEvent& e) {
    XEvent reply{};
    XSelectionEvent& r = reply.xselection;
    r.type = SelectionNotify;
    r.display = dpy;
    r.requestor = e.requestor;
    r.selection = e.selection;
    r.target = e.target;
    r.time = e.time;
    r.property = 0;
    // Clients of the oldest conventions name no property: the target is the property then.
    const Atom property = e.property ? e.property : e.target;
    // The requestor may be gone by now: its errors are ours to swallow.
    x11::ErrorTrap trap(dpy);
    if (e.selection == atoms.CLIPBOARD && e.owner == helper && clipOwner) {
        if (e.target == atoms.TARGETS) {
            const std::vector<Atom> list = ownTargets();
            XChangeProperty(dpy, e.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()),
                            static_cast<int>(list.size()));
            r.property = property;
        } else if (e.target == atoms.TIMESTAMP) {
            const long t = static_cast<long>(clipTime);
            XChangeProperty(dpy, e.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&t), 1);
            r.property = property;
        } else {
            Atom type = 0;
            if (auto data = ownData(e.target, type)) {
                if (data->size() > chunkSize(dpy)) {
                    // Too large for one request: the requestor takes it in chunks, each asked
                    // for by deleting the property.
                    XSelectInput(dpy, e.requestor, PropertyChangeMask);
                    const long size = static_cast<long>(data->size());
                    XChangeProperty(dpy, e.requestor, property, atoms.INCR, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(&size), 1);
                    sends.push_back(IncrSend{e.requestor, property, type, data, 0, false, nowMs()});
                } else {
                    XChangeProperty(dpy, e.requestor, property, type, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(data->data()),
                                    static_cast<int>(data->size()));
                }
                r.property = property;
            }
        }
    }
    XSendEvent(dpy, e.requestor, False, NoEventMask, &reply);
    if (trap.sync() != 0)
        sends.erase(std::remove_if(sends.begin(), sends.end(),
                                   [&](const IncrSend& s) { return s.requestor == e.requestor; }),
                    sends.end());
}

bool X11Backend::Impl::onIncrProperty(const XPropertyEvent& e) {
    if (e.state != PropertyDelete)
        return false;
    for (IncrSend& s : sends) {
        if (s.done || s.requestor != e.window || s.property != e.atom)
            continue;
        const std::size_t n = std::min(chunkSize(dpy), s.data->size() - s.offset);
        x11::ErrorTrap trap(dpy);
        XChangeProperty(dpy, s.requestor, s.property, s.type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(s.data->data() + s.offset),
                        static_cast<int>(n));
        s.offset += n;
        s.lastActivity = nowMs();
        // The empty chunk ends the transfer.
        if (n == 0) {
            s.done = true;
            XSelectInput(dpy, s.requestor, NoEventMask);
        }
        if (trap.sync() != 0)
            s.done = true;
        return true;
    }
    return false;
}

void X11Backend::Impl::expireSends() {
    const uint32_t now = nowMs();
    sends.erase(std::remove_if(sends.begin(), sends.end(),
                               [&](const IncrSend& s) {
                                   return s.done || now - s.lastActivity > kIncrIdleMs;
                               }),
                sends.end());
}

void X11Backend::Impl::onSelectionClear(const XSelectionClearEvent& e) {
    if (e.selection != atoms.CLIPBOARD || e.window != helper)
        return;
    // Someone else put something on the clipboard, unless this is news of a time before we
    // took it again.
    if (XGetSelectionOwner(dpy, atoms.CLIPBOARD) != helper)
        dropClipboard();
}

void X11Backend::Impl::dropClipboard() {
    clipOwner = false;
    clipText.reset();
    clipImage.reset();
    clipPng.reset();
    clipBmp.reset();
}

bool X11Backend::Impl::ownsClipboard() {
    // The news that another client took it over may still wait in the queue.
    if (clipOwner && XGetSelectionOwner(dpy, atoms.CLIPBOARD) != helper)
        dropClipboard();
    return clipOwner;
}

// ---- reading another client's clipboard

bool X11Backend::Impl::readProperty(Window w, Atom property, Atom& type, int& format,
                                    std::string& bytes, bool remove) {
    bytes.clear();
    long offset = 0;
    for (;;) {
        Atom t = 0;
        int f = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, w, property, offset, 1L << 20, False, AnyPropertyType, &t, &f,
                               &items, &after, &data) != Success)
            return false;
        if (!t) {
            if (data)
                XFree(data);
            return false;
        }
        // In memory Xlib gives 16-bit items as shorts and 32-bit ones as longs.
        const std::size_t unit = f == 8 ? 1 : (f == 16 ? sizeof(short) : sizeof(long));
        if (data && items)
            bytes.append(reinterpret_cast<const char*>(data), items * unit);
        if (data)
            XFree(data);
        type = t;
        format = f;
        if (after == 0)
            break;
        if (bytes.size() > kMaxTransfer)
            return false;
        offset += static_cast<long>(items * static_cast<unsigned long>(f / 8) / 4);
    }
    if (remove)
        XDeleteProperty(dpy, w, property);
    return true;
}

namespace {

Got convertSelection(X11Backend::Impl& d, Atom target, std::string& out, Atom& type) {
    Display* dpy = d.dpy;
    const auto& a = d.atoms;
    if (!XGetSelectionOwner(dpy, a.CLIPBOARD))
        return Got::Failed;
    XDeleteProperty(dpy, d.helper, a.QV_SELECTION);
    XConvertSelection(dpy, a.CLIPBOARD, target, a.QV_SELECTION, d.helper, CurrentTime);
    XEvent ev;
    if (!d.waitForEvent(
            ev,
            [&](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.requestor == d.helper &&
                       e.xselection.selection == a.CLIPBOARD;
            },
            kSelectionTimeoutMs))
        return Got::Failed;
    if (!ev.xselection.property)
        return Got::Refused;
    // Changes to the property from before the answer are old news.
    auto isNewValue = [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == d.helper &&
               e.xproperty.atom == a.QV_SELECTION && e.xproperty.state == PropertyNewValue;
    };
    XEvent stale;
    while (d.waitForEvent(stale, isNewValue, 0)) {
    }
    int format = 0;
    if (!d.readProperty(d.helper, a.QV_SELECTION, type, format, out, true))
        return Got::Refused;
    if (type != a.INCR)
        return Got::Data;
    // In chunks: each new value of the property is the next, an empty one ends.
    out.clear();
    for (;;) {
        if (!d.waitForEvent(ev, isNewValue, kSelectionTimeoutMs))
            return Got::Failed;
        std::string chunk;
        Atom t = 0;
        if (!d.readProperty(d.helper, a.QV_SELECTION, t, format, chunk, true))
            continue;
        if (chunk.empty())
            return Got::Data;
        if (out.size() + chunk.size() > kMaxTransfer) {
            logLine("X11: the clipboard holds more than we take");
            return Got::Failed;
        }
        out += chunk;
        type = t;
    }
}

} // namespace

bool X11Backend::Impl::convert(Atom target, std::string& data, Atom& type) {
    return convertSelection(*this, target, data, type) == Got::Data;
}

std::vector<Atom> X11Backend::Impl::foreignTargets() {
    std::string bytes;
    Atom type = 0;
    if (convertSelection(*this, atoms.TARGETS, bytes, type) != Got::Data)
        return {};
    return atomList(bytes, 32);
}

// ---- Backend: clipboard

void X11Backend::clearClipboard() {
    auto& d = *d_;
    if (d.ownsClipboard()) {
        XSetSelectionOwner(d.dpy, d.atoms.CLIPBOARD, 0, d.clipTime);
        XFlush(d.dpy);
    }
    d.dropClipboard();
}

void X11Backend::setClipboardText(const std::string& text) {
    d_->clipText = text;
    d_->takeClipboard();
}

void X11Backend::setClipboardImage(const gfx::Bitmap& image) {
    d_->clipImage = image;
    d_->takeClipboard();
}

std::optional<std::string> X11Backend::clipboardText() {
    auto& d = *d_;
    if (d.ownsClipboard())
        return d.clipText;
    for (const Atom target : {d.atoms.UTF8_STRING, d.atoms.text_plain_utf8, d.atoms.STRING}) {
        std::string data;
        Atom type = 0;
        const Got got = convertSelection(d, target, data, type);
        if (got == Got::Failed)
            return std::nullopt;
        if (got == Got::Refused)
            continue;
        // Some clients count a terminating zero in.
        while (!data.empty() && data.back() == '\0')
            data.pop_back();
        if (type == d.atoms.STRING || !isValidUtf8(data))
            return latin1ToUtf8(data);
        return data;
    }
    return std::nullopt;
}

bool X11Backend::clipboardImage(gfx::Bitmap& out) {
    auto& d = *d_;
    if (d.ownsClipboard()) {
        if (!d.clipImage)
            return false;
        out = *d.clipImage;
        return true;
    }
    const std::vector<Atom> targets = d.foreignTargets();
    const auto& a = d.atoms;
    for (const Atom t : {a.image_png, a.image_bmp, a.image_tiff, a.image_jpeg, a.image_gif}) {
        if (std::find(targets.begin(), targets.end(), t) == targets.end())
            continue;
        std::string data;
        Atom type = 0;
        if (!d.convert(t, data, type))
            continue;
        gfx::ImageInfo info;
        if (!gfx::probeImage(data, info))
            continue;
        gfx::Bitmap image;
        if (gfx::decodeImage(data, image,
                             info.hasAlpha ? gfx::PixelFormat::Bgra32 : gfx::PixelFormat::Bgr24)) {
            out = std::move(image);
            return true;
        }
    }
    return false;
}

bool X11Backend::clipboardHas(ui::ClipboardFormat format) {
    auto& d = *d_;
    if (d.ownsClipboard())
        return format == ui::ClipboardFormat::Text ? d.clipText.has_value()
                                                   : d.clipImage.has_value();
    const std::vector<Atom> targets = d.foreignTargets();
    const auto& a = d.atoms;
    const std::vector<Atom> wanted =
        format == ui::ClipboardFormat::Text
            ? std::vector<Atom>{a.UTF8_STRING, a.STRING, a.TEXT, a.text_plain_utf8, a.text_plain}
            : std::vector<Atom>{a.image_png, a.image_bmp, a.image_tiff, a.image_jpeg, a.image_gif};
    return std::any_of(targets.begin(), targets.end(), [&](Atom t) {
        return std::find(wanted.begin(), wanted.end(), t) != wanted.end();
    });
}

} // namespace qv::plat::backend
