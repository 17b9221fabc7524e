#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qv::test {

// A loopback TCP server that accepts every connection, reads what the client sends and never
// answers: the server that holds a client until the client gives up. Requests whose first line
// holds a text given to `answer` are answered (the reply sent as it is, then the connection
// closed). It runs on a thread of its own from construction to destruction.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    [[nodiscard]] bool running() const { return port_ > 0; }
    // "http://127.0.0.1:PORT"
    [[nodiscard]] std::string base() const;
    // Connections accepted so far.
    [[nodiscard]] int accepted() const { return accepted_.load(); }
    // Connections whose client has closed its end since it was accepted.
    [[nodiscard]] int closed() const { return closed_.load(); }
    // The first line of each request received so far.
    [[nodiscard]] std::vector<std::string> requests() const;
    // Requests whose first line holds `text` get `body` with status 200 and this content type.
    void answer(const std::string& text, const std::string& contentType, const std::string& body);

private:
    void serve();

    int listen_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::atomic<int> closed_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::pair<std::string, std::string>> answers_;
    std::thread thread_;
};

} // namespace qv::test
