/*
 * Implements copy and paste over X selections, both as the client that owns one and as the client
 * that reads another's. The setters store a value in an OwnedSelection and claim the selection for
 * the helper window; requests from other clients are then answered out of that stored value, and
 * data too large for one request goes out piece by piece through the sends list as the requestor
 * asks for more. Reading first checks whether we are the owner and then answers from memory;
 * otherwise it asks the owner and blocks, with a time limit for each step. Incoming transfers
 * share one property on the helper window, so they have to run one after another.
 */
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
// An outgoing chunked transfer is given up when its requestor has asked for nothing during this
// time; each chunk sent starts the time anew.
constexpr uint32_t kIncrIdleMs = 5000;

// The count is cut to 32 bits and wraps after about 49.7 days. Ages stay right when taken as an
// unsigned difference: from 4294967000 to 704 gives 1000 ms. This is our own clock and must not be
// mixed with the server times kept in OwnedSelection.
uint32_t nowMs() {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// A Latin-1 byte is the code point of the same number, so 0xE9 becomes the two bytes C3 A9. The
// step through unsigned char matters where char is signed: without it 0xE9 would widen to
// 0xFFFFFFE9.
std::string latin1ToUtf8(const std::string& s) {
    std::string out;
    for (const char c : s)
        appendUtf8(out, static_cast<char32_t>(static_cast<unsigned char>(c)));
    return out;
}

// Lossy: a code point above 0xFF has no Latin-1 byte and becomes one '?', so the three bytes of a
// euro sign shrink to one. The loop relies on decodeAt to move pos forward.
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

// Items are sizeof(long) apart, not four bytes: with 8-byte longs, 24 bytes hold three atoms. A
// remainder too short for an item is dropped, and a format other than 32 gives an empty list.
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
    // The server counts its limit in 4-byte units: 65535 units make 262140 bytes, less 1024 gives
    // chunks of 261116. The same figure decides whether a reply is sent in chunks at all.
    const long units = XMaxRequestSize(dpy);
    return static_cast<std::size_t>(std::clamp(units * 4 - 1024, 4096L, 262144L));
}

// Refused means that the owner answered but gave nothing usable for this target, so another target
// is worth trying. Failed means no owner, no answer in time or too much data in chunks, where
// asking again would likely just cost more waiting.
enum class Got { Data, Refused, Failed };

} // namespace

// ---- owning the clipboard and the primary selection

OwnedSelection* X11Backend::Impl::owned(Atom selection) {
    if (selection == atoms.CLIPBOARD)
        return &clip;
    if (selection == XA_PRIMARY)
        return &primary;
    return nullptr;
}

// The value must be stored in s before this call, because requests may come as soon as the claim
// stands. Other formats in s are left alone, so a text set after an image is offered beside it.
// The encoded images are dropped since they may belong to an earlier bitmap.
void X11Backend::Impl::take(Atom selection, OwnedSelection& s) {
    s.png.reset();
    s.bmp.reset();
    // The server ignores a claim whose time lies before the last change of owner or after its own
    // present time, so the time has to come from the server. It is kept for the TIMESTAMP target
    // and for giving the selection up.
    s.time = serverTime();
    XSetSelectionOwner(dpy, selection, helper, s.time);
    // XSetSelectionOwner does not report whether the claim was accepted; asking for the owner is
    // how to find out.
    s.owner = XGetSelectionOwner(dpy, selection) == helper;
    if (!s.owner)
        logLine(selection == XA_PRIMARY ? "X11: the primary selection could not be taken"
                                        : "X11: the clipboard could not be taken");
}

// Must agree with ownData: a target listed here has to be answered there. Plain text/plain names
// no character set, so it is offered just for ASCII text, which reads the same in the usual ones.
std::vector<Atom> X11Backend::Impl::ownTargets(const OwnedSelection& s) const {
    std::vector<Atom> t{atoms.TARGETS, atoms.TIMESTAMP};
    if (s.text) {
        t.insert(t.end(), {atoms.UTF8_STRING, atoms.text_plain_utf8, atoms.STRING, atoms.TEXT});
        if (isAscii(*s.text))
            t.push_back(atoms.text_plain);
    }
    if (s.rtf)
        t.insert(t.end(), {atoms.text_rtf, atoms.text_richtext, atoms.application_rtf});
    if (s.image)
        t.insert(t.end(), {atoms.image_png, atoms.image_bmp});
    return t;
}

