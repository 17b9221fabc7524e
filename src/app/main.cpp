// The quorvane executable: starts the services object and the logs on the real folders (or under
// QUORVANE_HOME), hands over to a main window that runs already or opens the display and runs
// its own main window until it is closed. --version and --help answer without a display; any
// other parameters name the start project or script.
#include "bitmap/TosDraw.h"
#include "bitmap/r_ColourBase.h"
#include "controls/TwaitWin.h"
#include "controls/r_PopUpList.h"
#include "controls/r_edit.h"
#include "coords/TlatLong2.h"
#include "coords/w3w/TwhatThreeWords.h"
#include "foundation/TQVcontrol.h"
#include "foundation/TQVini.h"
#include "foundation/TmyMonitors.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "foundation/r_log.h"
#include "geometry/Ttrig.h"
#include "platform/backend/x11/X11Backend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/sys/Folders.h"
#include "platform/sys/System.h"
#include "platform/ui/Application.h"
#include "project/Trecent.h"
#include "shell/TVantorForm.h"
#include "shell/Tinstances.h"
#include "shell/Tsystem.h"
#include "ukdata/TprojectionBase.h"
#include "utilities/pages/TvecParam.h"
#include "web/TwebTilesDb.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

using qv::os;
namespace ui = qv::plat::ui;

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
        qv::plat::restartWithHugePageHeap(argv);
        std::string error;
        std::unique_ptr<qv::plat::backend::X11Backend> backend =
            qv::plat::backend::X11Backend::open({}, error);
        if (!backend) {
            std::fprintf(stderr, "quorvane: cannot show its windows without a display: %s\n",
                         error.c_str());
            return 1;
        }

        qv::registerGeometryServices();
        qv::registerBitmapServices();
        // The start-up log keeps its lines in "log.txt" of the log folder, rewritten after every
        // line.
        auto log2 = std::make_unique<qv::Tlog>("");
        log2->saveEachTime = true;
        log2->log("start a");
        os = new qv::Tos();
        os->setconfig(qv::plat::folders().config);
        // A main window that runs already is brought to the front, and this start ends there.
        qv::shell::Tinstances registry;
        if (qv::shell::handOverToRunningWindow(registry, log2.get()) != 0) {
            log2->log("end app");
            log2.reset();
            qv::r_base::finalization();
            qv::r_log::finalization();
            return 0;
        }
        qv::paramstring = qv::shell::joinParams(argc, argv);

        {
            ui::Application app(*backend);
            os->attachApplication();
            qv::r_base::installMessageBoxSink();
            qv::r_base::installLogSink();
            // Layers, imports and panels below the coordinate subsystem make their converters
            // through the factory.
            qv::installLatLongConverter();
            // The vector operations engine makes its parameter panel through the factory.
            qv::installVecParam();
            {
                qv::TVantorForm form(*log2, &registry);
                app.setMainForm(&form);
                qv::r_edit::initialization();
                qv::r_wait2::initialization();
                qv::r_File::initialization();
                qv::r_PopUpList::initialization();
                qv::r_what3words::install();
                form.FormCreate();
                app.run();
                // The wait window is a child of the main form: it goes first.
                qv::r_wait2::finalization();
                qv::r_PopUpList::finalization();
                // The recent-files object writes its file as it goes.
                qv::r_File::finalization();
                qv::r_edit::finalization();
                // The tile services hold download windows: they go while the forms still can.
                qv::r_wms2::finalization();
                // The coordinate base: its data library remembers the terrain folder in the
                // settings, and the national basemap's download window goes with the forms.
                delete qv::projection;
                qv::projection = nullptr;
            }
            qv::Tsystem::finalization();
            qv::r_base::finalization();
        }
        log2->log("end app");
        log2.reset();
        qv::r_log::finalization();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvane: %s\n", e.what());
        return 1;
    }
}
