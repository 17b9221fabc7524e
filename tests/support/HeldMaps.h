#pragma once

// A window manager of the test's own on an X server, over a connection of its own (plain Xlib,
// not the backend under test): it says on the root window that a manager runs and takes the map
// requests of the server's top-level windows, mapping them only when told; and it can hold the
// server, as a manager does while it takes a window on, until told to let it go.

#include <memory>
#include <string>

namespace qv::test {

class HeldMaps {
public:
    explicit HeldMaps(const std::string& display);
    ~HeldMaps();
    HeldMaps(const HeldMaps&) = delete;
    HeldMaps& operator=(const HeldMaps&) = delete;

    // It is the server's window manager (no other one took the map requests first).
    [[nodiscard]] bool ready() const;
    // Holds the server: the other clients' requests wait until it lets go.
    void holdServer();
    void releaseServer();
    // Maps the windows whose map requests have come, waiting up to `timeoutMs` for the first;
    // how many it mapped.
    int mapRequested(int timeoutMs);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace qv::test