// Returns null for a target we cannot serve, which the requestor sees as a refusal. The shared
// pointer lets a chunked transfer keep its bytes while the clipboard changes underneath it.
std::shared_ptr<const std::string> X11Backend::Impl::ownData(OwnedSelection& s, Atom target,
                                                             Atom& type) {
    type = target;
    if (s.text) {
        if (target == atoms.UTF8_STRING || target == atoms.TEXT) {
            // TEXT leaves the choice of encoding to the owner, so the reply must name the type
            // really sent instead of repeating the target.
            type = atoms.UTF8_STRING;
            return std::make_shared<const std::string>(*s.text);
        }
        if (target == atoms.text_plain_utf8 || (target == atoms.text_plain && isAscii(*s.text)))
            return std::make_shared<const std::string>(*s.text);
        if (target == atoms.STRING)
            return std::make_shared<const std::string>(utf8ToLatin1(*s.text));
    }
    if (s.rtf && (target == atoms.text_rtf || target == atoms.text_richtext ||
                  target == atoms.application_rtf))
        return std::make_shared<const std::string>(*s.rtf);
    if (s.image) {
        const bool png = target == atoms.image_png;
        if (!png && target != atoms.image_bmp)
            return nullptr;
        auto& cache = png ? s.png : s.bmp;
        // Encoding waits until a client asks for this format, and the result serves later requests
        // until take() resets it. A failed encoding is not remembered, so the next request tries
        // again.
        if (!cache) {
            std::string bytes;
            std::string error;
            if (!gfx::encodeImage(*s.image, png ? gfx::ImageFormat::Png : gfx::ImageFormat::Bmp,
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

// Sends a SelectionNotify in every case, refusals included, so that the requestor is not left
// waiting. The property has to be written before the notice goes out, because the notice tells the
// requestor to read it.
void X11Backend::Impl::onSelectionRequest(const XSelectionRequestEvent& e) {
    XEvent reply{};
    XSelectionEvent& r = reply.xselection;
    r.type = SelectionNotify;
    r.display = dpy;
    r.requestor = e.requestor;
    r.selection = e.selection;
    r.target = e.target;
    r.time = e.time;
    // Zero means refused; it is replaced just on the paths that have written the property.
    r.property = 0;
    // Clients of the oldest conventions name no property: the target is the property then.
    const Atom property = e.property ? e.property : e.target;
    // The requestor may be gone by now: its errors are ours to swallow.
    x11::ErrorTrap trap(dpy);
    OwnedSelection* s = owned(e.selection);
    if (s && e.owner == helper && s->owner) {
        if (e.target == atoms.TARGETS) {
            const std::vector<Atom> list = ownTargets(*s);
            XChangeProperty(dpy, e.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()),
                            static_cast<int>(list.size()));
            r.property = property;
        } else if (e.target == atoms.TIMESTAMP) {
            // Format 32 data must be handed to Xlib as longs, whatever their size in memory, hence
            // the copy into a long here and for the size below.
            const long t = static_cast<long>(s->time);
            XChangeProperty(dpy, e.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&t), 1);
            r.property = property;
        } else {
            Atom type = 0;
            if (auto data = ownData(*s, e.target, type)) {
                if (data->size() > chunkSize(dpy)) {
                    // Too large for one request: the requestor takes it in chunks, each asked
                    // for by deleting the property.
                    XSelectInput(dpy, e.requestor, PropertyChangeMask);
                    const long size = static_cast<long>(data->size());
                    // The requestor's property events were selected first; the other way round, a
                    // quick requestor could delete this property before we listen, and the
                    // transfer would not start. The value announces the total size, and no data
                    // goes out yet.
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
    // After an error the requestor may never delete its property, so its transfers are dropped now
    // instead of waiting to expire.
    if (trap.sync() != 0)
        sends.erase(std::remove_if(sends.begin(), sends.end(),
                                   [&](const IncrSend& i) { return i.requestor == e.requestor; }),
                    sends.end());
}

// Sends the next chunk when the requestor has deleted the last one; true means the event belonged
// to a transfer. With chunks of 261116, 600000 bytes go out as 261116, 261116, 77768 and 0 bytes,
// one for each of four deletions.
bool X11Backend::Impl::onIncrProperty(const XPropertyEvent& e) {
    if (e.state != PropertyDelete)
        return false;
    for (IncrSend& s : sends) {
        // Finished transfers stay in the list until expireSends removes them, so they must be
        // passed over here: the same window and property may already serve a newer one.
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
    OwnedSelection* s = owned(e.selection);
    if (!s || e.window != helper)
        return;
    // Someone else took the selection, unless this is news of a time before we took it again.
    if (XGetSelectionOwner(dpy, e.selection) != helper)
        s->drop();
}

// Not a mere question: it discards the stored values when the selection turns out to be lost. The
// server is asked just when we believe we are the owner.
bool X11Backend::Impl::owns(Atom selection, OwnedSelection& s) {
    // The news that another client took it over may still wait in the queue.
    if (s.owner && XGetSelectionOwner(dpy, selection) != helper)
        s.drop();
    return s.owner;
}

// ---- reading another client's clipboard

bool X11Backend::Impl::readProperty(Window w, Atom property, Atom& type, int& format,
                                    std::string& bytes, bool remove) {
    bytes.clear();
    // Counted in 4-byte units, as XGetWindowProperty wants it, while items counts elements of the
    // property's own format.
    long offset = 0;
    for (;;) {
        Atom t = 0;
        int f = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // One round reads up to 4 MiB (1 << 20 units of four bytes). The property is not deleted
        // along with the read, since the deletion must wait until all of it has been fetched.
        if (XGetWindowProperty(dpy, w, property, offset, 1L << 20, False, AnyPropertyType, &t, &f,
                               &items, &after, &data) != Success)
            return false;
        // Type zero means that the window has no such property.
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
        // Giving up leaves the property on the window; convertSelection deletes it before its next
        // request.
        if (bytes.size() > kMaxTransfer)
            return false;
        // Uses the size on the wire, not in memory: 1048576 items of 32 bits advance by 1048576
        // units even where each takes an 8-byte long, and 4194304 items of 8 bits advance by the
        // same.
        offset += static_cast<long>(items * static_cast<unsigned long>(f / 8) / 4);
    }
    // In a chunked transfer this deletion is what asks the sender for the next chunk, so it comes
    // once the present one is complete.
    if (remove)
        XDeleteProperty(dpy, w, property);
    return true;
}

namespace {

// Asks the owner for one target and waits for the result. The time limit holds for each step, so a
// long transfer may take much longer in all as long as chunks keep coming. Use out and type just
// after Got::Data; on failure out may hold part of a transfer.
Got convertSelection(X11Backend::Impl& d, Atom selection, Atom target, std::string& out,
                     Atom& type) {
    Display* dpy = d.dpy;
    const auto& a = d.atoms;
    if (!XGetSelectionOwner(dpy, selection))
        return Got::Failed;
    // Clears away what an earlier, abandoned transfer may have left, so that it cannot be taken
    // for the new answer.
    XDeleteProperty(dpy, d.helper, a.QV_SELECTION);
    XConvertSelection(dpy, selection, target, a.QV_SELECTION, d.helper, CurrentTime);
    XEvent ev;
    if (!d.waitForEvent(
            ev,
            [&](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.requestor == d.helper &&
                       e.xselection.selection == selection;
            },
            kSelectionTimeoutMs))
        return Got::Failed;
    // No property in the answer is how an owner declines a target.
    if (!ev.xselection.property)
        return Got::Refused;
    // Changes to the property from before the answer are old news.
    auto isNewValue = [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == d.helper &&
               e.xproperty.atom == a.QV_SELECTION && e.xproperty.state == PropertyNewValue;
    };
    // This has to happen before the read below, whose deletion starts a chunked transfer: drained
    // afterwards, the notice of the first chunk could be thrown away too. The zero timeout takes
    // what is already there without waiting.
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
        // A notice without a readable property is not the end of the transfer; the loop waits for
        // the next one.
        if (!d.readProperty(d.helper, a.QV_SELECTION, t, format, chunk, true))
            continue;
        if (chunk.empty())
            return Got::Data;
        if (out.size() + chunk.size() > kMaxTransfer) {
            logLine("X11: the clipboard holds more than we take");
            return Got::Failed;
        }
        out += chunk;
        // The first answer had type INCR; the real type comes with the chunks. A transfer that
        // ends without any data leaves INCR in place.
        type = t;
    }
}

} // namespace

bool X11Backend::Impl::convert(Atom selection, Atom target, std::string& data, Atom& type) {
    return convertSelection(*this, selection, target, data, type) == Got::Data;
}

// An empty list stands both for no owner and for an owner that did not answer; callers then find
// no format to ask for.
std::vector<Atom> X11Backend::Impl::foreignTargets(Atom selection) {
    std::string bytes;
    Atom type = 0;
    if (convertSelection(*this, selection, atoms.TARGETS, bytes, type) != Got::Data)
        return {};
    return atomList(bytes, 32);
}

// Asks for the text directly instead of fetching the target list first. UTF-8 comes before STRING,
// which can hold just Latin-1.
std::optional<std::string> X11Backend::Impl::foreignText(Atom selection) {
    for (const Atom target : {atoms.UTF8_STRING, atoms.text_plain_utf8, atoms.STRING}) {
        std::string data;
        Atom type = 0;
        const Got got = convertSelection(*this, selection, target, data, type);
        // An owner that does not respond would otherwise cost the timeout three times over, six
        // seconds instead of two.
        if (got == Got::Failed)
            return std::nullopt;
        if (got == Got::Refused)
            continue;
        // Some clients count a terminating zero in.
        while (!data.empty() && data.back() == '\0')
            data.pop_back();
        // The type returned counts, not the target asked for. Bytes that are not valid UTF-8 are
        // read as Latin-1, which gives every byte a meaning: 63 61 66 E9 becomes "café".
        if (type == atoms.STRING || !isValidUtf8(data))
            return latin1ToUtf8(data);
        return data;
    }
    return std::nullopt;
}

// ---- Backend: clipboard

void X11Backend::clearClipboard() {
    auto& d = *d_;
    // Giving up the selection unasked would empty another client's clipboard, so ownership is
    // checked first.
    if (d.owns(d.atoms.CLIPBOARD, d.clip)) {
        // With the time of our own claim, the server ignores this request if another client has
        // taken the selection since the check.
        XSetSelectionOwner(d.dpy, d.atoms.CLIPBOARD, 0, d.clip.time);
        XFlush(d.dpy);
    }
    // Also needed when we are not the owner: a claim that failed leaves its stored value behind.
    d.clip.drop();
}

void X11Backend::setClipboardText(const std::string& text) {
    // Claims the clipboard anew even when we hold it already, which gives the new content its own
    // timestamp.
    d_->clip.text = text;
    d_->take(d_->atoms.CLIPBOARD, d_->clip);
}

void X11Backend::setClipboardRtf(const std::string& rtf) {
    auto& d = *d_;
    d.clip.rtf = rtf;
    // RTF set after its text joins the claim the text made; set alone, it makes its own.
    if (!d.clip.owner)
        d.take(d.atoms.CLIPBOARD, d.clip);
}

void X11Backend::setClipboardImage(const gfx::Bitmap& image) {
    d_->clip.image = image;
    d_->take(d_->atoms.CLIPBOARD, d_->clip);
}

std::optional<std::string> X11Backend::clipboardText() {
    auto& d = *d_;
    // As owner we answer from memory, and an empty result is final: an image of ours without text
    // means no text.
    if (d.owns(d.atoms.CLIPBOARD, d.clip))
        return d.clip.text;
    return d.foreignText(d.atoms.CLIPBOARD);
}

std::optional<std::string> X11Backend::clipboardRtf() {
    auto& d = *d_;
    if (d.owns(d.atoms.CLIPBOARD, d.clip))
        return d.clip.rtf;
    // Asked once, so that formats not on offer cost no request of their own; the loop's order is
    // the order of preference.
    const std::vector<Atom> targets = d.foreignTargets(d.atoms.CLIPBOARD);
    const auto& a = d.atoms;
    for (const Atom t : {a.text_rtf, a.application_rtf, a.text_richtext}) {
        if (std::find(targets.begin(), targets.end(), t) == targets.end())
            continue;
        std::string data;
        Atom type = 0;
        if (!d.convert(a.CLIPBOARD, t, data, type))
            continue;
        while (!data.empty() && data.back() == '\0')
            data.pop_back();
        return data;
    }
    return std::nullopt;
}

// Tries the offered formats in order until one decodes. Decoding goes into a local bitmap, so out
// keeps its old content when the result is false.
bool X11Backend::clipboardImage(gfx::Bitmap& out) {
    auto& d = *d_;
    if (d.owns(d.atoms.CLIPBOARD, d.clip)) {
        if (!d.clip.image)
            return false;
        out = *d.clip.image;
        return true;
    }
    const std::vector<Atom> targets = d.foreignTargets(d.atoms.CLIPBOARD);
    const auto& a = d.atoms;
    for (const Atom t : {a.image_png, a.image_bmp, a.image_tiff, a.image_jpeg, a.image_gif}) {
        if (std::find(targets.begin(), targets.end(), t) == targets.end())
            continue;
        std::string data;
        Atom type = 0;
        if (!d.convert(a.CLIPBOARD, t, data, type))
            continue;
        gfx::ImageInfo info;
        if (!gfx::probeImage(data, info))
            continue;
        gfx::Bitmap image;
        // Transparency is kept just where the image has it; others are decoded without an alpha
        // channel.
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
    if (d.owns(d.atoms.CLIPBOARD, d.clip)) {
        switch (format) {
        case ui::ClipboardFormat::Text:
            return d.clip.text.has_value();
        case ui::ClipboardFormat::Rtf:
            return d.clip.rtf.has_value();
        case ui::ClipboardFormat::Image:
            return d.clip.image.has_value();
        }
        return false;
    }
    // Compares the offered names without fetching any data, so a later read can still fail. It
    // does wait for the owner's answer, up to the timeout.
    const std::vector<Atom> targets = d.foreignTargets(d.atoms.CLIPBOARD);
    const auto& a = d.atoms;
    std::vector<Atom> wanted;
    switch (format) {
    case ui::ClipboardFormat::Text:
        wanted = {a.UTF8_STRING, a.STRING, a.TEXT, a.text_plain_utf8, a.text_plain};
        break;
    case ui::ClipboardFormat::Rtf:
        wanted = {a.text_rtf, a.application_rtf, a.text_richtext};
        break;
    case ui::ClipboardFormat::Image:
        wanted = {a.image_png, a.image_bmp, a.image_tiff, a.image_jpeg, a.image_gif};
        break;
    }
    return std::any_of(targets.begin(), targets.end(), [&](Atom t) {
        return std::find(wanted.begin(), wanted.end(), t) != wanted.end();
    });
}

// ---- Backend: the primary selection

void X11Backend::setPrimaryText(const std::string& text) {
    auto& d = *d_;
    d.primary.text = text;
    // While we hold it, a new selection only changes what we answer.
    if (!d.owns(XA_PRIMARY, d.primary)) {
        // owns() may just have discarded the text stored above, so it is stored again before the
        // claim.
        d.primary.text = text;
        d.take(XA_PRIMARY, d.primary);
    }
}

std::optional<std::string> X11Backend::primaryText() {
    auto& d = *d_;
    if (d.owns(XA_PRIMARY, d.primary))
        return d.primary.text;
    return d.foreignText(XA_PRIMARY);
}

} // namespace qv::plat::backend
