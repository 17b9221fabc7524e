#include "platform/sys/Printing.h"

#include <cups/cups.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace qv::plat::sys {

namespace {

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

struct DestInfoFree {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};

// A connection to the server that CUPS_SERVER names now (the library keeps the first server it
// reads unless told to read it again); null when no server answers within 5 s, so that a
// server that does not answer never holds the program up for long.
Http connect() {
    cupsSetServer(nullptr);
    return Http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                             HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr));
}

// The queues on the server, freed with the object.
class Dests {
public:
    explicit Dests(http_t* http) : n_(http ? cupsGetDests2(http, &dests_) : 0) {}
    ~Dests() { cupsFreeDests(n_, dests_); }
    Dests(const Dests&) = delete;
    Dests& operator=(const Dests&) = delete;
    [[nodiscard]] int count() const { return n_; }
    [[nodiscard]] cups_dest_t& at(int i) const { return dests_[i]; }
    [[nodiscard]] cups_dest_t* find(const std::string& name) const {
        return cupsGetDest(name.c_str(), nullptr, n_, dests_);
    }

private:
    cups_dest_t* dests_ = nullptr;
    int n_ = 0;
};

int member(ipp_t* col, const char* name) {
    ipp_attribute_t* a = ippFindAttribute(col, name, IPP_TAG_INTEGER);
    return a ? ippGetInteger(a, 0) : 0;
}

bool mediaColDefault(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, cups_size_t& size) {
    ipp_attribute_t* col = cupsFindDestDefault(http, dest, info, "media-col");
    ipp_t* c = col ? ippGetCollection(col, 0) : nullptr;
    ipp_attribute_t* sizeAttr =
        c ? ippFindAttribute(c, "media-size", IPP_TAG_BEGIN_COLLECTION) : nullptr;
    ipp_t* sc = sizeAttr ? ippGetCollection(sizeAttr, 0) : nullptr;
    if (!sc)
        return false;
    size = cups_size_t{};
    size.width = member(sc, "x-dimension");
    size.length = member(sc, "y-dimension");
    size.left = member(c, "media-left-margin");
    size.right = member(c, "media-right-margin");
    size.top = member(c, "media-top-margin");
    size.bottom = member(c, "media-bottom-margin");
    if (ipp_attribute_t* key = ippFindAttribute(c, "media-size-name", IPP_TAG_ZERO))
        if (const char* k = ippGetString(key, 0, nullptr))
            std::snprintf(size.media, sizeof size.media, "%s", k);
    return size.width > 0 && size.length > 0;
}

int rnd(double v) {
    return static_cast<int>(std::nearbyint(v));
}

} // namespace

std::vector<std::string> printerNames() {
    std::vector<std::string> names;
    const Http http = connect();
    const Dests dests(http.get());
    for (int i = 0; i < dests.count(); ++i)
        if (!dests.at(i).instance)
            names.emplace_back(dests.at(i).name);
    return names;
}

std::string defaultPrinterName() {
    const Http http = connect();
    const Dests dests(http.get());
    for (int i = 0; i < dests.count(); ++i)
        if (dests.at(i).is_default && !dests.at(i).instance)
            return dests.at(i).name;
    return {};
}

std::optional<PrinterMetrics> printerMetrics(const std::string& name) {
    const Http http = connect();
    const Dests dests(http.get());
    cups_dest_t* dest = dests.find(name);
    if (!dest)
        return std::nullopt;
    const std::unique_ptr<cups_dinfo_t, DestInfoFree> info(cupsCopyDestInfo(http.get(), dest));
    if (!info)
        return std::nullopt;

    PrinterMetrics m;
    if (ipp_attribute_t* res =
            cupsFindDestDefault(http.get(), dest, info.get(), "printer-resolution")) {
        int yres = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        const int xres = ippGetResolution(res, 0, &yres, &units);
        m.dpi = units == IPP_RES_PER_CM ? rnd(xres * 2.54) : xres;
    }
    // The queue's own default paper: its media-col-default, else the media named by its
    // media-default (the library's default-media call answers the client's locale default
    // instead).
    cups_size_t size{};
    if (!mediaColDefault(http.get(), dest, info.get(), size)) {
        ipp_attribute_t* media = cupsFindDestDefault(http.get(), dest, info.get(), "media");
        const char* mediaName = media ? ippGetString(media, 0, nullptr) : nullptr;
        if (!mediaName ||
            !cupsGetDestMediaByName(http.get(), dest, info.get(), mediaName, 0, &size))
            return std::nullopt;
    }
    if (m.dpi <= 0 || size.width <= 0 || size.length <= 0)
        return std::nullopt;
    // CUPS gives sizes and margins in hundredths of a millimetre.
    const double dpmm = m.dpi / 25.4;
    m.media = size.media;
    m.widthMM = size.width / 100.0;
    m.heightMM = size.length / 100.0;
    m.pixelWidth = rnd(m.widthMM * dpmm);
    m.pixelHeight = rnd(m.heightMM * dpmm);
    m.offsetX = rnd(size.left / 100.0 * dpmm);
    m.offsetY = rnd(size.top / 100.0 * dpmm);
    if (m.pixelWidth > m.pixelHeight) {
        // A queue whose default paper is wider than high describes it turned: keep portrait.
        std::swap(m.pixelWidth, m.pixelHeight);
        std::swap(m.widthMM, m.heightMM);
        std::swap(m.offsetX, m.offsetY);
    }
    return m;
}

std::string printPdfFile(const std::string& name, const std::string& file,
                         const std::string& title) {
    const Http http = connect();
    if (!http)
        return "no print server answers";
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return "cannot read " + file;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, std::fclose);

    cups_option_t* options = nullptr;
    const int nOptions = cupsAddOption("copies", "1", 0, &options);
    const int job = cupsCreateJob(http.get(), name.c_str(), title.c_str(), nOptions, options);
    cupsFreeOptions(nOptions, options);
    if (job <= 0)
        return cupsLastErrorString();
    if (cupsStartDocument(http.get(), name.c_str(), job, title.c_str(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE) {
        const std::string why = cupsLastErrorString();
        cupsCancelJob2(http.get(), name.c_str(), job, 0);
        return why;
    }
    char buffer[65536];
    bool written = true;
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        if (cupsWriteRequestData(http.get(), buffer, n) != HTTP_STATUS_CONTINUE) {
            written = false;
            break;
        }
    const bool readAll = !std::ferror(f);
    const ipp_status_t status = cupsFinishDocument(http.get(), name.c_str());
    if (!written || !readAll || status > IPP_STATUS_OK_CONFLICTING) {
        const std::string why =
            readAll ? std::string(cupsLastErrorString()) : "cannot read " + file;
        cupsCancelJob2(http.get(), name.c_str(), job, 0);
        return why.empty() ? "the print server did not take the job" : why;
    }
    return {};
}

} // namespace qv::plat::sys
