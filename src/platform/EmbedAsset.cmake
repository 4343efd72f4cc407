# trackplay_embed_asset(<target> <symbol> <file>)
# Compiles <file> into <target> as `const trackplay::platform::EmbeddedAsset <symbol>` (declare it in a
# header as `extern const trackplay::platform::EmbeddedAsset <symbol>;`). The bytes are written out as a
# C++ array when CMake configures, and again whenever the file changes.
function(trackplay_embed_asset target symbol file)
  get_filename_component(path "${file}" ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR count "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n"
         bytes "${bytes}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp")
  file(WRITE "${out}.tmp"
       "// Made by trackplay_embed_asset from ${file}; do not edit.\n"
       "#include \"platform/app/EmbeddedAsset.h\"\n\n"
       "namespace {\nconst uint8_t BYTES[${count} + 1] = {\n${bytes}0};\n}  // namespace\n\n"
       "extern const trackplay::platform::EmbeddedAsset ${symbol};\n"
       "const trackplay::platform::EmbeddedAsset ${symbol}(BYTES, ${count});\n")
  file(COPY_FILE "${out}.tmp" "${out}" ONLY_IF_DIFFERENT)
  target_sources(${target} PRIVATE "${out}")
endfunction()
