#pragma once

#include "foundation/TqvObject.h"

namespace qv {

class TbackUpLive;
class Tlayer;
class Tlayers;

// The open project (global `project`). Reading and writing project files, its views and its
// settings belong to the project, which is not built yet: here it carries the live layer's undo
// store, which the drawing manager publishes, the live layer and the layer list.
class Tproject : public TqvObject {
public:
    QV_CLASS_NAMES(Tproject, "r_project")
    // Not owned.
    TbackUpLive* bul = nullptr;
    Tlayer* live = nullptr;
    Tlayers* layers = nullptr;
};

// The open project; none until one is made.
extern Tproject* project;

} // namespace qv
