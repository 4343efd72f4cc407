# cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -P EmbedBytes.cmake
# Writes the file's bytes as the array behind camerino::musicaData().
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# Sixteen bytes to a line keeps the generated source readable in a diff or a debugger.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Generated from musica.score by the build; do not edit.
#include \"camerino/Musica.h\"

namespace camerino {
namespace {
constexpr unsigned char MUSICA[${size}] = {
    ${bytes}
};
}  // namespace

const unsigned char* musicaData() { return MUSICA; }
std::size_t musicaSize() { return sizeof(MUSICA); }

}  // namespace camerino
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
