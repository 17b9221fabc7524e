/*
 * Talks to a WMS map server: it normalises the address, fetches the capabilities document, streams
 * it into a tree of layers, and turns a view plus a list of layer names into picture and feature
 * requests. The capabilities must be read before anything is drawn, since the protocol version,
 * the name index, the scale limits and the coordinate systems come from there. The image half
 * keeps a pointer to the server half and uses its address, layer tree and HTTP object. That object
 * is shared, so its byte limit is set again before a request.
 */
#include "web/Twms2.h"

#include "coords/TlatLong2.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/ImageCodec.h"
#include "storage/TxmlLite.h"
#include "web/HttpTransfer_p.h"
#include "web/Thttp.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qv {

namespace {

std::string upper(const std::string& s) {
    return plat::asciiUpper(s);
}

std::string trim(const std::string& s) {
    return Tos::Trim(s);
}

bool startsWithNoCase(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && upper(s.substr(0, prefix.size())) == upper(prefix);
}

// A value of a request: percent-encoded, so that a blank or "&" in a name cannot break the
// request or add keys to it.
std::string enc(const std::string& v) {
    return web::percentEncode(v);
}

// The text of an element with the XML reader's entities and character references resolved
// ("Relief &amp; hills" is the title "Relief & hills").
std::string unescape(const std::string& s) {
    // Text without an ampersand has nothing to resolve and is returned as it is.
    if (s.find('&') == std::string::npos)
        return s;
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out.push_back(s[i]);
            continue;
        }
        const std::size_t semi = s.find(';', i);
        // With no semicolon, or one more than 12 bytes on, the ampersand is plain text. Just that
        // one character is copied and the scan goes on behind it, so "Fish & chips" comes through
        // unchanged.
        if (semi == std::string::npos || semi - i > 12) {
            out.push_back('&');
            continue;
        }
        const std::string ent = s.substr(i + 1, semi - i - 1);
        char32_t cp = 0;
        if (ent == "amp")
            cp = '&';
        else if (ent == "lt")
            cp = '<';
        else if (ent == "gt")
            cp = '>';
        else if (ent == "quot")
            cp = '"';
        else if (ent == "apos")
            cp = '\'';
        else if (ent.size() > 1 && ent[0] == '#') {
            // "&#x41;" leaves "#x41" here, so the digits "41" are read in base 16 and give "A";
            // "&#65;" reads "65" in base 10 and gives the same letter.
            const bool hex = ent[1] == 'x' || ent[1] == 'X';
            const std::string digits = ent.substr(hex ? 2 : 1);
            char* end = nullptr;
            const unsigned long v = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            // The whole digit text must be used up, and zero, surrogates and values above the
            // Unicode range are refused. A refused value leaves cp at 0.
            if (!digits.empty() && end && *end == '\0' && v > 0 && v <= 0x10FFFF &&
                !(v >= 0xD800 && v <= 0xDFFF))
                cp = static_cast<char32_t>(v);
        }
        // Zero means nothing was resolved: the ampersand is kept and the following characters are
        // copied by the next rounds, so an unknown entity such as "&nbsp;" stays readable as
        // written.
        if (cp == 0) {
            out.push_back('&');
            continue;
        }
        plat::appendUtf8(out, cp);
        // The loop's own increment then steps past the semicolon.
        i = semi;
    }
    return out;
}

// Whether a Layer's opening tag marks it queryable: the attribute set to "1" or "true".
bool queryableTag(TxmlLite& xml) {
    const std::string v = trim(xml.getAttValue("queryable"));
    return v == "1" || v == "true";
}

// Unreadable and non-finite text both count as 0, so no NaN gets into a box or a scale limit.
double number(const std::string& text) {
    double v = 0;
    if (!Tos::StrToDoubleUK(trim(text), v) || !std::isfinite(v))
        return 0;
    return v;
}

// The ScaleHint's diagonal ground size of a pixel as a scale denominator of the screen.
double getscale(double value) {
    // Dividing the diagonal by the square root of two gives the side of a pixel in metres, and
    // pixels per millimetre times 1000 gives pixels per metre. A hint of 1.4142136 is 1 m a pixel,
    // at 96 dpi a scale of about 1:3780.
    const double ppmm = os ? os->getppmm() : 96.0 / 25.4;
    return value / 1.4142136 * ppmm * 1000;
}

