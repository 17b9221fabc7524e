/*
 * Gives a test a private home folder through environment variables, and puts the environment back
 * at the end. The constructor notes what it changed so that the destructor undoes just that. As
 * the environment belongs to the whole process, two overlapping objects have to end in the reverse
 * order of their making.
 */
#include "support/TestHome.h"

#include "platform/sys/Folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace qv::test {

TestHome::TestHome() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvtest-XXXXXX").string();
    // mkdtemp fills in the X's in place, so tmpl holds the real name from here on.
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot make a test folder");
    path_ = tmpl + "/";
    if (const char* p = std::getenv("QUORVANE_HOME")) {
        // Copied now, because the setenv below may invalidate the pointer.
        previous_ = p;
        hadPrevious_ = true;
    }
    ::setenv("QUORVANE_HOME", tmpl.c_str(), 1);
    // The program's built-in web addresses lead nowhere unless a test names its own server: no
    // test reaches a server on the internet.
    if (!std::getenv("QUORVANE_TEST_WEBROOT")) {
        ::setenv("QUORVANE_TEST_WEBROOT", "http://127.0.0.1:9/", 1);
        setWebRoot_ = true;
    }
    plat::resetFolders();
}

TestHome::~TestHome() {
    if (setWebRoot_)
        ::unsetenv("QUORVANE_TEST_WEBROOT");
    if (hadPrevious_)
        ::setenv("QUORVANE_HOME", previous_.c_str(), 1);
    else
        ::unsetenv("QUORVANE_HOME");
    plat::resetFolders();
    removeTree(path_);
}

std::string TestHome::writeFile(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path p = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
    return p.string();
}

void removeTree(const std::string& path) {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    // Errors go to ec and are dropped, so a missing tree is no failure.
    std::filesystem::remove_all(path, ec);
}

} // namespace qv::test
