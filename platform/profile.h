// INI profile files with the private-profile rules the program's settings, libraries and
// install stamps are written for.
//
// Rules:
// - Section and key names match without regard to ASCII case; blanks around them are
//   ignored; the first matching section, and in it the first matching key, wins.
// - A value is the text after the first '=' with leading and trailing blanks removed, then
//   one enclosing pair of matching quotes (' or ") removed. No inline comments. Lines whose
//   first non-blank character is ';' are comments; a line in a section without '=' is no key.
// - String reads: a missing key gives the default (trailing blanks removed), a present
//   empty value gives ""; the result is cut to size - 1 bytes (size is the caller's buffer).
// - Integer reads: missing or empty gives the default; otherwise an optional sign and
//   decimal digits (or "0x" and hex digits) up to the first other character, 0 when there is
//   no digit; the value wraps modulo 2^32.
// - Writes replace an existing key's line in place (the key keeps its spelling), add new
//   keys after the last non-blank line of their section and new sections at the end of the
//   file; every other line is kept byte for byte. CR and LF are removed from written values.
// - Bytes are kept as they are; lines end at LF (a CR before it belongs to the line end).
//   A leading UTF-8 byte-order mark is no part of the first line (and is kept).
//
// IniText is the content of one file in memory. Profile is bound to a file path: every read
// sees the file as it is at that moment (the last write included) and every write replaces
// the whole file through the atomic writer, so it is either the old or the new content.
// A file that cannot be read (not a regular file, larger than kProfileMaxBytes) reads as
// empty and is never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr size_t kProfileMaxBytes = size_t{8} << 20;
constexpr size_t kProfileValueSize = 4096;  // buffer size when the caller names none

// The integer rule of the reads; false (and *out = 0) when the text has no digit.
bool ini_parse_int(std::string_view value, int* out);

class IniText {
 public:
  IniText() = default;
  explicit IniText(std::string_view text);

  // The value of key in section (blanks and quotes removed); nullopt when missing.
  std::optional<std::string_view> find(std::string_view section, std::string_view key) const;
  std::string get_string(std::string_view section, std::string_view key, std::string_view def,
                         size_t size = kProfileValueSize) const;
  int get_int(std::string_view section, std::string_view key, int def) const;
  bool has_section(std::string_view section) const;
  // Every section name in file order, blanks removed, each name once (its first spelling).
  std::vector<std::string> section_names() const;

  // False, with nothing changed, when a name is empty or holds CR or LF, or a key holds '='.
  bool set(std::string_view section, std::string_view key, std::string_view value);
  bool set_int(std::string_view section, std::string_view key, int value);
  // Removes the key from every section of that name.
  void remove_key(std::string_view section, std::string_view key);
  // Removes every section of that name: its header and every line up to the next header.
  void remove_section(std::string_view section);

  const std::string& text() const { return text_; }

 private:
  enum Kind { LINE_OTHER, LINE_BLANK, LINE_COMMENT, LINE_HEADER, LINE_KEY };
  struct Line {
    size_t begin, end, next;  // content [begin, end); next line starts at next
    Kind kind;
    size_t name_b, name_e;    // section or key name, blanks removed
    size_t value_b, value_e;  // key value, blanks removed, quotes kept
    size_t section_end;       // header: the index of the line after its section
    bool repeat;              // header: an earlier header has the same name
  };
  struct HeaderKey {
    uint64_t hash;  // of the lower-case name
    size_t line;
  };
  void parse();
  void drop_lines(const std::vector<bool>& drop);  // keeps the lines not marked, re-parsed
  size_t bom_size() const;                          // 3 for a leading byte-order mark, else 0
  std::string_view name(const Line& l) const { return {text_.data() + l.name_b, l.name_e - l.name_b}; }
  long first_header(std::string_view section) const;  // its line index, or -1
  // Header line index of the first section of that name, or -1; end: index after its body.
  long find_section(std::string_view section, size_t from, size_t* end) const;
  long find_key(size_t header, size_t end, std::string_view key) const;
  const char* eol() const;
  void splice(size_t pos, size_t len, std::string_view with);

  std::string text_;
  std::vector<Line> lines_;
  std::vector<HeaderKey> headers_;  // the first header of each name, by hash
  // The last first-section lookup (names as asked), reused while the text is unchanged:
  // readers ask for several keys of one section in a row.
  mutable std::string memo_section_;
  mutable long memo_header_ = -2;  // -2: nothing remembered
  mutable size_t memo_end_ = 0;
};

class Profile {
 public:
  explicit Profile(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  // True when the file exists and can be read now.
  bool readable() const;
  std::string get_string(std::string_view section, std::string_view key, std::string_view def,
                         size_t size = kProfileValueSize) const;
  int get_int(std::string_view section, std::string_view key, int def) const;
  std::vector<std::string> section_names() const;
  // The file's content now (empty when it cannot be read), for many reads of one state.
  IniText snapshot() const;

  // Each creates the file and the section when missing. False when the names cannot be
  // written (see IniText::set), the file cannot be read, or it cannot be replaced; the file
  // is then unchanged. Writing a value the key already has does not touch the file.
  bool write_string(std::string_view section, std::string_view key, std::string_view value);
  bool write_int(std::string_view section, std::string_view key, int value);
  bool delete_key(std::string_view section, std::string_view key);
  bool delete_section(std::string_view section);

  // Why the last write failed ("" after a success).
  const std::string& error() const { return error_; }

 private:
  int refresh() const;  // a ReadFileResult
  template <class Edit>
  bool modify(Edit edit);

  std::string path_;
  mutable IniText ini_;
  std::string error_;
};

}  // namespace platform
