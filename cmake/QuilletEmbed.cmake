# quillet_embed_file(<target> FILE <path> NAMESPACE <ns> FUNCTION <name> HEADER <header>)
# Compiles the file's bytes into the target, returned by
#   std::span<const std::uint8_t> <ns>::<name>();
# which <header> (a header of the target's own) declares. The source is made
# again whenever the file changes.
function(quillet_embed_file target)
  cmake_parse_arguments(ARG "" "FILE;NAMESPACE;FUNCTION;HEADER" "" ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_FILE})
  file(READ ${ARG_FILE} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " bytes "${hex}")
  string(REGEX REPLACE "((0x.., ){12})" "\\1\n    " bytes "${bytes}")
  get_filename_component(name ${ARG_FILE} NAME)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/embedded/${ARG_FUNCTION}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Made by CMake from ${name}; do not edit.
#include \"${ARG_HEADER}\"

namespace ${ARG_NAMESPACE} {
namespace {

const std::uint8_t bytes[] = {
    ${bytes}
};

}  // namespace

std::span<const std::uint8_t> ${ARG_FUNCTION}() { return bytes; }

}  // namespace ${ARG_NAMESPACE}
")
  target_sources(${target} PRIVATE ${source})
endfunction()
