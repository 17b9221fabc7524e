#pragma once

#include "foundation/Tos.h"
#include "foundation/r_base.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// A private home folder for one benchmark run with the services object on it (logging off);
// empty when no folder could be made. endBenchHome frees the services and removes the folder.
inline std::string startBenchHome(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv_bench_" + name + "_XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return {};
    }
    ::setenv("QUORVANE_HOME", folder.c_str(), 1);
    qv::os = new qv::Tos();
    qv::logging = false;
    return folder;
}

inline void endBenchHome(const std::string& folder) {
    qv::r_base::finalization();
    std::filesystem::remove_all(folder);
}
