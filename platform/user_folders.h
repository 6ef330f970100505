// The folders of the running program and of its user: the folder of the executable, the
// user's documents folder and the user's data home (XDG base directories). Every folder
// returned ends with '/'; an empty text means the system cannot say.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Path of the running executable, and its folder; empty when the system cannot say.
std::string exe_path();
std::string exe_folder();
// The home folder: $HOME, else the password database's entry; empty when neither.
std::string home_folder();
// XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config/user-dirs.dirs),
// else $XDG_DOCUMENTS_DIR, else ~/Documents.
std::string user_documents_dir();
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::string user_data_home();

// The folder a user-dirs.dirs text gives for name (such as "XDG_DOCUMENTS_DIR"): a line
// name="path" where the path is absolute or begins with "$HOME"; the last such line counts.
// Empty when there is none.
std::string xdg_user_dir_from(std::string_view text, std::string_view name, std::string_view home);

}  // namespace platform
