# The icon font (Material Design Icons) is taken from the installed package at build time and
# never committed: the TTF is copied into the build tree and compiled into the library as a Qt
# resource (":/fonts/materialdesignicons.ttf"), and the package's style sheet, which lists every
# icon as ".mdi-<name>:before { content: "\<hex>"; }", becomes a generated name -> code point
# table. Both are redone whenever the installed files change.

set(PYLON_ICON_CSS "" CACHE FILEPATH
    "Style sheet of the icon font (default: css/materialdesignicons.css beside the font's folder)")

function(pylon_embed_icon_font target)
  if(NOT EXISTS "${PYLON_ICON_FONT}")
    message(FATAL_ERROR "Icon font not found at '${PYLON_ICON_FONT}'. Install the package "
                        "fonts-materialdesignicons-webfont or pass -DPYLON_ICON_FONT=/path/to/materialdesignicons-webfont.ttf")
  endif()
  set(css "${PYLON_ICON_CSS}")
  if(NOT css)
    get_filename_component(font_dir "${PYLON_ICON_FONT}" DIRECTORY)
    get_filename_component(css "${font_dir}/../css/materialdesignicons.css" ABSOLUTE)
  endif()
  if(NOT EXISTS "${css}")
    message(FATAL_ERROR "Icon font style sheet not found at '${css}' (it names the icons). "
                        "Pass -DPYLON_ICON_CSS=/path/to/materialdesignicons.css")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PYLON_ICON_FONT}" "${css}")

  set(out "${CMAKE_CURRENT_BINARY_DIR}/icon_font")
  configure_file("${PYLON_ICON_FONT}" "${out}/materialdesignicons.ttf" COPYONLY)
  file(CONFIGURE OUTPUT "${out}/icon_font.qrc" CONTENT
       "<RCC><qresource prefix=\"/fonts\"><file>materialdesignicons.ttf</file></qresource></RCC>\n")
  qt_add_resources(resource_sources "${out}/icon_font.qrc")

  # Names and code points. Older releases of the font write ":before", newer ones "::before"
  # and five-digit code points; both forms are read.
  file(READ "${css}" css_text)
  string(REGEX MATCHALL "\\.mdi-[a-z0-9-]+:?:before[ \t\r\n]*{[ \t\r\n]*content:[ \t]*\"\\\\[0-9A-Fa-f]+\""
         rules "${css_text}")
  set(entries "")
  set(count 0)
  foreach(rule IN LISTS rules)
    string(REGEX REPLACE "^\\.mdi-([a-z0-9-]+).*\\\\([0-9A-Fa-f]+)\"$" "\\1;\\2" pair "${rule}")
    list(GET pair 0 name)
    list(GET pair 1 code)
    string(APPEND entries "    {\"${name}\", 0x${code}},\n")
    math(EXPR count "${count} + 1")
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "No icon names found in '${css}'")
  endif()
  file(CONFIGURE OUTPUT "${out}/app_icon_codes.cpp" CONTENT
"// Generated from ${css}; do not edit.
#include \"ui/app_icons.h\"

namespace pylon::AppIcons::detail {
const IconCode kIconCodes[] = {
${entries}};
const std::size_t kIconCodeCount = ${count};
}  // namespace pylon::AppIcons::detail
" @ONLY)

  target_sources(${target} PRIVATE ${resource_sources} "${out}/app_icon_codes.cpp")
endfunction()
