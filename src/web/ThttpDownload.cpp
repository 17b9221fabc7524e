#include "web/ThttpDownload.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

namespace qv {
namespace {

void initCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using CurlHandle = std::unique_ptr<CURL, CurlFree>;

struct FileClose {
    void operator()(std::FILE* f) const {
        if (f)
            std::fclose(f);
    }
};

size_t writeToFile(char* data, size_t size, size_t count, void* user) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(user));
}

// A handle set up for one request of `url`, or none (with `error` set) when the address is not
// one this downloader fetches.
CurlHandle makeHandle(const ThttpDownload& d, const std::string& url, std::string& error) {
    initCurl();
    CurlHandle h(curl_easy_init());
    if (!h) {
        error = "the HTTP library could not start";
        return {};
    }
    CURL* c = h.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, d.maxRedirects);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, d.connectTimeout);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, d.totalTimeout);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    return h;
}

bool schemeAllowed(const std::string& url) {
    const std::size_t colon = url.find("://");
    std::string scheme = url.substr(0, colon);
    for (char& ch : scheme)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return scheme == "http" || scheme == "https";
}

} // namespace

ThttpDownload::ThttpDownload() = default;

std::string ThttpDownload::withScheme(const std::string& url) {
    if (url.find("://") != std::string::npos)
        return url;
    return "http://" + url;
}

bool ThttpDownload::getfile(const std::string& url, const std::string& target) {
    lasterror.clear();
    const std::string address = withScheme(url);
    if (!schemeAllowed(address)) {
        lasterror = "only http and https addresses are downloaded: " + url;
        return false;
    }
    if (target.empty()) {
        lasterror = "no target file";
        return false;
    }
    CurlHandle h = makeHandle(*this, address, lasterror);
    if (!h)
        return false;

    // A new name beside the target, made with the permissions any new file of the user gets
    // (mkstemp would make it readable by its owner alone, and the rename would keep that).
    static std::atomic<unsigned> serial{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".part" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        lasterror = "cannot create a temporary file beside " + target + ": " + std::strerror(errno);
        return false;
    }
    std::unique_ptr<std::FILE, FileClose> out(::fdopen(fd, "wb"));
    if (!out) {
        ::close(fd);
        ::unlink(temp.c_str());
        lasterror = "cannot write " + temp;
        return false;
    }
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, out.get());
    const CURLcode rc = curl_easy_perform(h.get());
    const bool flushed = std::fflush(out.get()) == 0 && ::fsync(::fileno(out.get())) == 0;
    const bool closed = std::fclose(out.release()) == 0;
    if (rc != CURLE_OK) {
        lasterror = std::string("download of ") + address + " failed: " + curl_easy_strerror(rc);
        ::unlink(temp.c_str());
        return false;
    }
    if (!flushed || !closed) {
        lasterror = "cannot write " + temp + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        lasterror = "cannot replace " + target + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

int64_t ThttpDownload::URLtime(const std::string& url) {
    lasterror.clear();
    const std::string address = withScheme(url);
    if (!schemeAllowed(address)) {
        lasterror = "only http and https addresses are asked: " + url;
        return -1;
    }
    CurlHandle h = makeHandle(*this, address, lasterror);
    if (!h)
        return -1;
    curl_easy_setopt(h.get(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h.get(), CURLOPT_FILETIME, 1L);
    const CURLcode rc = curl_easy_perform(h.get());
    if (rc != CURLE_OK) {
        lasterror =
            std::string("date request of ") + address + " failed: " + curl_easy_strerror(rc);
        return -1;
    }
    curl_off_t when = -1;
    if (curl_easy_getinfo(h.get(), CURLINFO_FILETIME_T, &when) != CURLE_OK || when < 0)
        return -1;
    return static_cast<int64_t>(when);
}

double ThttpDownload::URLdate(const std::string& url) {
    const int64_t when = URLtime(url);
    if (when < 0)
        return 0;
    const auto t = static_cast<std::time_t>(when);
    std::tm local{};
    if (!::localtime_r(&t, &local))
        return 0;
    const int64_t shifted = when + static_cast<int64_t>(local.tm_gmtoff);
    return static_cast<double>(shifted) / 86400.0 + 25569.0;
}

bool UpdateExists(const std::string& address, double& date, double programDate) {
    date = 0;
    if (address.empty())
        return false;
    try {
        ThttpDownload http;
        // The check runs while the program starts a menu: it may not hold it up for long.
        http.connectTimeout = 5;
        http.totalTimeout = 10;
        date = http.URLdate(address);
    } catch (...) {
        date = 0;
    }
    return date != 0 && date > programDate;
}

} // namespace qv
