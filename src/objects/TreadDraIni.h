#pragma once

#include "foundation/TqvObject.h"

#include <memory>
#include <string>

namespace qv {

class TQVini;
class Tcolumns;

// Reads only the settings file embedded in a drawing and its column schema.
class TreadDraIni : public TqvObject {
public:
    QV_CLASS_NAMES(TreadDraIni, "r_readDra2")

    TreadDraIni();
    ~TreadDraIni() override;

    std::string fname;
    std::unique_ptr<TQVini> fini;
    std::unique_ptr<Tcolumns> fcolumns;

    // Reads the file's settings; both fields stay empty when it holds none.
    void setname(const std::string& name);
};

} // namespace qv
