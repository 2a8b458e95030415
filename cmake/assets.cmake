# The renderer's packaged assets, copied at build time into
# ${PROJECT_BINARY_DIR}/assets (the engine's default asset folder):
#   FontManifest.json                        the packaged font families
#   packages/kestrel/fonts/*                 Inter and Liberation Sans/Serif/Mono, and the
#                                            icon fonts MaterialIcons, FontAwesomeSolid and
#                                            FontAwesomeRegular
#   packages/kestrel/assets/icons/NAME.svg   the replacement icons of schema/icons/packaged.txt
# and the icon alias table of schema/icons/aliases.txt and the glyph table of
# schema/icons/glyphs.txt as C++ includes (${PROJECT_BINARY_DIR}/kestrel/
# icon_aliases.inc, icon_glyphs.inc).
# Defines the target kestrel_packaged_assets.

set(KESTREL_FONT_DIR /usr/share/fonts CACHE PATH "Where the system keeps fonts-inter and fonts-liberation2")
set(KESTREL_FONTAWESOME_DIR ${PROJECT_SOURCE_DIR}/.deps/npm/node_modules/@fortawesome/fontawesome-free
    CACHE PATH "The npm package @fortawesome/fontawesome-free (fetched by scripts/setup)")

set(_assets_out ${PROJECT_BINARY_DIR}/assets)
set(_package packages/kestrel)
set(_icons_table ${PROJECT_SOURCE_DIR}/schema/icons/packaged.txt)
set(_aliases_table ${PROJECT_SOURCE_DIR}/schema/icons/aliases.txt)
set(_glyphs_table ${PROJECT_SOURCE_DIR}/schema/icons/glyphs.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_icons_table} ${_aliases_table} ${_glyphs_table})

set(_asset_outputs "")
function(_kestrel_copy_asset source key)
  set(target ${_assets_out}/${key})
  add_custom_command(OUTPUT ${target}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${target}
    DEPENDS ${source}
    VERBATIM)
  set(_asset_outputs ${_asset_outputs} ${target} PARENT_SCOPE)
endfunction()

# The lines of a table without comments and blank lines; each must match the
# pattern (described by format in the error).
function(_kestrel_read_table file pattern format out)
  file(STRINGS ${file} lines)
  set(kept "")
  foreach(line ${lines})
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    if(NOT line MATCHES "${pattern}")
      message(FATAL_ERROR "${file}: not \"${format}\": ${line}")
    endif()
    list(APPEND kept "${line}")
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# Fonts: family name, then the globs of its files.
set(_font_families
  "Inter|opentype/inter/Inter-*.otf"
  "Liberation Sans|truetype/liberation2/LiberationSans-*.ttf"
  "Liberation Serif|truetype/liberation2/LiberationSerif-*.ttf"
  "Liberation Mono|truetype/liberation2/LiberationMono-*.ttf")
set(_manifest_entries "")
foreach(_entry ${_font_families})
  string(REPLACE "|" ";" _parts "${_entry}")
  list(GET _parts 0 _family)
  list(GET _parts 1 _glob)
  file(GLOB _files ${KESTREL_FONT_DIR}/${_glob})
  list(SORT _files)
  if(NOT _files)
    message(FATAL_ERROR "No font files of ${_family} under ${KESTREL_FONT_DIR}/${_glob}: run scripts/setup "
                        "(fonts-inter, fonts-liberation2) or set KESTREL_FONT_DIR")
  endif()
  set(_fonts "")
  foreach(_file ${_files})
    get_filename_component(_name ${_file} NAME)
    _kestrel_copy_asset(${_file} ${_package}/fonts/${_name})
    list(APPEND _fonts "{\"asset\":\"${_package}/fonts/${_name}\"}")
  endforeach()
  list(JOIN _fonts "," _fonts)
  list(APPEND _manifest_entries "{\"family\":\"${_package}/${_family}\",\"fonts\":[${_fonts}]}")
endforeach()
# Icon fonts: family name and file.
set(_icon_fonts
  "MaterialIcons|${KESTREL_FONT_DIR}/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"
  "FontAwesomeSolid|${KESTREL_FONTAWESOME_DIR}/webfonts/fa-solid-900.ttf"
  "FontAwesomeRegular|${KESTREL_FONTAWESOME_DIR}/webfonts/fa-regular-400.ttf")
