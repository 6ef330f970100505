// Feeds arbitrary bytes to the INI profile reader: reads at several buffer sizes, the
// section list, edits whose results are checked, and the user-dirs reader; then the same
// bytes as a file through platform::read_file and the file-bound Profile, which must read
// and write as the text in memory does.
//
// Large-input mode (large_input.h): the recipe's bytes repeated to a profile of about a
// quarter megabyte (sections of the same name many times over), fed as above.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "large_input.h"
#include "platform/file_ops.h"
#include "platform/profile.h"
#include "platform/user_folders.h"
#include "scratch_file.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string big;
  fuzz_large::grow_recipe(&data, &size, &big, [](const uint8_t* rest, size_t n) {
    return fuzz_large::repeated(std::string_view(reinterpret_cast<const char*>(rest), n), size_t{1} << 18);
  });
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  platform::IniText ini(bytes);
  check(ini.text() == bytes);  // parsing changes nothing

  const std::vector<std::string> names = ini.section_names();
  for (size_t i = 0; i < names.size() && i < 8; ++i) {
    for (const char* key : {"Version", "Units", "Diam", ""}) {
      for (size_t buf : {size_t{0}, size_t{1}, size_t{40}, platform::kProfileValueSize})
        check(ini.get_string(names[i], key, "d ", buf).size() <= (buf ? buf - 1 : 0));
      ini.get_int(names[i], key, 7);
    }
  }

  platform::IniText edit = ini;
  check(edit.set("Settings", "Version", "200"));
  check(edit.get_int("settings", "version", 0) == 200);
  check(edit.set_int("Tool_1", "Teeth", -4));
  check(edit.get_int("TOOL_1", "teeth", 0) == -4);
  check(edit.get_int("Settings", "Version", 0) == 200);
  edit.remove_key("Settings", "Version");
  check(!edit.find("Settings", "Version"));
  edit.remove_section("Tool_1");
  check(!edit.has_section("Tool_1"));
  if (!names.empty()) {
    edit.set(names[0], "k", "v\r\nw");
    edit.remove_section(names[0]);
    check(!edit.has_section(names[0]));
  }

  platform::xdg_user_dir_from(bytes, "XDG_DOCUMENTS_DIR", "/home/u/");

  const std::string& path = fuzz_scratch::path();
  fuzz_scratch::write(path, data, size);
  std::string read;
  check(platform::read_file(path, platform::kProfileMaxBytes, &read) == platform::READ_OK && read == bytes);
  platform::Profile profile(path);
  check(profile.readable() && profile.section_names() == names);
  if (!names.empty()) check(profile.get_string(names[0], "Version", "d") == ini.get_string(names[0], "Version", "d"));
  platform::IniText expect = ini;
  const bool wrote = expect.set("Settings", "Version", "201");
  check(profile.write_string("Settings", "Version", "201") == wrote);
  check(platform::read_file(path, platform::kProfileMaxBytes, &read) == platform::READ_OK &&
        read == (wrote ? expect.text() : std::string(bytes)));
  return 0;
}
