#include "shell/Tautomation.h"

#include "platform/base/Utf8.h"
#include "platform/ui/Application.h"
#include "platform/ui/Thread.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qv::shell {

namespace {

// The longest time one connection may take to deliver its frame: a client that stalls does not
// hold the channel for longer.
constexpr int kReadTimeoutMs = 2000;

std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Runs `op` with the address of `name` in `folder`. A path longer than a socket address can hold
// is reached through the folder's descriptor under /proc/self/fd, which the kernel resolves.
template <class Op> int withAddress(const std::string& folder, const std::string& name, Op op) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = folder + name;
    int dirFd = -1;
    if (path.size() >= sizeof(addr.sun_path)) {
        dirFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            return -1;
        path = "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
        if (path.size() >= sizeof(addr.sun_path)) {
            ::close(dirFd);
            errno = ENAMETOOLONG;
            return -1;
        }
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int result = op(addr, path);
    const int saved = errno;
    if (dirFd >= 0)
        ::close(dirFd);
    errno = saved;
    return result;
}

// Reads exactly `n` bytes within `timeoutMs` in all. False on end of file, error or time-out;
// `got` (when given) tells how many bytes came.
bool readAll(int fd, void* buf, std::size_t n, int timeoutMs, std::size_t* got = nullptr) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    auto* p = static_cast<char*>(buf);
    if (got)
        *got = 0;
    while (n > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0)
            return false;
        pollfd pfd{fd, POLLIN, 0};
        const int r = ::poll(&pfd, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        const ssize_t r2 = ::recv(fd, p, n, 0);
        if (r2 < 0 && errno == EINTR)
            continue;
        if (r2 <= 0)
            return false;
        p += r2;
        n -= static_cast<std::size_t>(r2);
        if (got)
            *got += static_cast<std::size_t>(r2);
    }
    return true;
}

bool writeAll(int fd, const void* buf, std::size_t n) {
    const auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        const ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

int connectTo(const std::string& folder, const std::string& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int r = withAddress(folder, name, [&](const sockaddr_un& addr, const std::string&) {
        return ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    });
    if (r != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

} // namespace

std::unique_ptr<Tautomation> Tautomation::listen(const std::string& folder, const std::string& name,
                                                 std::string* error) {
    auto fail = [&](const std::string& what) -> std::unique_ptr<Tautomation> {
        if (error)
            *error = errnoText(what + " " + folder + name);
        return nullptr;
    };
    std::unique_ptr<Tautomation> a(new Tautomation());
    a->path_ = folder + name;
    a->fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (a->fd_ < 0)
        return fail("cannot make a socket for");
    const int bound = withAddress(folder, name, [&](const sockaddr_un& addr, const std::string&) {
        return ::bind(a->fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    });
    if (bound != 0) {
        const int saved = errno;
        ::close(a->fd_);
        a->fd_ = -1;
        a->path_.clear();
        errno = saved;
        return fail("cannot bind");
    }
    // Only the owner may connect; the folder is private as well.
    if (::chmod(a->path_.c_str(), 0600) != 0 || ::listen(a->fd_, 8) != 0)
        return fail("cannot listen on");
    a->wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (a->wake_ < 0)
        return fail("cannot make the stop signal of");
    return a;
}

Tautomation::~Tautomation() {
    if (reader_.joinable()) {
        stopping_ = true;
        const uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof(one));
        // A message may be waiting for this (the main) thread: its call is run, and skips the
        // handler, so that the reader can end.
        plat::ui::Application::waitRunningCalls([this] { return finished_.load(); });
        reader_.join();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    if (wake_ >= 0)
        ::close(wake_);
}

void Tautomation::start(TmessageHandler handler, TdeliverFunc deliver) {
    if (reader_.joinable() || fd_ < 0)
        return;
    handler_ = std::move(handler);
    // A message is handled after the clicks and keys that reached the display before it: a
    // sender that clicked and then asks what the window shows is answered after the click.
    deliver_ = deliver ? std::move(deliver) : [](const std::function<void()>& call) {
        return plat::ui::runAfterInput(call);
    };
    reader_ = std::thread([this] { run(); });
}

void Tautomation::run() {
    loop();
    finished_ = true;
    plat::ui::Application::notifyMainThread();
}

void Tautomation::loop() {
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        const int r = ::poll(fds, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (fds[1].revents & POLLIN))
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        if (!serve(c))
            ++refused_;
        ::close(c);
    }
}

bool Tautomation::serve(int fd) {
    // Only the user this window runs as is heard.
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred) ||
        cred.uid != ::geteuid())
        return false;
    unsigned char header[5];
    std::size_t got = 0;
    if (!readAll(fd, header, sizeof(header), kReadTimeoutMs, &got))
        // A connection closed before any byte is a look whether the window runs, not a fault.
        return got == 0 && ::recv(fd, header, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
    const uint32_t size =
        static_cast<uint32_t>(header[0]) | (static_cast<uint32_t>(header[1]) << 8) |
        (static_cast<uint32_t>(header[2]) << 16) | (static_cast<uint32_t>(header[3]) << 24);
    const uint8_t kind = header[4];
    if (size > kMaxFrame || (kind != static_cast<uint8_t>(TmessageKind::Restore) &&
                             kind != static_cast<uint8_t>(TmessageKind::CopyData)))
        return false;
    std::string text(size, '\0');
    if (size > 0 && !readAll(fd, text.data(), size, kReadTimeoutMs))
        return false;
    if (!plat::isValidUtf8(text))
        return false;
    // A window that is closing hands nothing on and does not answer.
    bool handled = false;
    try {
        const bool ran = deliver_([&] {
            if (handler_ && !stopping_) {
                handled = true;
                handler_(static_cast<TmessageKind>(kind), text);
            }
        });
        handled = handled && ran;
    } catch (const std::exception&) {
        // The window's handler logs its own faults; the sender is still answered.
    }
    if (!handled)
        return false;
    const unsigned char ack = 0;
    (void)writeAll(fd, &ack, 1);
    return true;
}

int32_t probeSocket(const std::string& folder, const std::string& name) {
    const int fd = connectTo(folder, name);
    if (fd >= 0) {
        ::close(fd);
        return 1;
    }
    return errno == ECONNREFUSED || errno == ENOENT ? 0 : -1;
}

bool sendMessage(const std::string& folder, const std::string& name, TmessageKind kind,
                 const std::string& text, int32_t timeoutMs, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (text.size() > kMaxFrame)
        return fail("the message is longer than " + std::to_string(kMaxFrame) + " bytes");
    const int fd = connectTo(folder, name);
    if (fd < 0)
        return fail(errnoText("cannot reach " + folder + name));
    const auto size = static_cast<uint32_t>(text.size());
    const unsigned char header[5] = {
        static_cast<unsigned char>(size & 0xFF), static_cast<unsigned char>((size >> 8) & 0xFF),
        static_cast<unsigned char>((size >> 16) & 0xFF),
        static_cast<unsigned char>((size >> 24) & 0xFF), static_cast<unsigned char>(kind)};
    unsigned char ack = 1;
    const bool ok = writeAll(fd, header, sizeof(header)) &&
                    writeAll(fd, text.data(), text.size()) && readAll(fd, &ack, 1, timeoutMs) &&
                    ack == 0;
    ::close(fd);
    return ok || fail("the window did not take the message");
}

} // namespace qv::shell
