#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qv::plat::gfx {
class Metafile;
}

namespace qv::r_office {

// The office suite's converter, run headless: its program name, looked up on the PATH, and the
// limit of one conversion: it is stopped once it has used that many seconds of processor time,
// or has spent that many seconds neither running nor waiting for the processor or the disk (a
// loaded machine slows a conversion down without stopping it).
extern std::string converter;
extern int32_t timeoutSeconds;

// The full path of a program name on the PATH (a name with a "/" is taken as it is); empty when
// it is not there or cannot be run.
[[nodiscard]] std::string findOnPath(const std::string& program);
// The converter's full path on the PATH; empty when it is not there.
[[nodiscard]] std::string converterPath();

// Converts `source` to `format` (an extension such as "pdf", "rtf", "emf") with the converter at
// `program`, started by argument vector with the private profile folder `profile` and the output
// folder `outDir`, and stopped by the limit `timeoutSeconds`; `inFilter` names an import filter, or
// is empty. Answers the produced file's path, or an empty text with the reason in `error`;
// `started` tells whether the program could be started at all.
[[nodiscard]] std::string convert(const std::string& program, int32_t timeoutSeconds,
                                  const std::string& source, const std::string& format,
                                  const std::string& outDir, const std::string& profile,
                                  const std::string& inFilter, std::string& error,
                                  bool* started = nullptr);
// The same with `converter` and `timeoutSeconds`; a missing converter is an error.
[[nodiscard]] std::string convert(const std::string& source, const std::string& format,
                                  const std::string& outDir, const std::string& profile,
                                  const std::string& inFilter, std::string& error);

// A document (a Word document, or what else the converter reads) rendered into a new picture:
// laid out as PDF pages, whose first page the drawing import turns into a picture, each step
// with a private profile and staging folder and the time limit. This is the services object's
// rendering of a document through its server. Throws std::runtime_error, saying why, when the
// converter is missing or fails.
[[nodiscard]] std::unique_ptr<plat::gfx::Metafile> OLEtoMetafile(const std::string& fileName);

// A new private folder in the temporary folder (mode 0700); empty when none can be made.
[[nodiscard]] std::string makeWorkFolder(const std::string& prefix);
// Removes a folder tree without a shell.
void removeTree(const std::string& dir);

} // namespace qv::r_office