// The names of the open elements, as far as a path below a layer or the root needs them.
// Deeper levels are counted, not kept, so that memory stays bounded whatever the nesting.
class TnameStack {
public:
    static constexpr std::size_t kKept = 256;
    // Once a level has been counted instead of kept, deeper ones are counted too. Pops use up the
    // count first, so the kept names are again the right ones when nesting comes back to them.
    void push(const std::string& n) {
        if (names.size() < kKept && extra == 0)
            names.push_back(n);
        else
            ++extra;
    }
    void pop() {
        if (extra > 0)
            --extra;
        else if (!names.empty())
            names.pop_back();
    }
    // Counts kept and unkept levels alike, so a closing tag can be matched to its opening one by
    // depth at any nesting.
    [[nodiscard]] std::size_t depth() const { return names.size() + extra; }
    // The names from index `from` inward joined with "."; empty when deeper than kept.
    [[nodiscard]] std::string path(std::size_t from) const {
        // Part of the names is lost at this depth, and a shortened path could be mistaken for a
        // known one, so none is given.
        if (extra > 0)
            return {};
        std::string r;
        for (std::size_t i = from; i < names.size(); ++i) {
            if (i > from)
                r += '.';
            r += names[i];
        }
        return r;
    }
    [[nodiscard]] const std::string& at(std::size_t i) const { return names[i]; }
    [[nodiscard]] std::size_t kept() const { return names.size(); }

private:
    std::vector<std::string> names;
    std::size_t extra = 0;
};

// A layer whose closing tag has not come yet. The layer belongs to the tree, not to this record.
// As the Layer name itself sits at index depth - 1, depth is also the index of the first name
// below it.
struct OpenLayer {
    TwmsLayer2* layer;
    std::size_t depth; // the name stack's depth with the Layer element open
    // Set by the two scale denominators only; a ScaleHint changes the limits without adding a
    // range to the description.
    bool ranged = false;
};

// Appends the scale range once the layer is complete. Done earlier, the text would be lost to an
// Abstract that follows, since that replaces the description. Limits 2500 and 50000 give " (range
// 1:2500 - 1:50000)".
void finishLayer(OpenLayer& open) {
    TwmsLayer2& l = *open.layer;
    if (open.ranged)
        l.description += " (range 1:" + std::to_string(std::llround(std::nearbyint(l.dropIn))) +
                         " - 1:" + std::to_string(std::llround(std::nearbyint(l.dropOut))) + ")";
}

// Stores one piece of text by its path below the innermost open layer. Because the whole path is
// compared, the name of a style arrives as "Style.Name" and cannot overwrite the layer's own
// "Name".
void layerText(OpenLayer& open, Twms2& wms, const std::string& path, const std::string& text) {
    TwmsLayer2& l = *open.layer;
    if (path == "Name") {
        l.name = text;
    } else if (path == "Abstract") {
        l.description = text;
    } else if (path == "Title") {
        l.title = text;
    } else if (path == "EX_GeographicBoundingBox.westBoundLongitude") {
        l.minLong = number(text);
    } else if (path == "EX_GeographicBoundingBox.eastBoundLongitude") {
        l.maxLong = number(text);
    } else if (path == "EX_GeographicBoundingBox.northBoundLatitude") {
        l.maxLat = number(text);
    } else if (path == "EX_GeographicBoundingBox.southBoundLatitude") {
        l.minLat = number(text);
    } else if (path == "MinScaleDenominator") {
        l.dropIn = number(text);
        open.ranged = true;
    } else if (path == "MaxScaleDenominator") {
        l.dropOut = number(text);
        open.ranged = true;
    } else if (path == "CRS" || path == "SRS") {
        // Coordinate systems are gathered on the root, whichever layer lists them, so the lookups
        // by code need to search one place.
        wms.root->addProjection(text);
    }
}

