# Writes OUTPUT, a C++ source that defines the std::string_view NAME (in ptm::sample) holding
# the bytes of INPUT, so a program carries the file with it.
#   cmake -D INPUT=po/de.po -D OUTPUT=german_po.cpp -D NAME=german_po -P embed_file.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
# Every byte as \xNN, 32 bytes a line, so that no escape runs into the next character.
set(lines "")
set(at 0)
while(at LESS length)
  string(SUBSTRING "${hex}" ${at} 64 chunk)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" chunk "${chunk}")
  string(APPEND lines "    \"${chunk}\"\n")
  math(EXPR at "${at} + 64")
endwhile()
get_filename_component(input_name ${INPUT} NAME)
file(WRITE ${OUTPUT}.new
     "// ${input_name}, carried by the program; made by embed_file.cmake, not edited.\n"
     "#include <string_view>\n\nnamespace ptm::sample {\n\n"
     "extern const std::string_view ${NAME};\n"
     "const std::string_view ${NAME}(\n${lines}    \"\", ${size});\n\n"
     "} // namespace ptm::sample\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
