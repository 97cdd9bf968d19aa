# Run by `cmake --install` (see ../CMakeLists.txt), when the install prefix is known: installs the
# launcher bin/trelm-chat and the desktop entry that starts it. Expects TRELM_APP_ID,
# TRELM_DESKTOP_ENTRY_TEMPLATE and TRELM_DESKTOP_ENTRY_STAGING.

set(prefix "${CMAKE_INSTALL_PREFIX}")
set(staged_prefix "$ENV{DESTDIR}${prefix}")
if(prefix MATCHES "[\n\r]")
  message(FATAL_ERROR "The install prefix has a line break: a desktop entry cannot name it.")
endif()

# The launcher is a relative link to the program: the program finds its assets beside its own
# file (the link resolved), and the install tree may move as a whole.
set(launcher "${staged_prefix}/bin/trelm-chat")
message(STATUS "Installing: ${launcher}")
file(MAKE_DIRECTORY "${staged_prefix}/bin")
file(CREATE_LINK ../lib/trelm-chat/trelm-chat "${launcher}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${launcher}")

# Exec names the launcher by its absolute path, since a prefix such as ~/.local may not be on the
# PATH of the desktop session. The path is quoted as the entry format asks: \ " ` $ escaped inside
# the quotes, then every backslash escaped again as in any string value, and % doubled.
set(exec "${prefix}/bin/trelm-chat")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\"" "\\\"" exec "${exec}")
string(REPLACE "`" "\\`" exec "${exec}")
string(REPLACE "$" "\\$" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(TRELM_DESKTOP_EXEC "\"${exec}\"")

set(entry "${TRELM_DESKTOP_ENTRY_STAGING}/${TRELM_APP_ID}.desktop")
configure_file("${TRELM_DESKTOP_ENTRY_TEMPLATE}" "${entry}" @ONLY)
file(INSTALL "${entry}" DESTINATION "${prefix}/share/applications")
