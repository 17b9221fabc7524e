#pragma once

#include "web/TwmsLayer2.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

class Thttp;
class TxmlLite;
class Tview;
class Twms2;

// The map image of a WMS server: the names of the layers to request, in request order, drawn
// into a view with one GetMap request at the view's exact pixel size, in the view's own system
// by its EPSG code (the image is never reprojected).
class TwmsImage2 {
public:
    explicit TwmsImage2(Twms2& server);
    ~TwmsImage2();
    TwmsImage2(const TwmsImage2&) = delete;
    TwmsImage2& operator=(const TwmsImage2&) = delete;

    Twms2* wms = nullptr;
    std::vector<std::string> list;
    std::unique_ptr<TxmlLite> xml;
    std::string tempfile;
    bool isLatLong = false;

    void clear() { list.clear(); }
    void addLayer(const std::string& name) { list.push_back(name); }

    // Requests and draws the map of the listed layers that the view shows; true when an image
    // was drawn. With no layer to request the view's box turns white and the result is false;
    // a reply that is not a JPEG image draws nothing and gives false. Escape while the server
    // keeps the reply waiting stops the request (stoppedByUser tells).
    bool Draw(Tview& view, int32_t epsg);
    // The last Draw was stopped by Escape.
    bool stoppedByUser = false;
    // The ground box in the system of `epsg` of the listed layers: the union of their boxes,
    // each the layer's own BoundingBox in that (projected) system, else its geographic box
    // converted to that system (a layer without either takes its nearest ancestor's); with no
    // layer listed, the capabilities' first box for that system. False when there is none.
    bool extent(int32_t epsg, double& x1, double& y1, double& x2, double& y2) const;
    // Requests one layer as an image file of `width` x `height` pixels around a centre; true
    // when the file was stored. The format follows the file's type (TIFF, JPEG, else none).
    bool saveImage(const std::string& layerName, int32_t epsg, double cx, double cy, double mpp,
                   int32_t width, int32_t height, const std::string& filename);
    // Sends GetFeatureInfo for a pixel of the view and keeps the reply in `xml`; the result is
    // false (the reply is not interpreted).
    bool Hit(Tview& view, const std::string& epsg, int32_t x, int32_t y);
    [[nodiscard]] int32_t hitcount() const { return 0; }

    // True when the layer's box (the CRS's when it has one, else its geographic box) meets or
    // touches the view's world box.
    [[nodiscard]] bool InView(const Tview& view, const TwmsProj& proj,
                              const TwmsLayer2& layer) const;
    // "left,bottom,right,top" of the view, six decimals.
    [[nodiscard]] static std::string bounds(const Tview& view);
    // "left,bottom,right,top" of an image of `width` x `height` pixels, whole numbers.
    [[nodiscard]] static std::string bounds(int32_t width, int32_t height, double cx, double cy,
                                            double mpp);

    // The request texts (exposed so that tests can read what is sent).
    [[nodiscard]] std::string mapRequest(const Tview& view, int32_t epsg, bool& any) const;

private:
    // The listed layers that pass the tests, joined for LAYERS; empty when none.
    [[nodiscard]] std::string requestedNames(const Tview& view, int32_t epsg, bool forHit,
                                             std::string& crs) const;
};

// One WMS server (versions 1.1 and 1.3): its capabilities, its layer tree and its map image,
// and the ".wms" file that names it and one layer.
//
// The address keeps the server's own parameters (map=... of a CGI server): every key of its
// query other than SERVICE, REQUEST and VERSION stays in `furl`, is sent with every request and
// is stored in the file. Every value the client puts into a request is percent-encoded.
class Twms2 {
public:
    Twms2();
    ~Twms2();
    Twms2(const Twms2&) = delete;
    Twms2& operator=(const Twms2&) = delete;

    // The longest capabilities document and map image taken.
    static constexpr int64_t kCapabilitiesLimit = int64_t{32} * 1024 * 1024;
    static constexpr int64_t kMapLimit = int64_t{64} * 1024 * 1024;
    // Layers nested deeper than this are passed over with everything inside them.
    static constexpr int32_t kMaxDepth = 64;
    // Layers after this many are passed over, so that a hostile document cannot fill memory.
    static constexpr int32_t kMaxLayers = 100000;

    bool fhitable = false;
    std::unique_ptr<Thttp> http;
    std::unique_ptr<TwmsImage2> fimage;
    std::string fversion;
    std::string furl;
    std::string param;
    std::string fname;
    std::unique_ptr<TwmsLayer2> root;
    std::string title;
    std::string description;
    std::string layerTitle;
    std::string useVersion;

    [[nodiscard]] TwmsImage2& image() const { return *fimage; }
    [[nodiscard]] const std::string& version() const { return fversion; }
    [[nodiscard]] const std::string& serverURL() const { return furl; }
    [[nodiscard]] const std::string& filename() const { return fname; }
    [[nodiscard]] bool hasHitableLayers() const { return fhitable; }
    [[nodiscard]] int32_t layerCount() const { return static_cast<int32_t>(flayerNames.size()); }
    // The name and layer of entry `index` of the named layers, in document order.
    [[nodiscard]] const std::string& layerName(int32_t index) const;
    [[nodiscard]] TwmsLayer2* getItem(int32_t index) const;
    // The entry of a layer name (letter case ignored); -1 when none.
    [[nodiscard]] int32_t indexOfName(const std::string& name) const;

    void clear();
    // The server's address: its query goes to `param`, the rest to setCapabilities.
    void setUrl(const std::string& address);
    // Normalises and keeps the address, then obtains the capabilities document (the text given,
    // or a download from the server) as "wms.txt" in the temporary folder and parses it. A
    // failed download leaves an empty tree.
    void setCapabilities(const std::string& address, const std::string& capabilities);
    // Parses a capabilities file into the title, description, version and layer tree.
    void setCapabilities(const std::string& file);
    // The first named layer whose title is exactly the text; -1 when none.
    [[nodiscard]] int32_t LayerFromTitle(const std::string& title) const;

    bool savetofile(const std::string& file, const std::string& title);
    bool savetofile(const std::string& file);
    // Reads a ".wms" file and opens its server; true when the file names a layer the server
    // offers.
    bool loadfromfile(const std::string& file, std::string& title);
    bool loadfromfile(const std::string& file);

    // The address the capabilities are asked from.
    [[nodiscard]] std::string capabilitiesRequest() const;

private:
    friend class TwmsImage2;
    void addName(const std::string& name, TwmsLayer2* layer);

    std::vector<std::pair<std::string, TwmsLayer2*>> flayerNames;
    std::unordered_map<std::string, std::size_t> nameIndex; // upper-cased -> first entry
    std::string versionParam; // the VERSION the user's address asked for
};

namespace r_wms {
// True for a ".wms" file: section "wms" with the keys "url" and "layer".
[[nodiscard]] bool validfile(const std::string& file);
} // namespace r_wms

} // namespace qv
