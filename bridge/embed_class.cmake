# cmake -DINPUT=<file> -DOUTPUT=<header> -DNAME=<array> -P embed_class.cmake:
# writes the file's bytes as a C++ array, so that the library carries the
# compiled class it defines in the JVM.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}.\n#pragma once\ninline constexpr unsigned char ${NAME}[] = {${bytes}};\n")
