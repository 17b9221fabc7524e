#pragma once

#include <string>

namespace qv {
namespace plat::ui {
class TFileDialog;
}

// The folder browser: shows `title`, starting at `startFolder` (the browser's default place
// when empty), with a "New folder" button only when `allowNew`. True when a folder was chosen;
// it is then written to `chosen`.
bool selectDir(const std::string& title, const std::string& startFolder, std::string& chosen,
               bool allowNew);
bool selectDir(const std::string& title, const std::string& startFolder, std::string& chosen);

namespace r_browse {
// The start folder of the last browser.
extern std::string lg_StartFolder;
// The browser while one runs, else null.
extern plat::ui::TFileDialog* running;
} // namespace r_browse

} // namespace qv
