#pragma once

#include <string>

namespace qv {

// This user's desktop databases of file types, which the desktop's own tools build from the MIME
// packages and desktop entries that the services object's associations write (Tos_assoc.cpp).
// Neither function reads state of the services object, so that a thread other than the main one
// may run them.

// Rebuilds this user's MIME database and desktop-entry cache, and touches the icon theme's folder
// so that icon caches look again; answers the failures' text, empty when there were none.
[[nodiscard]] std::string rebuildAssociationDatabases();

// A MIME package of ours or the open command written after this user's MIME database or
// desktop-entry cache was last built, or one of those missing where its folder exists: the
// databases need rebuilding (as after a run that ended between writing the types and building
// them).
[[nodiscard]] bool associationDatabasesStale();

} // namespace qv