// Takes the values that come as attributes of an element without content. The reader must still
// stand on that tag, since the attributes are asked from it here.
void layerEmpty(TwmsLayer2& l, TxmlLite& xml) {
    const std::string& tag = xml.tag();
    if (tag == "BoundingBox") {
        // WMS 1.3 names the attribute CRS, earlier versions SRS.
        std::string key = xml.getAttValue("CRS");
        if (key.empty())
            key = xml.getAttValue("SRS");
        TwmsProj box;
        box.minx = xml.getAttValueD("minx");
        box.maxx = xml.getAttValueD("maxx");
        box.miny = xml.getAttValueD("miny");
        box.maxy = xml.getAttValueD("maxy");
        TwmsProj* p = l.rootLayer().projections.empty() ? nullptr : l.findProjection(key);
        // Equal minx and maxx mark a system whose box is not yet known. The first box with a width
        // fills it, and boxes of later layers leave it alone.
        if (p && p->minx == p->maxx) {
            p->minx = box.minx;
            p->maxx = box.maxx;
            p->miny = box.miny;
            p->maxy = box.maxy;
        }
        // The layer's own box for its code, kept for the extent to zoom to.
        const std::size_t colon = key.find(':');
        // "EPSG:27700" gives code 27700. A key without a colon or without a number behind it keeps
        // no own box. The first box of a code stays, and 64 per layer is the ceiling, so a huge
        // document cannot grow the list without end.
        int32_t code = 0;
        if (colon != std::string::npos && Tos::StrToInt(key.substr(colon + 1), code) &&
            std::none_of(l.ownBoxes.begin(), l.ownBoxes.end(),
                         [code](const TwmsProj& b) { return b.code == code; }) &&
            l.ownBoxes.size() < 64) {
            box.code = code;
            l.ownBoxes.push_back(box);
        }
    } else if (tag == "LatLonBoundingBox" || tag == "LatLongBoundingBox") {
        l.minLong = xml.getAttValueD("minx");
        l.maxLong = xml.getAttValueD("maxx");
        l.minLat = xml.getAttValueD("miny");
        l.maxLat = xml.getAttValueD("maxy");
    } else if (tag == "ScaleHint") {
        l.dropIn = getscale(xml.getAttValueD("min"));
        l.dropOut = getscale(xml.getAttValueD("max"));
    }
}

// A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Deletes the named file when the scope ends, whichever return is taken. A copy would delete it as
// well, so it is built in place and not passed around.
struct RemoveFile {
    std::string name;
    ~RemoveFile() {
        if (!name.empty())
            ::unlink(name.c_str());
    }
};

} // namespace

// ---- Twms2

Twms2::Twms2() : fimage(std::make_unique<TwmsImage2>(*this)) {}

Twms2::~Twms2() = default;

// The name list holds bare pointers into the layer tree, so both go together; keeping the list
// after the root is gone would leave it dangling. The address, version and HTTP object are not
// touched.
void Twms2::clear() {
    root.reset();
    flayerNames.clear();
    nameIndex.clear();
    fhitable = false;
}

// An index out of range throws here, a negative one included as it turns into a huge unsigned
// value; getItem answers null instead.
const std::string& Twms2::layerName(int32_t index) const {
    return flayerNames.at(static_cast<std::size_t>(index)).first;
}

TwmsLayer2* Twms2::getItem(int32_t index) const {
    if (index < 0 || index >= layerCount())
        return nullptr;
    return flayerNames[static_cast<std::size_t>(index)].second;
}

// Letter case is ignored, and -1 means the name is unknown.
int32_t Twms2::indexOfName(const std::string& name) const {
    const auto it = nameIndex.find(upper(name));
    return it == nameIndex.end() ? -1 : static_cast<int32_t>(it->second);
}

// The index is taken from the list's size, so it must be stored before the append. A repeated name
// keeps its first index: after "Roads" and "ROADS" both spellings find 0, while the second layer
// is still reachable as item 1.
void Twms2::addName(const std::string& name, TwmsLayer2* layer) {
    nameIndex.emplace(upper(name), flayerNames.size());
    flayerNames.emplace_back(name, layer);
}

// Unlike names, titles are compared exactly. Of several equal titles the first in document order
// is found.
int32_t Twms2::LayerFromTitle(const std::string& text) const {
    for (std::size_t i = 0; i < flayerNames.size(); ++i)
        if (flayerNames[i].second->title == text)
            return static_cast<int32_t>(i);
    return -1;
}

// Cuts "host/wms?map=a&version=1.1.1" into the address "host/wms" and the parameters behind the
// question mark. The parameters must be stored first, because setCapabilities reads them from the
// member.
void Twms2::setUrl(const std::string& address) {
    const std::size_t q = address.find('?');
    param = q == std::string::npos ? std::string() : address.substr(q + 1);
    setCapabilities(trim(address.substr(0, q)), "");
}

// The address ends in "?" or "&", so keys can be joined straight on.
std::string Twms2::capabilitiesRequest() const {
    std::string r = furl;
    if (!versionParam.empty())
        r += "VERSION=" + enc(versionParam) + "&";
    return r + "SERVICE=WMS&REQUEST=GetCapabilities";
}