foreach(_entry ${_icon_fonts})
  string(REPLACE "|" ";" _parts "${_entry}")
  list(GET _parts 0 _family)
  list(GET _parts 1 _file)
  if(NOT EXISTS ${_file})
    message(FATAL_ERROR "No icon font ${_file}: run scripts/setup (fonts-material-design-icons-iconfont, "
                        "@fortawesome/fontawesome-free)")
  endif()
  get_filename_component(_name ${_file} NAME)
  _kestrel_copy_asset(${_file} ${_package}/fonts/${_name})
  list(APPEND _manifest_entries "{\"family\":\"${_package}/${_family}\",\"fonts\":[{\"asset\":\"${_package}/fonts/${_name}\"}]}")
endforeach()
list(JOIN _manifest_entries ",\n " _manifest_entries)
file(GENERATE OUTPUT ${_assets_out}/FontManifest.json CONTENT "[${_manifest_entries}]\n")

# Icons.
set(_fa_svgs ${KESTREL_FONTAWESOME_DIR}/svgs)
if(NOT IS_DIRECTORY ${_fa_svgs}/solid OR NOT IS_DIRECTORY ${_fa_svgs}/regular)
  message(FATAL_ERROR "Font Awesome SVGs not found in ${_fa_svgs}: run scripts/setup, "
                      "or set KESTREL_FONTAWESOME_DIR to the npm package @fortawesome/fontawesome-free")
endif()
set(_pattern "^([a-z0-9_]+) <- fa (solid|regular) ([a-z0-9-]+)$")
_kestrel_read_table(${_icons_table} "${_pattern}" "NAME <- fa solid|regular ICON" _lines)
set(_packaged_names "")
foreach(_line ${_lines})
  string(REGEX MATCH "${_pattern}" _unused "${_line}")
  set(_name ${CMAKE_MATCH_1})
  set(_source ${_fa_svgs}/${CMAKE_MATCH_2}/${CMAKE_MATCH_3}.svg)
  if(_name IN_LIST _packaged_names)
    message(FATAL_ERROR "${_icons_table}: ${_name} is listed twice")
  endif()
  if(NOT EXISTS ${_source})
    message(FATAL_ERROR "${_icons_table}: ${_name} needs ${_source}, which the Font Awesome package lacks")
  endif()
  list(APPEND _packaged_names ${_name})
  _kestrel_copy_asset(${_source} ${_package}/assets/icons/${_name}.svg)
endforeach()

# The alias table; every alias must name a packaged icon.
set(_pattern "^([A-Za-z0-9_-]+) ([a-z0-9_]+)$")
_kestrel_read_table(${_aliases_table} "${_pattern}" "HOST PACKAGED" _lines)
set(_aliases "")
set(_alias_keys "")
foreach(_line ${_lines})
  string(REGEX MATCH "${_pattern}" _unused "${_line}")
  if(NOT CMAKE_MATCH_2 IN_LIST _packaged_names)
    message(FATAL_ERROR "${_aliases_table}: ${CMAKE_MATCH_1} names ${CMAKE_MATCH_2}, which is not a packaged icon")
  endif()
  if(CMAKE_MATCH_1 IN_LIST _alias_keys)
    message(FATAL_ERROR "${_aliases_table}: ${CMAKE_MATCH_1} is listed twice")
  endif()
  list(APPEND _alias_keys ${CMAKE_MATCH_1})
  string(APPEND _aliases "{\"${CMAKE_MATCH_1}\", \"${CMAKE_MATCH_2}\"},\n")
endforeach()
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/kestrel/src/assets/icon_aliases.inc
  CONTENT "// Generated from schema/icons/aliases.txt.\n${_aliases}")

# The glyph table: each key once, each font one of the three.
set(_pattern "^([a-z0-9_]+) (material|fa-solid|fa-regular) ([0-9a-f]+) ([a-z0-9_]+|-)$")
_kestrel_read_table(${_glyphs_table} "${_pattern}" "KEY material|fa-solid|fa-regular CODEPOINT GLYPH" _lines)
set(_glyphs "")
set(_glyph_keys "")
foreach(_line ${_lines})
  string(REGEX MATCH "${_pattern}" _unused "${_line}")
  if(CMAKE_MATCH_1 IN_LIST _glyph_keys)
    message(FATAL_ERROR "${_glyphs_table}: ${CMAKE_MATCH_1} is listed twice")
  endif()
  list(APPEND _glyph_keys ${CMAKE_MATCH_1})
  string(REPLACE "-" "_" _font ${CMAKE_MATCH_2})
  string(APPEND _glyphs "{\"${CMAKE_MATCH_1}\", IconFont::${_font}, 0x${CMAKE_MATCH_3}},\n")
endforeach()
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/kestrel/src/images/icon_glyphs.inc
  CONTENT "// Generated from schema/icons/glyphs.txt.\n${_glyphs}")

add_custom_target(kestrel_packaged_assets ALL DEPENDS ${_asset_outputs})
