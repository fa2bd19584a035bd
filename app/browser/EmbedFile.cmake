# Writes the bytes of IN as a C++ header OUT holding `inline constexpr unsigned char NAME[]`.
# Run at build time: cmake -DIN=... -DOUT=... -DNAME=... -P EmbedFile.cmake
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}" "#pragma once\n// Generated at build time from ${IN}; do not edit.\n#include <cstddef>\n\
inline constexpr unsigned char ${NAME}[] = {\n${bytes}\n};\ninline constexpr std::size_t ${NAME}_size = ${size};\n")
