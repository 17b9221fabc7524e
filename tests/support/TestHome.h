#pragma once

#include <string>

namespace qv::test {

// A temporary folder that stands in for the home folder: sets QUORVANE_HOME to it for the life of
// the object (so nothing touches the user's files) and removes it afterwards.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    // The folder, ending in "/".
    [[nodiscard]] const std::string& path() const { return path_; }
    // Writes a file (creating folders); returns its full path.
    std::string writeFile(const std::string& relative, const std::string& bytes) const;

private:
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
    bool setWebRoot_ = false;
};

// Removes a folder tree.
void removeTree(const std::string& path);

} // namespace qv::test