// Rebuilds the request address from the given one and the stored parameters, then reads the
// capabilities: the text passed in, or the server's answer when that text is empty. If neither can
// be written to the file, the address is set but there is no layer tree.
void Twms2::setCapabilities(const std::string& address, const std::string& capabilities) {
    http.reset();
    std::string base = address;
    if (!startsWithNoCase(base, "http"))
        base = "http://" + base;
    // The server's own keys (map=... of a CGI server) stay part of its address; the keys of the
    // protocol are the client's to set.
    std::string own;
    versionParam.clear();
    std::string rest = param;
    // Takes one pair a round. From "map=a b&service=wms&version=1.1.1" it keeps "map=a%20b", drops
    // the service key and holds the version aside for the capabilities request. Empty pairs, as in
    // "a=1&&b=2", are passed over.
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string pair = rest.substr(0, amp);
        rest = amp == std::string::npos ? std::string() : rest.substr(amp + 1);
        if (trim(pair).empty())
            continue;
        const std::string key = upper(trim(pair.substr(0, pair.find('='))));
        if (key == "VERSION") {
            const std::size_t eq = pair.find('=');
            versionParam = eq == std::string::npos ? std::string() : trim(pair.substr(eq + 1));
        } else if (key != "SERVICE" && key != "REQUEST") {
            // A blank typed into the address would end the request line.
            std::string kept;
            for (const char c : pair)
                kept += c == ' ' ? std::string("%20") : std::string(1, c);
            own += (own.empty() ? "" : "&") + kept;
        }
    }
    furl = base;
    // Leaves the address ending in "?" or "&", which the request builders rely on when they append
    // their first key. "host/wms" with the own key "map=a" becomes "host/wms?map=a&".
    if (!own.empty())
        furl += (furl.find('?') == std::string::npos ? "?" : "&") + own;
    if (furl.find('?') == std::string::npos)
        furl += '?';
    else if (furl.back() != '?' && furl.back() != '&')
        furl += '&';

    http = std::make_unique<Thttp>();
    http->maxBytes = kCapabilitiesLimit;
    clear();
    const std::string file = (os ? os->getTempDir() : std::string("/tmp/")) + "wms.txt";
    bool have = false;
    if (!capabilities.empty()) {
        have = os && os->WriteTextFile(file, capabilities);
    } else {
        // The same HTTP object later fetches maps, so the flag is put back once the capabilities
        // request is over.
        http->slow = true;
        have = http->saveimage(capabilitiesRequest(), file);
        http->slow = false;
    }
    if (have)
        setCapabilities(file);
}

// Reads the document item by item with two stacks: the names of the open elements, which give
// paths and depths, and the open layers, whose top receives what is read. Clearing first drops the
// old tree together with the pointers into it.
void Twms2::setCapabilities(const std::string& file) {
    clear();
    // This root is not in the document: the document's outermost layers become its children, and
    // it holds the coordinate systems they share.
    root = std::make_unique<TwmsLayer2>();
    root->wms = this;
    TxmlLite xml(1 << 16);
    // A capabilities document holds no item anywhere near this long; a longer one is hostile.
    xml.maxItemBytes = std::size_t{4} * 1024 * 1024;
    try {
        xml.setname(file);
    } catch (const std::exception&) {
        // The empty root stays, so later lookups find no layers.
        return;
    }
    TnameStack names;
    std::string s;
    bool inCapability = false;
    std::vector<OpenLayer> open;
    std::size_t skipFrom = 0; // the name depth at which a layer passed over began; 0: none
    int32_t layers = 0;
    try {
        while (xml.readNext(s)) {
            const int32_t kind = xml.xmlType();
            // The kinds are told apart by their handling: 1 opens an element, 2 is text, 3 closes
            // an element and 4 is one complete in its tag. Kind 4 pushes no name, as no closing
            // item will pop it.
            if (kind == 1) {
                const std::string tag = xml.tag();
                // Pushed before the layer test, so the depth noted for a layer already includes
                // its own name.
                names.push(tag);
                if (!inCapability) {
                    if (tag == "Capability") {
                        inCapability = true;
                    } else if (startsWithNoCase(tag, "WMS_Capabilities") ||
                               startsWithNoCase(tag, "WMT_MS_Capabilities")) {
                        fversion = xml.getAttValue("version");
                    }
                    continue;
                }
                // Inside a layer that is passed over, nested layers are ignored too; only the name
                // depth is followed.
                if (tag != "Layer" || skipFrom != 0)
                    continue;
                // Past a limit the layer and all it contains are skipped. The depth noted here
                // ends the skipping at its own closing tag. Without it, the text inside would be
                // stored on the enclosing layer.
                if (static_cast<int32_t>(open.size()) >= kMaxDepth || layers >= kMaxLayers) {
                    skipFrom = names.depth();
                    continue;
                }
                TwmsLayer2& parent = open.empty() ? *root : *open.back().layer;
                // The address of this child goes into the open stack and the name list, so
                // children must stay where they are when siblings are added.
                TwmsLayer2& l = parent.addChild();
                ++layers;
                l.queryable = queryableTag(xml);
                if (l.queryable)
                    fhitable = true;
                open.push_back({&l, names.depth()});
            } else if (kind == 3) {
                // Taken before the pop, this is the depth the closing element had while open. For
                // a layer opened at depth 3, a Title inside closes at 4 and does not match, while
                // the layer's own end closes at 3 and does.
                const std::size_t was = names.depth();
                names.pop();
                if (skipFrom != 0) {
                    if (was == skipFrom)
                        skipFrom = 0;
                    continue;
                }
                if (!open.empty() && was == open.back().depth) {
                    finishLayer(open.back());
                    open.pop_back();
                }
            } else if (kind == 2) {
                if (!inCapability) {
                    // Paths below the root element (a declaration counts as an open tag).
                    const std::size_t top =
                        names.kept() > 0 && names.at(0).starts_with("?") ? 2 : 1;
                    // With a declaration in front, the names are the declaration, the root
                    // element, "Service" and "Title"; starting at 2 gives "Service.Title". Without
                    // one the start is 1.
                    const std::string path = names.path(top);
                    if (path == "Service.Title")
                        title = unescape(s);
                    else if (path == "Service.Abstract")
                        description = unescape(s);
                    continue;
                }
                if (skipFrom != 0 || open.empty())
                    continue;
                const std::string path = names.path(open.back().depth);
                const std::string text = unescape(s);
                layerText(open.back(), *this, path, text);
                // Layers without a name, usually headings that group others, stay in the tree but
                // get no entry in the name list.
                if (path == "Name")
                    addName(text, open.back().layer);
            } else if (kind == 4) {
                if (inCapability && skipFrom == 0 && !open.empty())
                    layerEmpty(*open.back().layer, xml);
            }
        }
    } catch (const std::exception&) {
        // A document the reader refuses keeps what was read before the fault.
    }
    // A document cut short leaves layers open; they get their range text here, as a closing tag
    // would have given it.
    while (!open.empty()) {
        finishLayer(open.back());
        open.pop_back();
    }
}

