// Builds (or adds to) a terrain database from a folder of terrain files: every ".ter" or ".asc"
// file of the folder becomes a tile of one dataset.
//
//   qv_terlite DATABASE FOLDER DATASET [ter|asc]

#include "terrain/TterLite2.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: qv_terlite DATABASE FOLDER DATASET [ter|asc]\n");
        return 2;
    }
    const std::string kind = argc == 5 ? argv[4] : "ter";
    if (kind != "ter" && kind != "asc") {
        std::fprintf(stderr, "qv_terlite: the file type is ter or asc, not %s\n", kind.c_str());
        return 2;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(argv[2], ec)) {
        std::fprintf(stderr, "qv_terlite: %s is no folder\n", argv[2]);
        return 1;
    }
    qv::TterLite2 db(argv[1]);
    if (!db.add(argv[2], argv[3], kind == "ter" ? 11 : 154)) {
        std::fprintf(stderr, "qv_terlite: no %s file of %s was added to %s\n", kind.c_str(),
                     argv[2], argv[1]);
        return 1;
    }
    return 0;
}
