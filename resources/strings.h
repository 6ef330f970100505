// The string table: the program's user-facing texts by id, as the program shows them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// The text of a string id; "" when the table has none.
std::string_view res_string(int id);
// Whether the table holds the id.
bool res_has_string(int id);
// printf-style formatting of a string id with one argument (as the messages use them).
std::string res_format(int id, std::string_view arg);
std::string res_format_int(int id, long arg);
// The same with one argument per conversion, in order.
std::string res_format_args(int id, std::initializer_list<std::string_view> args);