// The layer is remembered by title, which is what loading searches for. The file becomes the
// current one only once it is really written.
bool Twms2::savetofile(const std::string& file, const std::string& layerTitle_) {
    TQVini ini(file);
    ini.writestring("wms", "url", furl);
    ini.writestring("wms", "layer", layerTitle_);
    const bool saved = ini.save();
    if (saved)
        fname = file;
    return saved;
}

// Stores the title of the first layer in the image's list. An empty list or an unknown name stores
// an empty title.
bool Twms2::savetofile(const std::string& file) {
    std::string t;
    if (!fimage->list.empty()) {
        const int32_t i = indexOfName(fimage->list.front());
        if (i >= 0)
            t = getItem(i)->title;
    }
    return savetofile(file, t);
}

// The title can be looked up only after setUrl has fetched the capabilities, so loading contacts
// the server. When no layer has the stored title the result is false and the title handed out is
// empty.
bool Twms2::loadfromfile(const std::string& file, std::string& layerTitleOut) {
    clear();
    fname = file;
    const TQVini ini(file, true);
    setUrl(ini.readString("wms", "url", ""));
    const std::string t = ini.readString("wms", "layer", "");
    const int32_t i = LayerFromTitle(t);
    layerTitleOut = i >= 0 ? t : std::string();
    return i >= 0;
}

bool Twms2::loadfromfile(const std::string& file) {
    std::string t;
    if (!loadfromfile(file, t))
        return false;
    // The lookup cannot fail here: the call above has just found a layer with this title.
    fimage->addLayer(getItem(LayerFromTitle(t))->name);
    layerTitle = t;
    return true;
}

// ---- TwmsImage2

TwmsImage2::TwmsImage2(Twms2& server) : wms(&server) {}

// The reader is released before the file it was opened on is deleted.
TwmsImage2::~TwmsImage2() {
    xml.reset();
    if (!tempfile.empty())
        ::unlink(tempfile.c_str());
}

// The order is left, bottom, right, top, as a BBOX expects.
std::string TwmsImage2::bounds(const Tview& view) {
    return Tos::DoubleToStrUK(6, view.leftx()) + "," + Tos::DoubleToStrUK(6, view.bottomy()) + "," +
           Tos::DoubleToStrUK(6, view.rightx()) + "," + Tos::DoubleToStrUK(6, view.topy());
}

// The box around a centre, in whole units. A picture of 400 by 200 pixels at 5 units a pixel
// around 1000, 2000 spans 2000 by 1000 and gives "0,1500,2000,2500".
std::string TwmsImage2::bounds(int32_t width, int32_t height, double cx, double cy, double mpp) {
    const double hw = width * mpp / 2;
    const double hh = height * mpp / 2;
    auto whole = [](double v) { return std::to_string(std::llround(std::nearbyint(v))); };
    return whole(cx - hw) + "," + whole(cy - hh) + "," + whole(cx + hw) + "," + whole(cy + hh);
}

