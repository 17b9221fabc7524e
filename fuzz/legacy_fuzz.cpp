// libFuzzer target: the first byte picks the conversion of the earlier versions' page in the
// Utilities tab that the rest goes through as its source file. 0: a project of version 3, 4 or
// 5; 1: the page of a version 4 project; 2: the page of a version 3 project; 3 and 4: the
// shortcut buttons of a version 4 and a version 3 project; each converted into a new file on the
// headless backend. Nothing may crash or hang; a conversion that answers true has written its
// file whole, and one that answers false says why and has written nothing.

#include "FuzzFiles.h"
#include "foundation/TQVini.h"

#include "geometry/Ttrig.h"
#include "objects/r_Dra.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/sys/Report.h"
#include "platform/ui/Application.h"
#include "project/Trecent.h"
#include "project/r_layers.h"
#include "symbols/TcustomSymbols.h"
#include "utilities/pages/TlegacyPanel.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace qv;
    registerGeometryServices();
    fuzz::services();
    r_File::initialization();
    r_layers::startscale = 0;
    static plat::backend::HeadlessBackend backend;
    static plat::ui::Application app(backend);
    r_base::settings().writestring("preferences", "start project", "none");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    if (size == 0)
        return 0;
    plat::setReportSink([](plat::ReportKind, const std::string&) {});
    r_Dra::setCustomSymbols(TcustomSymbols::createEmpty());
    const int32_t pick = data[0] % 5;
    const std::string folder = fuzz::freshFolder("legacy");
    const std::string source = folder + "old.geo";
    (void)fuzz::writeInput("legacy/old.geo", data + 1, size - 1);
    const std::string target = folder + (pick == 0   ? "new.geo"
                                         : pick <= 2 ? "new.template"
                                                     : "new.shortcuts");
    {
        TlegacyPanel panel(nullptr);
        std::string why;
        bool ok = false;
        switch (pick) {
        case 0:
            ok = panel.convertProject(source, target, why);
            break;
        case 1:
        case 2:
            ok = panel.convertTemplate(source, pick == 2, target, why);
            break;
        default:
            ok = panel.convertShortcuts(source, pick == 4, target, why);
            break;
        }
        fuzz::check(ok || !why.empty());
        // No temporary file of a conversion stays behind.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            fuzz::check(entry.path().filename().string().rfind(".~", 0) != 0);
        fuzz::check(ok == std::filesystem::exists(target));
    }
    r_Dra::setCustomSymbols(nullptr);
    plat::setReportSink(nullptr);
    return 0;
}
