#pragma once

// A file in a folder of the fuzzing run's own, for the raster readers that take file names: the
// input is written to it before each run. The folder (under $TMPDIR) goes when the run ends
// normally; libFuzzer leaves without running exit handlers when its time is up, so a caller that
// must leave nothing behind points TMPDIR at a folder of its own.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace qv::fuzz {

inline const std::string& scratchFolder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-raster-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        if (!made)
            std::abort();
        static std::string kept;
        kept = made;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(kept, ignored);
        });
        return std::string(made) + "/";
    }();
    return folder;
}

// Writes the bytes to a file of that name in the scratch folder; its full name.
inline std::string scratchFile(const std::string& name, const uint8_t* data, std::size_t size) {
    const std::string path = scratchFolder() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
    return path;
}

} // namespace qv::fuzz
