# Writes one stylesheet from its parts, in the order given, each after a comment that names it (so
# that the page's inspector shows which part a rule comes from):
#
#   cmake -P join_style_sheets.cmake <output> <folder> <part>...
#
# where each <part> is a path relative to <folder>.
if(CMAKE_ARGC LESS 6)
  message(FATAL_ERROR "usage: cmake -P join_style_sheets.cmake <output> <folder> <part>...")
endif()

set(output "${CMAKE_ARGV3}")
set(folder "${CMAKE_ARGV4}")
set(text "/* Written at build time from the parts named below: edit those, not this file. */\n")
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(index RANGE 5 ${last})
  set(part "${CMAKE_ARGV${index}}")
  file(READ "${folder}/${part}" content)
  string(APPEND text "\n/* ==== ${part} ==== */\n\n${content}")
endforeach()

# Written whole and then renamed, so that a copy step never sees half a sheet.
file(WRITE "${output}.part" "${text}")
file(RENAME "${output}.part" "${output}")
