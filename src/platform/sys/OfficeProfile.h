#pragma once

#include <string>

namespace qv::plat {

// An office suite run headless as a converter (documents to PDF, RTF, metafiles) is given a fresh
// user profile folder of its own each time. On the first start of a profile the suite runs its
// graphics self-tests, which cost ten times the conversion itself; a profile that already records
// the installed version as its last one skips them. Writes that record into `profileFolder` when
// the folder holds no settings yet and the version of the suite behind `program` (its install tree,
// or the distribution's usual one) can be read; otherwise leaves the folder as it is, and the
// converter runs as it would have. Returns whether the record was written.
bool prepareOfficeProfile(const std::string& profileFolder, const std::string& program);

// The "major.minor" version of the office suite installed in the tree that holds `program` (a path,
// or a bare name looked up on PATH; links followed), read from the suite's own registry; empty when
// it cannot be read.
[[nodiscard]] std::string officeSuiteVersion(const std::string& program);

} // namespace qv::plat