bool TwmsImage2::InView(const Tview& view, const TwmsProj& proj, const TwmsLayer2& layer) const {
    double x1 = layer.minLong;
    double x2 = layer.maxLong;
    double y1 = layer.minLat;
    double y2 = layer.maxLat;
    // A width of zero means the system has no box, and the layer's geographic one is used.
    if (proj.minx != proj.maxx) {
        x1 = proj.minx;
        x2 = proj.maxx;
        y1 = proj.miny;
        y2 = proj.maxy;
        // Such a box is written latitude first, while the view has longitude across. A minx of 50
        // and a miny of -6 become x1 = -6 and y1 = 50.
        if (isLatLong) {
            std::swap(x1, y1);
            std::swap(x2, y2);
        }
    }
    // Boxes that merely touch count as overlapping.
    return x1 <= view.rightx() && view.leftx() <= x2 && y1 <= view.topy() && view.bottomy() <= y2;
}

// Finds the box around the listed layers in the given system, from the best source each one
// offers. Unknown names are passed over. On false the four results are left untouched.
bool TwmsImage2::extent(int32_t epsg, double& x1, double& y1, double& x2, double& y2) const {
    if (!wms->root)
        return false;
    TlatLong2 target;
    target.setEpsg(epsg);
    target.acceptNonOSTN = true;
    bool any = false;
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    const auto take = [&](double x, double y) {
        // A point the conversion could not place must not reach the minimum and maximum, which a
        // NaN would spoil.
        if (!std::isfinite(x) || !std::isfinite(y))
            return;
        if (!any) {
            bx1 = bx2 = x;
            by1 = by2 = y;
            any = true;
        }
        bx1 = std::min(bx1, x);
        bx2 = std::max(bx2, x);
        by1 = std::min(by1, y);
        by2 = std::max(by2, y);
    };
    for (const std::string& n : list) {
        const int32_t i = wms->indexOfName(n);
        if (i < 0)
            continue;
        const TwmsLayer2* l = wms->getItem(i);
        // The layer's own box in the system when the capabilities give one (a projected
        // system: a geographic one's box may be written latitude first), its parent's
        // otherwise.
        const TwmsProj* own = nullptr;
        // Climbs from the layer towards the root and stops at the nearest box that has both width
        // and height. For code 27700 the boxes are searched; for 4326 the loop does not run at
        // all.
        for (const TwmsLayer2* a = l; a && !own && !(epsg > 4000 && epsg < 5000); a = a->fparent)
            for (const TwmsProj& b : a->ownBoxes)
                if (b.code == epsg && b.maxx > b.minx && b.maxy > b.miny)
                    own = &b;
        if (own) {
            // The box is already in the wanted system, so two opposite corners describe it.
            take(own->minx, own->miny);
            take(own->maxx, own->maxy);
            continue;
        }
        // A layer without a geographic box of its own lies in its parent's.
        while (l && !(l->maxLong > l->minLong && l->maxLat > l->minLat))
            l = l->fparent;
        // Not even the root had a usable geographic box, so this layer adds nothing.
        if (!l)
            continue;
        // The edges are walked, not just the corners: a grid's box of a curved outline.
        constexpr int kSteps = 16;
        // 17 points per edge, with both ends included so that the corners are covered. At k = 8, t
        // is 0.5, and an edge from -8 to 2 gives -3.
        for (int k = 0; k <= kSteps; ++k) {
            const double t = static_cast<double>(k) / kSteps;
            const double lon = l->minLong + (l->maxLong - l->minLong) * t;
            const double lat = l->minLat + (l->maxLat - l->minLat) * t;
            const double lonEdges[2] = {l->minLong, l->maxLong};
            const double latEdges[2] = {l->minLat, l->maxLat};
            double x = 0, y = 0;
            // Latitudes are held within 89.9 degrees, since a projection such as Mercator runs to
            // infinity at the poles.
            for (double le : latEdges)
                if (target.getXY(lon, std::clamp(le, -89.9, 89.9), x, y))
                    take(x, y);
            for (double le : lonEdges)
                if (target.getXY(le, std::clamp(lat, -89.9, 89.9), x, y))
                    take(x, y);
        }
    }
    if (!any) {
        // The capabilities' box for the system, as written (x before y for a projected grid).
        const std::string* key = wms->root->keyOfCode(epsg);
        double a = 0, b = 0, c = 0, d = 0;
        if (key && wms->root->bounds(*key, a, b, c, d) && c > a && d > b) {
            take(a, b);
            take(c, d);
        }
    }
    // A single point or a line cannot be zoomed to and counts as no extent.
    if (!any || !(bx2 > bx1) || !(by2 > by1))
        return false;
    x1 = bx1;
    y1 = by1;
    x2 = bx2;
    y2 = by2;
    return true;
}

