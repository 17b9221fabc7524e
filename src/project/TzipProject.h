#pragma once

#include "foundation/TqvObject.h"

#include <string>

namespace qv {

class Tproject;

// A zip archive of the project with every file it uses, the references rewritten to "<root>".
class TzipProject : public TqvObject {
public:
    QV_CLASS_NAMES(TzipProject, "r_project")
    Tproject* project = nullptr; // not owned

    // Builds the archive; false when it could not be written. Does nothing without a project.
    bool saveas(const std::string& zipFile);
    // Tells the user what the archive leaves out.
    void showMessage();
};

} // namespace qv
