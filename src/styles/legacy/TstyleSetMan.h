#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {
class TQVini;
}
namespace qv::plat {
class TStringList;
}

namespace qv::r_style {

class Tstylesetrec;

// Keeps the open style sets by file name (not owning them), reloads the sets of a file after it
// was rewritten, and carries out the macro command "edit style" on a style-set file.
class TstyleSetMan : public TqvObject {
public:
    QV_CLASS_NAMES(TstyleSetMan, "r_style")

    TstyleSetMan();
    ~TstyleSetMan() override;
    TstyleSetMan(const TstyleSetMan&) = delete;
    TstyleSetMan& operator=(const TstyleSetMan&) = delete;

    // The set the macro command works on, and the settings file it opened; none between
    // commands unless a command found a set already current.
    Tstylesetrec* ssr = nullptr;
    std::unique_ptr<TQVini> ini;

    [[nodiscard]] const std::vector<std::pair<std::string, Tstylesetrec*>>& sets() const {
        return list_;
    }

    // Writes the current set into the settings file the command opened, frees both (each writes
    // the file) and reloads the other sets of that file; without such a file only forgets it.
    void close();
    // Reloads every registered set of the file name (letter case counts).
    void Update(const std::string& fileName);
    // Command 192 "edit style" only: edits the style-set file named by "filename" by the
    // argument lines. A file without a [styles] section is refused with a message.
    void Macro(int32_t command, const plat::TStringList& args);

    void doCreate(Tstylesetrec* set, const std::string& fileName);
    void doDestroy(Tstylesetrec* set);

private:
    bool ownsSet_ = false;
    std::vector<std::pair<std::string, Tstylesetrec*>> list_;
};

} // namespace qv::r_style
