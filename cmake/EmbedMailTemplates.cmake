# cmake -DDIR=<folder> -DOUT=<file.cpp> -P EmbedMailTemplates.cmake: compiles the default e-mail
# templates of DIR (one "<resource id>.txt" each, bytes as they are) into a C++ source that
# defines DefaultMailTemplate (exchange/mail/MailTemplates.h).
file(GLOB files "${DIR}/*.txt")
list(SORT files)
set(arrays "")
set(cases "")
foreach(f ${files})
  get_filename_component(id "${f}" NAME_WE)
  file(READ "${f}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char kTemplate${id}[] = {${bytes}0};\n")
  string(APPEND cases "        case ${id}: return std::string_view(reinterpret_cast<const char*>(kTemplate${id}), ${size});\n")
endforeach()
file(WRITE "${OUT}.new" "// Generated from resources/mail by cmake/EmbedMailTemplates.cmake; do not edit.
#include \"exchange/mail/MailTemplates.h\"

namespace {
${arrays}}  // namespace

std::optional<std::string_view> DefaultMailTemplate(int resourceId) {
    switch (resourceId) {
${cases}        default: return std::nullopt;
    }
}
")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
