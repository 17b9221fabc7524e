#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace qv::shell {

// The automation channel of a running main window: a Unix socket in the runtime folder on which
// other processes of the same user send it framed messages.
//
// A frame is a 4-byte little-endian length, a 1-byte kind and that many bytes of UTF-8 text. The
// length is checked against kMaxFrame before anything of the text is read; a frame that is too
// long, of an unknown kind, not UTF-8 or cut short is refused: the connection is closed and
// nothing is handed on. A frame that was handled is answered with one byte 0.
constexpr uint32_t kMaxFrame = 1u << 20;

enum class TmessageKind : uint8_t {
    // Bring the window back from minimised and to the front (a second start hands over).
    Restore = 1,
    // Macro text or the name of a script file (the window's copy-data message).
    CopyData = 2,
};

class Tautomation {
public:
    // Handed a message on the main thread.
    using TmessageHandler = std::function<void(TmessageKind kind, const std::string& text)>;
    // Runs a call on the main thread and waits for it; false when it cannot run. The default
    // hands it to the application's message loop; tests that have no loop run it in place.
    using TdeliverFunc = std::function<bool(const std::function<void()>& call)>;

    // Binds `name` in `folder` (ending with "/"; a private folder, see Tinstances) as a listening
    // socket of mode 0600. Null with `error` set when it cannot be bound (EADDRINUSE when a
    // socket of that name is there).
    static std::unique_ptr<Tautomation> listen(const std::string& folder, const std::string& name,
                                               std::string* error = nullptr);
    // Stops the reader, closes the socket and removes its file.
    ~Tautomation();
    Tautomation(const Tautomation&) = delete;
    Tautomation& operator=(const Tautomation&) = delete;

    // Starts reading connections on a thread of its own. Each connection is checked (its peer
    // must run as this process's user: SO_PEERCRED), one frame is read, and a valid one is
    // handed to `handler` through `deliver` and then acknowledged.
    void start(TmessageHandler handler, TdeliverFunc deliver = {});

    [[nodiscard]] const std::string& path() const { return path_; }
    // Connections closed without a message being handed on (wrong user, bad frame); for tests.
    [[nodiscard]] int32_t refused() const { return refused_.load(); }

private:
    Tautomation() = default;
    void run();
    void loop();
    // Reads and hands on one frame of a connection; false when it was refused.
    bool serve(int fd);

    std::string path_;
    int fd_ = -1;
    int wake_ = -1; // eventfd that ends the reader
    std::thread reader_;
    TmessageHandler handler_;
    TdeliverFunc deliver_;
    std::atomic<int32_t> refused_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> finished_{false};
};

// Whether a socket `name` in `folder` accepts connections: 1 it does, 0 it refused or is not
// there (stale), -1 it could not be asked for another reason.
int32_t probeSocket(const std::string& folder, const std::string& name);

// Sends one frame to the socket `name` in `folder` and waits up to `timeoutMs` for its
// acknowledgement. False with `error` set when the socket cannot be reached, the text is longer
// than kMaxFrame, or no acknowledgement came.
bool sendMessage(const std::string& folder, const std::string& name, TmessageKind kind,
                 const std::string& text, int32_t timeoutMs, std::string* error = nullptr);

} // namespace qv::shell
