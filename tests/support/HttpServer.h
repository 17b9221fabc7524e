#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qv::test {

// A loopback HTTP server (python3's http.server) serving the files of a folder, started for a
// test and stopped with the object. It sends Last-Modified from each file's date and records
// every request as "METHOD raw-path". A file F whose folder also holds "F.cut" is sent with its
// full length announced but only half of its bytes before the connection closes; one whose folder
// holds "F.nodate" is sent without a Last-Modified date; one whose folder holds "F.slow" is sent
// 4096 bytes every tenth of a second, until the whole has gone or the client has gone. Redirects:
// "/hop/N/path" leads through N more hops to "/path", "/loop" to itself and "/to?ADDRESS" to the
// address.
class HttpServer {
public:
    // `root` is the folder served; `work` a folder for the server's script, port and log.
    HttpServer(std::string root, std::string work);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // False when the server did not come up.
    [[nodiscard]] bool running() const { return pid_ > 0 && port_ > 0; }
    // "http://127.0.0.1:PORT"
    [[nodiscard]] std::string base() const;
    [[nodiscard]] int port() const { return port_; }
    // The requests so far, oldest first.
    [[nodiscard]] std::vector<std::string> requests() const;
    void clearRequests() const;
    // Stops the server (the port is then closed).
    void stop();

private:
    std::string root_;
    std::string work_;
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace qv::test
