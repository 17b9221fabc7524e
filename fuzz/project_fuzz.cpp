// libFuzzer target: any bytes as a project file, opened as the program opens one (its version
// found, its style set, layers, live layer settings, copyright lines, shortcuts, gazetteer,
// tokens and page read) on the headless backend. Nothing may crash or hang; a project that opened
// must save again.

#include "FuzzFiles.h"

#include "foundation/TQVini.h"
#include "geometry/Ttrig.h"
#include "objects/r_Dra.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/ui/Application.h"
#include "project/Tproject.h"
#include "project/Trecent.h"
#include "project/r_layers.h"
#include "symbols/TcustomSymbols.h"

#include <cstddef>
#include <cstdint>
#include <memory>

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
    r_Dra::setCustomSymbols(TcustomSymbols::createEmpty());
    const std::string folder = fuzz::freshFolder("project");
    const std::string file = folder + "input.geo";
    {
        const std::string written = fuzz::writeInput("project/input.geo", data, size);
        fuzz::check(written == file);
    }
    {
        Tproject opened(nullptr, nullptr);
        if (opened.Open(file))
            fuzz::check(opened.saveAs(folder + "again.geo"));
    }
    r_Dra::setCustomSymbols(nullptr);
    return 0;
}
