# Turns a text file into a C++ source defining one std::string_view constant.
# Run as: cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DINCLUDE=<header> -DSYMBOL=<qualified name> -P EmbedText.cmake
# The bytes are written as numbers, so no text in the file can end a literal early.
# One final line feed of the file is left out: the sender appends its own.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "0a$" "" hex "${hex}")
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; do not edit.\n#include \"${INCLUDE}\"\n\nnamespace {\nconstexpr char embeddedBytes[${size} + 1] = {\n${bytes}0x00};\n}\n\nconstinit const std::string_view ${SYMBOL} { embeddedBytes, ${size} };\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
