/*
 * Runs a Python HTTP server as a child process and talks to it only through files in the work
 * folder: the script, a port file and a request log. The constructor writes the script, clears
 * what an earlier run left, forks, and polls until the child has published the port the system
 * gave it. The child appends a line to the log for each GET or HEAD, which requests() reads back
 * and clearRequests() empties. stop() ends and reaps the child, and the destructor calls it too.
 */
#include "support/HttpServer.h"

#include "support/Programs.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace qv::test {
namespace {

// A request is recorded before its redirect is worked out, so each hop has its own log line:
// /hop/2/a leads to /hop/1/a, /hop/0/a and then /a, four lines in all. The ".slow" and ".cut"
// cases apply to GET alone, and ".slow" wins when both exist. HTTPServer handles one request at a
// time, so a slow download holds up the next client.
const char* const kScript = R"PY(
import http.server, os, sys, time

root, portfile, logfile = sys.argv[1], sys.argv[2], sys.argv[3]

class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k):
        super().__init__(*a, directory=root, **k)

    def record(self):
        with open(logfile, "a") as f:
            f.write(self.command + " " + self.path + "\n")

    def redirected(self):
        target = None
        if self.path.startswith("/hop/"):
            rest = self.path[5:]
            count, _, tail = rest.partition("/")
            n = int(count)
            target = "/hop/%d/%s" % (n - 1, tail) if n > 0 else "/" + tail
        elif self.path == "/loop":
            target = "/loop"
        elif self.path.startswith("/to?"):
            target = self.path[4:]
        if target is None:
            return False
        self.send_response(302)
        self.send_header("Location", target)
        self.send_header("Content-Length", "0")
        self.end_headers()
        return True

    def send_header(self, key, value):
        if key == "Last-Modified" and os.path.exists(self.translate_path(self.path) + ".nodate"):
            return
        super().send_header(key, value)

    def do_HEAD(self):
        self.record()
        if self.redirected():
            return
        super().do_HEAD()

    def do_GET(self):
        self.record()
        if self.redirected():
            return
        path = self.translate_path(self.path)
        if os.path.isfile(path) and os.path.exists(path + ".slow"):
            with open(path, "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            try:
                for at in range(0, len(data), 4096):
                    self.wfile.write(data[at:at + 4096])
                    self.wfile.flush()
                    time.sleep(0.1)
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True
            return
        if os.path.isfile(path) and os.path.exists(path + ".cut"):
            with open(path, "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Last-Modified", self.date_time_string(int(os.path.getmtime(path))))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        super().do_GET()

    def log_message(self, *a):
        pass

server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(portfile + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(portfile + ".tmp", portfile)
server.serve_forever()
)PY";

} // namespace

HttpServer::HttpServer(std::string root, std::string work)
    : root_(std::move(root)), work_(std::move(work)) {
    const std::string script = work_ + "/server.py";
    const std::string portFile = work_ + "/server.port";
    // The temporary stream closes at the end of the statement, so the script is whole before the
    // child starts.
    std::ofstream(script) << kScript;
    ::unlink(portFile.c_str());
    std::ofstream(work_ + "/server.log", std::ios::trunc).flush();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execlp("python3", "python3", script.c_str(), root_.c_str(), portFile.c_str(),
                 (work_ + "/server.log").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    pid_ = pid;
    // Waits up to 200 × 25 ms = 5 s. A failed fork leaves pid_ at -1 and skips the loop; if
    // python3 cannot be run, the port stays 0 and running() is false.
    for (int i = 0; i < 200 && pid_ > 0; ++i) {
        const std::string text = slurp(portFile);
        if (!text.empty()) {
            // The script renames the finished port file into place, so text that is not empty
            // holds the whole number.
            port_ = std::stoi(text);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

HttpServer::~HttpServer() {
    stop();
}

void HttpServer::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // Makes a second call, such as the destructor's after an explicit stop(), do nothing.
        // port_ is kept, so base() still gives the old address.
        pid_ = -1;
    }
}

std::string HttpServer::base() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> HttpServer::requests() const {
    std::vector<std::string> out;
    std::istringstream in(slurp(work_ + "/server.log"));
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// The script reopens the log in append mode for each request, so it can be emptied while the
// server runs.
void HttpServer::clearRequests() const {
    std::ofstream(work_ + "/server.log", std::ios::trunc).flush();
}

} // namespace qv::test
