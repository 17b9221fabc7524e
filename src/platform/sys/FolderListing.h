#pragma once

#include <memory>
#include <string>

namespace qv::plat {

// Whether `path` names a regular file, links followed; false for an empty path, a folder, a
// missing file or a link to nothing.
//
// A project names its layers' files folder by folder, and checking each of them with its own
// stat costs more than reading the whole project. While a TfolderListingScope lives on the
// calling thread, a folder asked about several times is listed once and later questions about it
// are answered from that listing. The answer is the one a stat would give while the folder does
// not change: a name the listing does not hold is missing, a plain file entry is a file, and a
// link (or an entry of unknown type) is still followed with a stat. Folders that cannot be
// listed, and folders on file systems that may match names ignoring letter case, are always
// asked with a stat.
[[nodiscard]] bool regularFileExists(const std::string& path);

// Whether `path` exists, as a stat tells. While a TfolderListingScope lives, a path found once is
// taken to be there for the rest of the scope (the layers of a project name their folders again
// and again); a missing path is asked again every time.
[[nodiscard]] bool pathFound(const std::string& path);

// The scope of the listings above: every listing is dropped when it ends, so that it never
// answers for a folder that has changed since. Scopes nest; the innermost one answers.
class TfolderListingScope {
public:
    TfolderListingScope();
    ~TfolderListingScope();
    TfolderListingScope(const TfolderListingScope&) = delete;
    TfolderListingScope& operator=(const TfolderListingScope&) = delete;

    struct Tlistings;

private:
    std::unique_ptr<Tlistings> listings_;
    Tlistings* outerListings_;
};

} // namespace qv::plat
