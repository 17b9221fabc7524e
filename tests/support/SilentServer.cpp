/*
 * Runs a loopback TCP server for tests that holds its clients without a reply unless an answer was
 * prepared. The constructor opens the sockets and starts one thread, which runs the poll loop in
 * `serve` until the destructor wakes it. The test's thread and the server's share the request list
 * and the answers under `mutex_`, while the two counters are atomic. An answer has to be
 * registered before the matching request line arrives, since the loop looks for it just once.
 */
#include "support/SilentServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

namespace qv::test {

SilentServer::SilentServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // An early return here or further down leaves port_ at 0 and no thread started: `running` then
    // gives false and the destructor closes whatever was opened.
    if (listen_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0)
        return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_, 64) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
}

SilentServer::~SilentServer() {
    if (thread_.joinable()) {
        const char c = 'x';
        (void)::write(wake_[1], &c, 1);
        // The thread polls and reads these descriptors, so it has to end before they are closed.
        thread_.join();
    }
    for (int fd : {listen_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

std::string SilentServer::base() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> SilentServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void SilentServer::answer(const std::string& text, const std::string& contentType,
                          const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.emplace_back(text, "HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
                                    "\r\nContent-Length: " + std::to_string(body.size()) +
                                    "\r\nConnection: close\r\n\r\n" + body);
}

void SilentServer::serve() {
    // Each client's socket with what it has sent so far.
    std::map<int, std::string> clients;
    for (;;) {
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
        for (const auto& [fd, text] : clients)
            fds.push_back({fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents != 0)
            break;
        if (fds[1].revents & POLLIN) {
            const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                clients[c];
                ++accepted_;
            }
        }
        // The list was built before the accept, so a client accepted in this round is first polled
        // in the next.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            std::string& text = clients[fds[i].fd];
            if (n <= 0) {
                ::close(fds[i].fd);
                clients.erase(fds[i].fd);
                ++closed_;
                continue;
            }
            // A request is handled in the read that completes its first line: "GET /a HT" waits,
            // "TP/1.1\r\n" completes it, and later header lines find lineBefore true.
            const bool lineBefore = text.find("\r\n") != std::string::npos;
            text.append(buf, static_cast<std::size_t>(n));
            const std::size_t end = text.find("\r\n");
            if (lineBefore || end == std::string::npos)
                continue;
            std::string reply;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(text.substr(0, end));
                for (const auto& [what, r] : answers_)
                    if (text.substr(0, end).find(what) != std::string::npos) {
                        reply = r;
                        break;
                    }
            }
            // With no answer the socket stays open in `clients` until its client closes.
            if (reply.empty())
                continue;
            // The request's headers end before the reply goes.
            for (std::size_t sent = 0; sent < reply.size();) {
                const ssize_t k = ::write(fds[i].fd, reply.data() + sent, reply.size() - sent);
                if (k <= 0)
                    break;
                sent += static_cast<std::size_t>(k);
            }
            ::shutdown(fds[i].fd, SHUT_WR);
        }
    }
    for (const auto& [fd, text] : clients)
        ::close(fd);
}

} // namespace qv::test
