#include "platform/sys/Printing.h"

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <thread>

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
    // Without a name of its own, the default paper goes by the name of the queue's paper of its
    // size, so that it can be found among the papers the queue lists.
    cups_size_t named{};
    if (!size.media[0] && cupsGetDestMediaBySize(http, dest, info, size.width, size.length,
                                                 CUPS_MEDIA_FLAGS_DEFAULT, &named))
        std::snprintf(size.media, sizeof size.media, "%s", named.media);
    return size.width > 0 && size.length > 0;
}

int rnd(double v) {
    return static_cast<int>(std::nearbyint(v));
}

struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

std::string text(ipp_t* ipp, const char* name) {
    ipp_attribute_t* a = ipp ? ippFindAttribute(ipp, name, IPP_TAG_ZERO) : nullptr;
    const char* v = a ? ippGetString(a, 0, nullptr) : nullptr;
    return v ? v : "";
}

std::string queueUri(const std::string& name) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", name.c_str());
    return uri;
}

// An attribute request about the queue, or about one of its jobs when `job` is positive; null
// when the server does not answer it.
Ipp ask(http_t* http, const std::string& name, int job, std::initializer_list<const char*> what) {
    ipp_t* request =
        ippNewRequest(job > 0 ? IPP_OP_GET_JOB_ATTRIBUTES : IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 queueUri(name).c_str());
    if (job > 0)
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    const std::vector<const char*> names(what);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(names.size()), nullptr, names.data());
    Ipp response(cupsDoRequest(http, request, "/"));
    if (response && ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING)
        response.reset();
    return response;
}

// Follows a job the queue took until it is printed, fails or is held up by a stopped printer.
// The server tells nothing by itself to a client that has no notifier of its own, so its state
// is asked again at growing intervals up to half a second. Empty when printed or still waiting
// at the end of the wait, else why it was not printed.
std::string followJob(http_t* http, const std::string& name, int job, int waitSeconds) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::seconds(std::max(waitSeconds, 0));
    auto pause = std::chrono::milliseconds(10);
    for (;;) {
        const Ipp state =
            ask(http, name, job, {"job-state", "job-state-reasons", "job-printer-state-message"});
        // A server that no longer answers has the job already; nothing more can be learnt.
        if (!state)
            return {};
        ipp_attribute_t* s = ippFindAttribute(state.get(), "job-state", IPP_TAG_ENUM);
        const auto jstate = static_cast<ipp_jstate_t>(s ? ippGetInteger(s, 0) : 0);
        const std::string said = text(state.get(), "job-printer-state-message");
        const std::string reason = text(state.get(), "job-state-reasons");
        auto because = [&](const std::string& what) {
            const std::string why = !said.empty() ? said : reason;
            return why.empty() ? what : what + ": " + why;
        };
        switch (jstate) {
        case IPP_JSTATE_COMPLETED:
            return {};
        case IPP_JSTATE_ABORTED:
            return because("the printer could not print the job");
        case IPP_JSTATE_CANCELED:
            return because("the job was cancelled");
        case IPP_JSTATE_STOPPED:
            return because("the job was stopped");
        default:
            break;
        }
        if (jstate == IPP_JSTATE_PENDING) {
            const Ipp queue = ask(http, name, 0, {"printer-state", "printer-state-message"});
            ipp_attribute_t* ps =
                queue ? ippFindAttribute(queue.get(), "printer-state", IPP_TAG_ENUM) : nullptr;
            if (ps && ippGetInteger(ps, 0) == IPP_PSTATE_STOPPED) {
                const std::string msg = text(queue.get(), "printer-state-message");
                return "the printer " + name + " is stopped" + (msg.empty() ? "" : ": " + msg) +
                       "; the job waits in its queue until the printer is started again";
            }
        }
        // A job held for a later time or still queued when the wait ends prints later by itself.
        if (jstate == IPP_JSTATE_HELD || Clock::now() >= until)
            return {};
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(500));
    }
}

