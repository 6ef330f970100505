// The per-user data folders: the user's documents folder (sample drawings) and data folder
// (profile Dorv.ini, tool and material libraries, post-processor files), each under the
// maker folder "Kestrovan" and there in a folder named after the application. At every start
// init_user_data copies the installation's master copy into them when they are missing or
// older than the installation, judged by the time stamps of two files named Install.dat.
//
// On Linux: the documents root is the XDG documents folder, the data root the XDG data home;
// the installation's common folder is its share folder beside the program's folder
// (<program folder>/../share/Kestrovan/<app>/, holding Documents/, AppData/ and the
// installation's Install.dat). Folder texts end with '/'.
//
// Sections: folders; install stamps; copying; the start-up set-up.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

// --- folders -------------------------------------------------------------------------------------
bool is_directory(const std::string& path);
// True when path is a folder already, else the result of creating it (one level).
bool ensure_directory(const std::string& path);
// Creates every missing level of a folder path (never the root); true when the last exists.
bool create_path(const std::string& path);
std::string get_exe_folder();
// The two roots ("Kestrovan/" under the system folder); empty, after the message "Cannot get
// Kestrovan Folder!" or "Cannot get Kestrovan Data Folder!", when the system cannot give it.
std::string get_documents_root();
std::string get_appdata_root();
// The installation's common folder of the application for a program folder.
std::string common_app_folder_of(const std::string& program_folder, const std::string& app);
// The common folder beside the running program; empty after "Cannot get Common Files
// Folder!" when the program's folder cannot be determined.
std::string get_common_app_folder(const std::string& app);
std::string get_user_doc_folder(const std::string& app);
std::string get_user_data_folder(const std::string& app);

// --- install stamps -------------------------------------------------------------------------------
constexpr char kInstallFile[] = "Install.dat";
// The stamp of folder + name (null: Install.dat): section Time, key lTime, seconds since
// 1970. 0 (no stamp) when the file or key is missing or the value is not a positive number
// of seconds a calendar time can be made of.
long long read_install_time(const std::string& folder, const char* name = nullptr);
// The stamp of an Install.dat text.
long long install_time_of(std::string_view ini_text);
// Writes lTime and sTime (the calendar text, for people only) and leaves the file
// read-only; 0 when lTime cannot be written, else 1.
int write_install_time(const std::string& folder, long long time, const char* name = nullptr);

// --- copying ---------------------------------------------------------------------------------------
// Copies everything matching pattern (a folder followed by "*.*") into the folder dest,
// recursively, each file replaced whole. A folder that cannot be created is reported
// ("Cannot create %s.\nError #%d") and its branch skipped; a file that cannot be copied is
// skipped silently. True when everything was copied.
bool copy_folder_tree(const std::string& pattern, const std::string& dest);

// --- the start-up set-up -----------------------------------------------------------------------------
// -1: a fatal problem was reported ("Error #0001" .. "Error #0005") and start-up must end;
// 0: the per-user folders are current; 1: they were (re)filled from the master copy. The
// per-user stamp is written only when the whole master copy arrived, so a copy that failed
// part way is made again at the next start; the success message is shown after a complete
// copy when show_success is set.
int init_user_data(const std::string& app, const std::string& program_folder, int show_success,
                   std::time_t now = std::time(nullptr));
