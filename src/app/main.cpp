// The quorvane executable: builds the services object on the real folders (or under
// QUORVANE_HOME) and, for now, answers --version and --help.
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_log.h"
#include "geometry/Ttrig.h"
#include "platform/sys/Folders.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

void usage() {
    std::printf("Usage: quorvane [options] [project or drawing file]\n"
                "\n"
                "Quorvane, map-making and GIS for Great Britain and Ireland.\n"
                "\n"
                "Options:\n"
                "  --version   print the version and exit\n"
                "  --help      print this text and exit\n");
}

} // namespace

int main(int argc, char** argv) {
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--version") {
                std::printf("quorvane %s\n", QV_VERSION);
                return 0;
            }
            if (a == "--help" || a == "-h") {
                usage();
                return 0;
            }
        }
        qv::registerGeometryServices();
        qv::os = new qv::Tos();
        qv::os->setconfig(qv::plat::folders().config);
        qv::r_base::finalization();
        qv::r_log::finalization();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvane: %s\n", e.what());
        return 1;
    }
}
