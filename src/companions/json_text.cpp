// JSON strings with every character a JSON reader must see escaped, and the few layouts the
// companions write.
#include "companions/json_text.h"

namespace ptm {
namespace {

// Returns `items` joined by `separator`.
std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The separator goes before each item but the first, so none trails and an empty list gives an
    // empty string.
    if (i > 0) {
      out.append(separator);
    }
    out += items[i];
  }
  return out;
}

// Returns each member as "name": value.
std::vector<std::string> member_texts(const std::vector<JsonMember>& members) {
  std::vector<std::string> texts;
  texts.reserve(members.size());
  for (const JsonMember& m : members) {
    // Only the name is escaped here; the value must already be JSON, a string having gone through
    // json_string.
    texts.push_back(json_string(m.name) + ": " + m.value);
  }
  return texts;
}

} // namespace

std::string json_string(std::string_view text) {
  constexpr char digits[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
    // characters below 0x20.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += digits[c >> 4];
      out += digits[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string json_bool(bool value) {
  return value ? "true" : "false";
}

std::string json_number(std::uint64_t number) {
  return std::to_string(number);
}

std::string json_array(const std::vector<std::string>& values) {
  return "[" + joined(values, ", ") + "]";
}

std::string json_inline_object(const std::vector<JsonMember>& members) {
  return "{" + joined(member_texts(members), ", ") + "}";
}

std::string json_object(const std::vector<JsonMember>& members) {
  if (members.empty()) {
    return "{}\n";
  }
  // The separator carries the next line's indent; the opening text supplies the first one's.
  return "{\n  " + joined(member_texts(members), ",\n  ") + "\n}\n";
}

std::string json_lines(const std::vector<std::string>& values) {
  // Without this case an empty array would hold a line of two blanks.
  if (values.empty()) {
    return "[]\n";
  }
  return "[\n  " + joined(values, ",\n  ") + "\n]\n";
}

std::string json_nested_object(const std::vector<JsonMember>& members, int depth) {
  if (members.empty()) {
    return "{}";
  }
  const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
  return "{\n" + indent + "  " + joined(member_texts(members), ",\n" + indent + "  ") + "\n" +
         indent + "}";
}

std::string warnings_array(const std::vector<std::string>& warnings) {
  std::vector<std::string> values;
  for (const std::string& warning : warnings) {
    values.push_back(json_string(warning));
  }
  return json_array(values);
}

std::string with_warnings(const std::string& object, const std::vector<std::string>& warnings) {
  if (warnings.empty() || object.empty() || object.front() != '{') {
    return object;
  }
  const std::string member = "\"warnings\": " + warnings_array(warnings);
  if (object == "{}\n") {
    return "{\n  " + member + "\n}\n";
  }
  constexpr std::string_view end = "\n}\n";
  if (object.size() < end.size() ||
      object.compare(object.size() - end.size(), end.size(), end) != 0) {
    return object;
  }
  return object.substr(0, object.size() - end.size()) + ",\n  " + member + std::string(end);
}

} // namespace ptm
