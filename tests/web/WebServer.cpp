/*
 * Runs a small Python web server as a child process and gives C++ tests its address and its
 * request log. The constructor writes the script into the work folder, starts it and waits for the
 * file that tells the port; stop() or the destructor ends it. The two processes share only files
 * in that folder: the server appends a line for each request, requests() reads them and
 * clearRequests() empties the log. tileColour and patternBody repeat formulas of the script so
 * that tests can predict a reply, and makeWmsFixture fills a folder with map data for the /wms
 * path.
 */
#include "WebServer.h"

#include "support/Programs.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace qv::test {
namespace {

// Arguments are the work folder, port file and log file, then optionally a certificate and key,
// which switch on TLS. The path's prefix picks the reply, and a number after the last slash sets
// the size: /len/1000 sends 1000 pattern bytes, /cut/1000 promises 1000 but sends 500. A request
// is logged before it is answered, so a client holding the reply can already find its line. Port 0
// lets the system choose a free port. The number is written under another name and renamed, so a
// reader finds it whole or not at all.
const char* const kScript = R"PY(
import http.server, os, ssl, struct, subprocess, sys, time, zlib

work, portfile, logfile = sys.argv[1], sys.argv[2], sys.argv[3]

def pattern(n):
    return bytes(i % 251 for i in range(n))

def tile_colour(z, x, y):
    return ((x * 37 + z * 11) % 200 + 40, (y * 53 + z * 7) % 200 + 40, (x + y + z * 29) % 200 + 40)

def png_tile(z, x, y):
    """A 256 x 256 RGB PNG of the flat colour of (z, x, y) with a one-pixel black border."""
    r, g, b = tile_colour(z, x, y)
    inner = bytes([0, 0, 0]) + bytes([r, g, b]) * 254 + bytes([0, 0, 0])
    edge = bytes(256 * 3)
    raw = b"".join(b"\0" + (edge if j in (0, 255) else inner) for j in range(256))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 256, 256, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

def numbers(text):
    out = []
    for part in text.replace(".", "/").split("/"):
        if part.isdigit():
            out.append(int(part))
    return out

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def record(self):
        with open(logfile, "a") as f:
            f.write(self.command + " " + self.path + "\n")

    def reply(self, status, body, ctype="application/octet-stream", length=True):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def serve(self):
        self.record()
        p = self.path
        n = 0
        tail = p.rsplit("/", 1)[-1]
        if tail.isdigit():
            n = int(tail)
        if p.startswith("/len/"):
            self.reply(200, pattern(n))
        elif p.startswith("/nolen/"):
            self.reply(200, pattern(n), length=False)
        elif p.startswith("/chunked/"):
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            body = pattern(n)
            for i in range(0, n, 1000):
                part = body[i:i + 1000]
                self.wfile.write(b"%x\r\n" % len(part) + part + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
        elif p.startswith("/slow/"):
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            body = pattern(n)
            for i in range(0, n, 4000):
                self.wfile.write(body[i:i + 4000])
                self.wfile.flush()
                time.sleep(0.02)
        elif p.startswith("/cut/"):
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            self.wfile.write(pattern(n)[: n // 2])
            self.wfile.flush()
            self.close_connection = True
        elif p.startswith("/xyz/"):
            # /xyz/KIND/z/x/y...: PNG tiles of a flat colour (png), the work folder's
            # "tile.jpg" (jpg), an HTML error page while "fail" is in the work folder (or
            # always for html), a PNG cut in half (cut), or a PNG sent in slow pieces (slow).
            kind = p.split("/")[2]
            z, x, y = (numbers(p.split("/", 3)[3]) + [0, 0, 0])[:3]
            body = png_tile(z, x, y)
            if kind == "html" or os.path.exists(os.path.join(work, "fail")):
                self.reply(200, b"<html><body>Quota exceeded</body></html>", "text/html")
            elif kind == "jpg":
                with open(os.path.join(work, "tile.jpg"), "rb") as f:
                    self.reply(200, f.read(), "image/jpeg")
            elif kind == "cut":
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                self.close_connection = True
            elif kind == "slow":
                self.send_response(200)
                self.send_header("Content-Type", "image/png")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                for i in range(0, len(body), 200):
                    self.wfile.write(body[i:i + 200])
                    self.wfile.flush()
                    time.sleep(0.25)
                    # A test holds the tile after its first piece while "hold" is in the work
                    # folder.
                    while os.path.exists(os.path.join(work, "hold")):
                        time.sleep(0.05)
            else:
                self.reply(200, body, "image/png")
        elif p.startswith("/maps/raster/v1/wmts"):
            q = dict(kv.split("=", 1) for kv in p.split("?", 1)[1].split("&") if "=" in kv)
            z = int(q.get("tileMatrix", "0").rsplit(":", 1)[-1])
            self.reply(200, png_tile(z, int(q.get("tileCol", 0)), int(q.get("tileRow", 0))),
                       "image/png")
        elif p.startswith("/missing"):
            self.reply(404, b"<html><body>not here</body></html>", "text/html")
        elif p.startswith("/hop/"):
            self.send_response(302)
            self.send_header("Location", "/len/%d" % n)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif p.startswith("/echo"):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length) if length else b""
            text = self.command + "\n" + p + "\n" + "".join(
                "%s: %s\n" % (k, v) for k, v in self.headers.items()) + "\n"
            self.reply(200, text.encode() + body, "text/plain")
        elif p.startswith("/canned"):
            with open(os.path.join(work, "canned"), "rb") as f:
                self.reply(200, f.read(), "application/json")
        elif p.startswith("/wms"):
            query = p.split("?", 1)[1] if "?" in p else ""
            env = dict(os.environ, REQUEST_METHOD="GET", QUERY_STRING=query,
                       MAPSERVER_CONFIG_FILE=os.path.join(work, "mapserver.conf"),
                       SERVER_NAME="127.0.0.1", SERVER_PORT=str(self.server.server_address[1]),
                       SCRIPT_NAME="/wms")
            out = subprocess.run(["mapserv"], env=env, capture_output=True).stdout
            head, _, body = out.partition(b"\r\n\r\n")
            if not _:
                head, _, body = out.partition(b"\n\n")
            ctype = "text/plain"
            for line in head.splitlines():
                if line.lower().startswith(b"content-type:"):
                    ctype = line.split(b":", 1)[1].strip().decode()
            self.reply(200, body, ctype)
        else:
            self.reply(404, b"no such test page", "text/plain")

    def do_GET(self):
        self.serve()

    def do_HEAD(self):
        self.serve()

    def do_POST(self):
        self.serve()

    def log_message(self, *a):
        pass

class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that stops a download closes the connection on purpose

server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 5:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[4], sys.argv[5])
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(portfile + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(portfile + ".tmp", portfile)
server.serve_forever()
)PY";

} // namespace

// Must stay equal to tile_colour in the script, with red in the low byte. For z = 3, x = 1, y = 2
// the channels are 110, 167 and 130. Arguments of zero or more give 40 to 239, never the black of
// the tile's border; negative ones would differ, as Python's remainder does.
int32_t tileColour(int32_t z, int32_t x, int32_t y) {
    const int32_t r = (x * 37 + z * 11) % 200 + 40;
    const int32_t g = (y * 53 + z * 7) % 200 + 40;
    const int32_t b = (x + y + z * 29) % 200 + 40;
    return r | (g << 8) | (b << 16);
}

// The same bytes as pattern(n) in the script. As 251 is prime, the pattern does not line up with
// blocks of a round size: byte 256 is 5 and not 0, so a lost or repeated block shows up. Zero
// gives an empty string.
std::string patternBody(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i % 251);
    return s;
}