// Joins the names of the listed layers that suit this view, in list order, and answers the
// system's key through crs. An empty result tells the callers that the server need not be asked.
std::string TwmsImage2::requestedNames(const Tview& view, int32_t epsg, bool forHit,
                                       std::string& crs) const {
    const std::string* key = wms->root ? wms->root->keyOfCode(epsg) : nullptr;
    crs = "EPSG:" + std::to_string(epsg);
    // A map request uses the server's own spelling of the system; a hit keeps the plain "EPSG:"
    // form.
    if (key && !forHit)
        crs = *key;
    std::string names;
    for (const std::string& n : list) {
        const int32_t i = wms->indexOfName(n);
        if (i < 0)
            continue;
        const TwmsLayer2& l = *wms->getItem(i);
        // The lower limit belongs to the range, the upper does not. With limits 2500 and 50000 the
        // layer shows at 1:2500 but not at 1:50000, so two layers meeting at a limit are not both
        // drawn.
        const bool inRange = l.dropIn <= view.fscale && view.fscale < l.dropOut;
        bool use = inRange;
        // A hit needs a known system and a queryable layer in view. A map request for a system the
        // server does not list skips the view test and still asks for the layer.
        if (forHit) {
            const TwmsProj* p = wms->root->findProjection(crs);
            use = use && p && l.queryable && InView(view, *p, l);
        } else if (key) {
            use = use && InView(view, *wms->root->findProjection(*key), l);
        }
        if (!use)
            continue;
        if (!names.empty())
            names += ',';
        // A name holding a comma goes in double quotes; the comma between names stays plain.
        names += n.find(',') != std::string::npos ? enc("\"" + n + "\"") : enc(n);
    }
    return names;
}

// The address is built even when no layer suits, with an empty LAYERS value, so the caller must
// look at any before sending it.
std::string TwmsImage2::mapRequest(const Tview& view, int32_t epsg, bool& any) const {
    std::string crs;
    const std::string names = requestedNames(view, epsg, false, crs);
    any = !names.empty();
    std::string box = bounds(view);
    // WMS 1.3 gives EPSG:4326 latitude first.
    if (wms->fversion.starts_with("1.3") && upper(crs) == "EPSG:4326")
        box = Tos::DoubleToStrUK(6, view.bottomy()) + "," + Tos::DoubleToStrUK(6, view.leftx()) +
              "," + Tos::DoubleToStrUK(6, view.topy()) + "," + Tos::DoubleToStrUK(6, view.rightx());
    // Both SRS and CRS are sent, as WMS 1.1 reads the first and 1.3 the second.
    return wms->furl + "service=wms&version=" + enc(wms->fversion) +
           "&REQUEST=GetMap&LAYERS=" + names + "&STYLES=&SRS=" + enc(crs) + "&CRS=" + enc(crs) +
           "&BBOX=" + box + "&WIDTH=" + std::to_string(view.box.width()) +
           "&HEIGHT=" + std::to_string(view.box.height()) + "&FORMAT=image/jpeg";
}

namespace {

// Paints through the view's canvas, or into its bitmap when there is no canvas; a view with
// neither is left alone.
void fillWhite(Tview& view) {
    if (view.canvas) {
        view.canvas->brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        view.canvas->brush().setColor(0xFFFFFF);
        view.canvas->fillRect(view.box);
    } else if (view.fbm) {
        plat::gfx::DC dc(view.fbm);
        plat::gfx::Canvas c(&dc);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(0xFFFFFF);
        c.fillRect(view.box);
    }
}

} // namespace

