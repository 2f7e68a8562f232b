// The companions' JSON output: strings escaped, objects, arrays and lines laid out.
#include <gtest/gtest.h>

#include "companions/json_text.h"

namespace ptm {
namespace {

TEST(JsonText, StringsAndLayouts) {
  EXPECT_EQ(json_string("C:\\PTM\\"), "\"C:\\\\PTM\\\\\"");
  EXPECT_EQ(json_string("say \"hi\"\n\x01\x7f"), "\"say \\\"hi\\\"\\u000a\\u0001\\u007f\"");
  EXPECT_EQ(json_string("\u263A"), "\"\u263A\"");
  EXPECT_EQ(json_object({{"a", "1"}, {"b", json_string("x")}}),
            "{\n  \"a\": 1,\n  \"b\": \"x\"\n}\n");
  EXPECT_EQ(json_object({}), "{}\n");
  EXPECT_EQ(json_inline_object({{"n", json_number(4294967295u)}}), "{\"n\": 4294967295}");
  EXPECT_EQ(json_array({"1", "2"}), "[1, 2]");
  EXPECT_EQ(json_lines({"1", "2"}), "[\n  1,\n  2\n]\n");
  EXPECT_EQ(json_lines({}), "[]\n");
  // An object inside an object, indented to its depth.
  EXPECT_EQ(json_object({{"s", json_nested_object({{"a", "1"}, {"b", "2"}}, 1)}}),
            "{\n  \"s\": {\n    \"a\": 1,\n    \"b\": 2\n  }\n}\n");
  EXPECT_EQ(json_nested_object({}, 2), "{}");
}

} // namespace
} // namespace ptm
