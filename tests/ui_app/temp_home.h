// A temporary home for the per-user folder tests: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME
// point into a fresh folder (no user-dirs.dirs, so documents are ~/Documents) while the
// object lives; the environment is given back afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class TempHome {
 public:
  explicit TempHome(const std::string& home) : home_(home) {
    for (int i = 0; i < 4; ++i)
      if (const char* v = std::getenv(kNames[i])) saved_[i] = v, had_[i] = true;
    std::filesystem::create_directories(home_);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ + ".local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ + ".config").c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
  }
  ~TempHome() {
    for (int i = 0; i < 4; ++i) {
      if (had_[i])
        setenv(kNames[i], saved_[i].c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& home() const { return home_; }  // ends with '/'

 private:
  static constexpr const char* kNames[4] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"};
  std::string home_;
  std::string saved_[4];
  bool had_[4] = {false, false, false, false};
};