// Fetches the map to a temporary file, decodes it and paints it at the view's top left corner.
// True means a picture was painted. When no layer suits, the view is filled white and the answer
// is false; the other failures paint nothing.
bool TwmsImage2::Draw(Tview& view, int32_t epsg) {
    stoppedByUser = false;
    if (!wms->http)
        wms->http = std::make_unique<Thttp>();
    bool any = false;
    const std::string url = mapRequest(view, epsg, any);
    if (!any) {
        fillWhite(view);
        return false;
    }
    const std::string temp = os ? os->tempfilename("jpg") : std::string();
    if (temp.empty())
        return false;
    // Stands before the request so that what a failed download leaves behind is deleted too.
    RemoveFile remove{temp};
    wms->http->maxBytes = Twms2::kMapLimit;
    if (!wms->http->saveimage(url, temp)) {
        if (wms->http->stoppedByUser) {
            // The Escape that stopped this request is spent: it must not stop the next.
            stoppedByUser = true;
            if (os)
                os->setabort(false);
        }
        return false;
    }
    const std::string bytes = readFile(temp);
    // A WMS server can report an error as an XML document in place of the picture, so the content
    // is judged by its first bytes before it is decoded.
    if (plat::gfx::imageFormatFromSignature(bytes) != plat::gfx::ImageFormat::Jpeg)
        return false;
    plat::gfx::Bitmap bm;
    if (!plat::gfx::decodeImage(bytes, bm))
        return false;
    if (view.canvas) {
        view.canvas->draw(view.box.left, view.box.top, bm);
    } else if (view.fbm) {
        plat::gfx::DC dc(view.fbm);
        plat::gfx::Canvas c(&dc);
        c.draw(view.box.left, view.box.top, bm);
    } else {
        return false;
    }
    return true;
}

// Saves one layer around a centre straight to a file, without the list, the scale range or the
// view test. The box has whole units, so small values of mpp lose accuracy.
bool TwmsImage2::saveImage(const std::string& layerName, int32_t epsg, double cx, double cy,
                           double mpp, int32_t width, int32_t height, const std::string& filename) {
    if (layerName.empty())
        return false;
    if (!wms->http)
        wms->http = std::make_unique<Thttp>();
    const int32_t type = os ? os->getFileType(filename) : 0;
    const std::string code = std::to_string(epsg);
    const std::string url =
        wms->furl + "service=wms&version=" + enc(wms->fversion) +
        "&REQUEST=GetMap&LAYERS=" + enc(layerName) + "&STYLES=&SRS=EPSG:" + code +
        "&CRS=EPSG:" + code + "&BBOX=" + bounds(width, height, cx, cy, mpp) +
        "&WIDTH=" + std::to_string(width) + "&HEIGHT=" + std::to_string(height) + "&FORMAT=image/" +
        (type == 4   ? "tiff"
         : type == 5 ? "jpeg"
                     : "");
    wms->http->maxBytes = Twms2::kMapLimit;
    return wms->http->saveimage(url, filename);
}

// Asks the server about the features at one pixel of the view. The system is passed as a bare
// number such as "27700"; text that is not a number ends the call before any request.
bool TwmsImage2::Hit(Tview& view, const std::string& epsg, int32_t x, int32_t y) {
    if (!wms->fhitable || !wms->root)
        return false;
    int32_t code = 0;
    if (!Tos::StrToInt(epsg, code))
        return false;
    std::string crs;
    const std::string names = requestedNames(view, code, true, crs);
    if (names.empty())
        return false;
    const std::string px = std::to_string(x);
    const std::string py = std::to_string(y);
    // Pixel positions are whole numbers: servers refuse decimals there. The map part of the
    // request names the map's own format (servers refuse a text format there) and the layers.
    const std::string url =
        wms->furl + "service=wms&version=" + enc(wms->fversion) +
        "&REQUEST=GetFeatureInfo&QUERY_LAYERS=" + names + "&LAYERS=" + names +
        "&STYLES=&SRS=" + enc(crs) + "&CRS=" + enc(crs) + "&BBOX=" + bounds(view) + "&X=" + px +
        "&Y=" + py + "&I=" + px + "&J=" + py + "&WIDTH=" + std::to_string(view.box.width()) +
        "&HEIGHT=" + std::to_string(view.box.height()) + "&FORMAT=image/jpeg&INFO_FORMAT=text/xml";
    // One file serves all hits of this image. It has to outlive the call because the reader stays
    // open on it, so the destructor deletes it.
    if (tempfile.empty() && os)
        tempfile = os->tempfilename("txt");
    if (tempfile.empty() || !wms->http)
        return false;
    wms->http->maxBytes = Twms2::kCapabilitiesLimit;
    if (wms->http->saveimage(url, tempfile)) {
        xml = std::make_unique<TxmlLite>();
        try {
            xml->setname(tempfile);
        } catch (const std::exception&) {
            // An answer the reader refuses leaves no reader behind, rather than a half-opened one.
            xml.reset();
        }
    }
    return false;
}

namespace r_wms {

// Tells whether a file is a saved map service by its two keys alone, without contacting the server
// or checking that the layer exists.
bool validfile(const std::string& file) {
    const TQVini ini(file, true);
    return ini.valid && ini.valueExists("wms", "url") && ini.valueExists("wms", "layer");
}

} // namespace r_wms

} // namespace qv
