// The quorvane executable: opens the display, starts the services object and the logs on the real
// folders (or under QUORVANE_HOME) and runs the program's window until it is closed. --version
// and --help answer without a display.
#include "bitmap/TosDraw.h"
#include "bitmap/r_ColourBase.h"
#include "controls/TwaitWin.h"
#include "controls/r_PopUpList.h"
#include "controls/r_edit.h"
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
#include "platform/ui/Application.h"
#include "project/Trecent.h"
#include "shell/TtabForm.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace {

using qv::os;
using qv::plat::gfx::RGB;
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

// The tabs of the main window, in their order: id, caption (word group "general"), the colour of
// the selected tab, whether the tab is a lower one, and the extra pixels after it.
struct TmainTab {
    int32_t id;
    const char* caption;
    qv::TColor selcolour;
    bool isShort;
    int32_t spacer;
};
constexpr TmainTab kMainTabs[] = {
    {1, "Map", RGB(128, 0, 0), false, 0},        {2, "Page", RGB(50, 100, 150), false, 1},
    {5, "Resources", RGB(120, 30, 70), true, 0}, {6, "Utilities", RGB(0, 85, 0), true, 0},
    {8, "Help", RGB(0, 85, 0), true, 0},
};

// The program's window until the shell's main window takes its place: the caption bar with the
// main window's tabs, each tab's page made empty on its first selection. Closing it saves the
// placement and the settings.
class TfirstWindow final : public qv::TtabForm {
public:
    QV_CLASS_NAMES(TfirstWindow, "Quorvane5")

    explicit TfirstWindow(qv::Tlog& startLog) : TtabForm(nullptr), log2(startLog) {}

    // The part of the main window's creation that the caption bar needs, in its order.
    void create() {
        qv::r_log::init();
        log2.log("first window start " + qv::plat::folders().programFile);
        qv::logging = false;
        qv::r_base::initSettings(os->fconfig + "settings.ini");
        log2.log("initsettings");
        qv::TQVini& ini = qv::r_base::settings();
        if (os->monitors)
            os->monitors->setIndex(
                os->monitors->findFromFullName(ini.readString("settings", "monitor", "")));
        qv::logging = true;
        os->setfontname("Open Sans");

        start();
        // The default box of the monitor only when no placement was remembered: placing the
        // form there after start would throw the remembered one away.
        if (!hasLastBox)
            setMonitor(os->monitors ? os->monitors->currentIndex() : 0);
        log2.log("started");
        setTitle("QUORVANE 5");
        setCaption(qv::appTitle);
        minXdivide = 290;
        setx(ini.readInteger("preferences", "side panel width", 290));
        // "Start maximised" when the user chose it; without a choice the window comes back as
        // it was closed, and maximised on the very first start.
        const std::string startMaximized = ini.readString("preferences", "maximized", "");
        if (startMaximized == "yes" || (startMaximized.empty() && (!hasLastBox || lastMaximized)))
            setMaximized(true);

        onNeedpage = {this, &TfirstWindow::doNeedpage};
        onSizeChanged = {this, &TfirstWindow::doSizeChanged};
        onClose = {this, &TfirstWindow::formClose};
        log2.log("tabs start");
        for (const TmainTab& t : kMainTabs) {
            qv::TformTab* tab = add(os->wd("general", t.caption), t.id);
            tab->selcolour = t.selcolour;
            tab->colour = qv::r_ColourBase::colouri(qv::r_ColourBase::FadeColour(
                qv::r_ColourBase::bgr(t.selcolour), qv::r_ColourBase::bgr(0xFFFFFF), 90));
            if (t.isShort)
                tab->setshort(true);
            tab->spacer = os->gp(t.spacer);
        }
        redrawtabs();
        log2.log("tabs end");
        setRStatus("");
        log2.log("about to show");
        show();
        log2.log("shown");
    }

private:
    // A tab's page is made on its first selection; the pages of the shell come in its place.
    void doNeedpage(qv::TObject* sender) {
        auto* tab = dynamic_cast<qv::TformTab*>(sender);
        if (!tab)
            return;
        auto* page = new qv::TQVcontrol(this);
        page->withBackground = true;
        page->colour = tab->colour;
        page->setBoundsRect(fclient);
        tab->page = page;
    }

    // The selected page keeps to the client box through every size change (a restore, an edge
    // drag, a resize by the window manager), so that no part of it is left outside the window and
    // the resize band along the edges stays in reach.
    void doSizeChanged(qv::TObject* /*sender*/) {
        if (qv::TformTab* tab = selected(); tab && tab->page)
            tab->page->setBoundsRect(fclient);
    }

    void formClose(qv::TObject* /*sender*/, ui::TCloseAction& /*action*/) {
        log2.log("close a");
        hide();
        qv::closing = true;
        closedown();
        if (!qv::r_base::settings().save())
            log2.log("settings not saved");
        log2.log("close b");
    }

    qv::Tlog& log2;
};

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
        // The start-up log keeps its lines in "log.txt" of the documents' Quorvane folder,
        // rewritten after every line.
        auto log2 = std::make_unique<qv::Tlog>("");
        log2->saveEachTime = true;
        log2->log("start a");
        os = new qv::Tos();
        os->setconfig(qv::plat::folders().config);
        // The hand-over to a waiting installer and to a main window that runs already come with
        // the shell's program start.
        {
            ui::Application app(*backend);
            os->attachApplication();
            qv::r_base::installMessageBoxSink();
            {
                TfirstWindow form(*log2);
                app.setMainForm(&form);
                qv::r_edit::initialization();
                qv::r_wait2::initialization();
                qv::r_File::initialization();
                qv::r_PopUpList::initialization();
                form.create();
                app.run();
                // The wait window is a child of the main form: it goes first.
                qv::r_PopUpList::finalization();
                qv::r_wait2::finalization();
                // The recent-files object writes its file as it goes.
                qv::r_File::finalization();
                qv::r_edit::finalization();
            }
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
