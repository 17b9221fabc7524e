#pragma once

#include <string>

namespace qv {

// One layer of a WMS server, as far as the layers of the project use it: the scale range in
// which the server draws it. A WMS link file names a server and one of its layers.
class TwmsLayer2 {
public:
    // The smallest scale denominator at which the layer is drawn, and the one from which it is
    // no longer drawn.
    double dropIn = 0;
    double dropOut = 1000000000;

    // The layer a WMS link file names. Until the server's capabilities are read, the range is
    // the one the file keeps in its [WMS] section ("drop in", "drop out"); a value that is
    // missing, not a number, not finite or negative keeps its default, and a drop-out not above
    // the drop-in keeps both defaults. False (both defaults) when the file is not a WMS link file.
    bool loadFromLinkFile(const std::string& filename);
};

} // namespace qv
