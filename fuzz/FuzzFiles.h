#pragma once

// What the fuzz targets of the file readers share. The readers take file names, so each input is
// written to a file in a private folder of the run (made with mkdtemp under TMPDIR, removed when
// the run ends normally; a run that libFuzzer ends on time leaves it to whoever set TMPDIR);
// the services object lives on a home inside that folder (QUORVANE_HOME), so that nothing a reader
// writes beside its configuration reaches the user's files.

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/sys/Folders.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace qv::fuzz {

// Aborts, so that libFuzzer keeps the input, when a reader broke what it promises.
inline void check(bool condition, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed at %s:%d\n", file, line);
        std::abort();
    }
}

// The run's folder, ending with "/".
inline const std::string& folder() {
    static const std::string made = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvfuzz-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        static const std::string removed = tmpl;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(removed, ec);
        });
        return tmpl + "/";
    }();
    return made;
}

// Writes the input to `name` in the run's folder (replacing what the last input left there) and
// answers its path.
inline std::string writeInput(const std::string& name, const uint8_t* data, std::size_t size) {
    const std::string path = folder() + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    check(out.good());
    return path;
}

inline std::string_view bytesOf(const uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Makes the services object once, on a home in the run's folder.
inline void services() {
    if (os)
        return;
    const std::string home = folder() + "home/";
    std::filesystem::create_directories(home);
    ::setenv("QUORVANE_HOME", home.c_str(), 1);
    plat::resetFolders();
    os = new Tos();
    // The program log writes itself out after every line, which would take most of the time.
    logging = false;
}

// A fresh empty folder in the run's folder for what one input unpacks or writes.
inline std::string freshFolder(const std::string& name) {
    const std::string path = folder() + name + "/";
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    std::filesystem::create_directories(path);
    return path;
}

} // namespace qv::fuzz
