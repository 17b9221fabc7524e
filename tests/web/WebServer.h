#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

// A loopback HTTP server (python3's http.server, HTTP/1.1) with the replies the web client is
// tested against, started for a test and stopped with the object. Every request is logged as
// "METHOD raw-path". Bodies are bytes i % 251.
//   /len/N        N bytes with Content-Length
//   /nolen/N      N bytes without Content-Length (the connection closes at the end)
//   /chunked/N    N bytes in chunks of 1000
//   /slow/N       N bytes with Content-Length, 4000 at a time with a pause between
//   /cut/N        announces N bytes, sends half of them and closes
//   /missing      404 with an HTML page
//   /hop/N        302 to /len/N
//   /echo...      200, text/plain: the method, the path, each header line and the body
//   /canned...    200 with the bytes of the file "canned" in the work folder
//   /xyz/KIND/z/x/y  web map tiles: png (a flat colour from z, x and y, see tileColour, with a
//                 one-pixel black border), jpg (the work folder's "tile.jpg"), html (an error
//                 page; also every kind while the file "fail" is in the work folder), cut (a
//                 PNG cut in half), slow (a PNG in pieces of 200 bytes, 250 ms apart, held
//                 after the first piece while the file "hold" is in the work folder)
//   /maps/raster/v1/wmts?...  GetTile: the png tile of tileMatrix's level, tileCol, tileRow
//   /wms?...      MapServer's CGI program run with the query (MAPSERVER_CONFIG_FILE from
//                 "mapserver.conf" in the work folder)
// With a certificate and key it serves HTTPS instead.
class WebServer {
public:
    WebServer(const std::string& work, const std::string& cert = "", const std::string& key = "");
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    [[nodiscard]] bool running() const { return pid_ > 0 && port_ > 0; }
    // "http://127.0.0.1:PORT" (https with a certificate)
    [[nodiscard]] std::string base() const;
    [[nodiscard]] std::vector<std::string> requests() const;
    void clearRequests() const;
    void stop();

private:
    std::string work_;
    bool tls_ = false;
    pid_t pid_ = -1;
    int port_ = 0;
};

// The inner colour (0xBBGGRR) of the server's PNG tile of zoom z, column x, row y.
[[nodiscard]] int32_t tileColour(int32_t z, int32_t x, int32_t y);

// Makes the WMS fixture of tests/data/wms in the folder (a GeoTIFF and a shapefile in the British
// grid, the mapfile that serves them and MapServer's configuration); empty when it was made, else
// what went wrong.
[[nodiscard]] std::string makeWmsFixture(const std::string& work);

// The body the server sends for N bytes.
[[nodiscard]] std::string patternBody(std::size_t n);

} // namespace qv::test
