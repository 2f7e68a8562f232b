// JSON output of the companions: strings, and objects written one member or one record a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ptm {

// One member of an object: its name and its value, already written as JSON.
struct JsonMember {
  std::string name;
  std::string value;
};

// Returns the UTF-8 `text` as a JSON string, quotes included.
std::string json_string(std::string_view text);
// Returns `value` as JSON's true or false.
std::string json_bool(bool value);
// Returns `number` as a JSON number.
std::string json_number(std::uint64_t number);
// Returns `values` (each already JSON) as an array on one line.
std::string json_array(const std::vector<std::string>& values);
// Returns the object of `members` on one line.
std::string json_inline_object(const std::vector<JsonMember>& members);
// Returns the object of `members` with one member a line, and a line end.
std::string json_object(const std::vector<JsonMember>& members);
// Returns the array of `values` (each already JSON) with one value a line, and a line end.
std::string json_lines(const std::vector<std::string>& values);
// Returns the object of `members` with one member a line, for a value inside an object `depth`
// levels deep (1: a member of json_object's), indented to match and without a line end.
std::string json_nested_object(const std::vector<JsonMember>& members, int depth);

// Returns `warnings` (lines of text) as a JSON array on one line.
std::string warnings_array(const std::vector<std::string>& warnings);
// Returns the object `object` (as json_object writes it) with the member "warnings" holding
// `warnings` added at its end; `object` as it is when there are none or it is no object (an
// array).
std::string with_warnings(const std::string& object, const std::vector<std::string>& warnings);

} // namespace ptm