// The paper's standard size when its name is one of the standard papers' and its size is within a
// millimetre of that paper's each way. Drivers that describe papers in whole points give A4 as
// 595 x 842 points, which is 209.9 x 297 mm: the paper is still A4, 210 x 297 mm.
cups_size_t standardSize(cups_size_t size) {
    const pwg_media_t* known = pwgMediaForPWG(size.media);
    if (!known)
        known = pwgMediaForPPD(size.media);
    if (!known)
        known = pwgMediaForLegacy(size.media);
    constexpr int mm = 100; // CUPS sizes are in hundredths of a millimetre
    if (known && known->width > 0 && known->length > 0 &&
        std::abs(known->width - size.width) <= mm && std::abs(known->length - size.length) <= mm) {
        size.width = known->width;
        size.length = known->length;
    }
    return size;
}

void fillMetrics(PrinterMetrics& m, const cups_size_t& given) {
    const cups_size_t size = standardSize(given);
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
        // A paper wider than high is described turned: keep portrait.
        std::swap(m.pixelWidth, m.pixelHeight);
        std::swap(m.widthMM, m.heightMM);
        std::swap(m.offsetX, m.offsetY);
    }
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

std::vector<PrinterMedia> printerMedia(const std::string& name) {
    std::vector<PrinterMedia> list;
    const Http http = connect();
    const Dests dests(http.get());
    cups_dest_t* dest = dests.find(name);
    if (!dest)
        return list;
    const std::unique_ptr<cups_dinfo_t, DestInfoFree> info(cupsCopyDestInfo(http.get(), dest));
    if (!info)
        return list;
    const int n = cupsGetDestMediaCount(http.get(), dest, info.get(), CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < n; ++i) {
        cups_size_t size{};
        if (!cupsGetDestMediaByIndex(http.get(), dest, info.get(), i, CUPS_MEDIA_FLAGS_DEFAULT,
                                     &size) ||
            size.width <= 0 || size.length <= 0)
            continue;
        size = standardSize(size);
        // A paper offered again with other margins (borderless, say) is listed once.
        if (std::any_of(list.begin(), list.end(),
                        [&](const PrinterMedia& m) { return m.name == size.media; }))
            continue;
        PrinterMedia m;
        m.name = size.media;
        // The paper's common name ("A4", "Letter"); the library's own caption of a paper it has
        // no translation for is only its size.
        const pwg_media_t* known = pwgMediaForPWG(size.media);
        const char* caption = known && known->ppd ? known->ppd
                              : known && known->legacy
                                  ? known->legacy
                                  : cupsLocalizeDestMedia(http.get(), dest, info.get(),
                                                          CUPS_MEDIA_FLAGS_DEFAULT, &size);
        m.caption = caption && *caption ? caption : m.name;
        m.widthMM = size.width / 100.0;
        m.heightMM = size.length / 100.0;
        m.leftMM = size.left / 100.0;
        m.topMM = size.top / 100.0;
        list.push_back(std::move(m));
    }
    return list;
}

std::optional<PrinterMetrics> printerMetrics(const std::string& name, const std::string& media) {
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
    const bool chosen =
        !media.empty() && cupsGetDestMediaByName(http.get(), dest, info.get(), media.c_str(),
                                                 CUPS_MEDIA_FLAGS_DEFAULT, &size);
    if (!chosen && !mediaColDefault(http.get(), dest, info.get(), size)) {
        ipp_attribute_t* byName = cupsFindDestDefault(http.get(), dest, info.get(), "media");
        const char* mediaName = byName ? ippGetString(byName, 0, nullptr) : nullptr;
        if (!mediaName ||
            !cupsGetDestMediaByName(http.get(), dest, info.get(), mediaName, 0, &size))
            return std::nullopt;
    }
    if (m.dpi <= 0 || size.width <= 0 || size.length <= 0)
        return std::nullopt;
    fillMetrics(m, size);
    return m;
}

std::string printPdfFile(const std::string& name, const std::string& file, const std::string& title,
                         const std::string& media, int waitSeconds) {
    const Http http = connect();
    if (!http)
        return "no print server answers";
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return "cannot read " + file;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, std::fclose);

    cups_option_t* options = nullptr;
    int nOptions = cupsAddOption("copies", "1", 0, &options);
    if (!media.empty())
        nOptions = cupsAddOption("media", media.c_str(), nOptions, &options);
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
    return followJob(http.get(), name, job, waitSeconds);
}

} // namespace qv::plat::sys