// The certificate alone decides on TLS; a key without one is ignored.
WebServer::WebServer(const std::string& work, const std::string& cert, const std::string& key)
    : work_(work), tls_(!cert.empty()) {
    const std::string script = work_ + "/webserver.py";
    // A port file left by an earlier server in the same folder is deleted before the fork, or the
    // wait below would take the old port for the new one.
    const std::string portFile = work_ + "/webserver.port";
    // The unnamed stream closes at the end of the statement, so the script is complete before
    // Python opens it.
    std::ofstream(script) << kScript;
    ::unlink(portFile.c_str());
    std::ofstream(work_ + "/webserver.log", std::ios::trunc).flush();
    const pid_t pid = ::fork();
    // The child's branch. execl returns only if Python could not be started, and _exit then ends
    // the child without running the exit handlers or flushing the buffers it copied from the test
    // program.
    if (pid == 0) {
        const std::string log = work_ + "/webserver.log";
        // With both file names the script sees six arguments, its own name included, and turns on
        // TLS; without them it sees four.
        if (tls_)
            ::execl("/usr/bin/python3", "python3", script.c_str(), work_.c_str(), portFile.c_str(),
                    log.c_str(), cert.c_str(), key.c_str(), static_cast<char*>(nullptr));
        else
            ::execl("/usr/bin/python3", "python3", script.c_str(), work_.c_str(), portFile.c_str(),
                    log.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // A failed fork gives -1, and the loop is then not entered.
    pid_ = pid;
    // Waits for the port file that the server writes once it listens (or for its end).
    for (int i = 0; i < 2000 && pid_ > 0; ++i) {
        const std::string text = slurp(portFile);
        if (!text.empty()) {
            port_ = std::stoi(text);
            break;
        }
        // WNOHANG makes this a look and not a wait. If the child has ended, this call has also
        // collected it, so its number is forgotten and stop() cannot signal another process that
        // got the same one.
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        // 2000 rounds of 10 ms give a slow start at least 20 seconds. If they run out, pid_ is
        // kept, so stop() still ends the child.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

WebServer::~WebServer() {
    stop();
}

// May be called more than once, as by a test and then the destructor, since pid_ is -1 after the
// first time. Waiting for the child means that its port is closed when this returns and no zombie
// process stays behind.
void WebServer::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

std::string WebServer::base() const {
    // stop() leaves the port number alone, so the address of a stopped server can still be asked
    // for.
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// One entry per request, in the order logged: the method, a space and the path with its query as
// sent, still encoded.
std::vector<std::string> WebServer::requests() const {
    std::vector<std::string> out;
    std::istringstream in(slurp(work_ + "/webserver.log"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// This can be done while the server runs, because the script opens the log anew in append mode for
// each request and so keeps no old position in it.
void WebServer::clearRequests() const {
    std::ofstream(work_ + "/webserver.log", std::ios::trunc).flush();
}

// Returns an empty string on success and otherwise the reason, which the caller can print.
std::string makeWmsFixture(const std::string& work) {
    // Without this variable the data folder is looked up relative to the current directory.
    const char* data = std::getenv("QV_TEST_DATA");
    const std::string log = work + "/fixture.log";
    if (runProgram({"/usr/bin/python3",
                    std::string(data ? data : "tests/data") + "/wms/make_fixture.py", work},
                   log) == 0)
        return {};
    const std::string text = slurp(log);
    // A script that failed without a word must not return an empty string, which would read as
    // success.
    return text.empty() ? std::string("the WMS fixture was not made") : text;
}

} // namespace qv::test
