# Run by `cmake --install`: writes share/applications/ombrelux.desktop under the prefix given to
# it. The entry names the installed program by its full path, so that it starts from a menu
# whatever the PATH.
set(program "${CMAKE_INSTALL_PREFIX}/bin/ombrelux")
if(program MATCHES "^[A-Za-z0-9/._+-]+$")
  set(OMBRELUX_DESKTOP_EXEC "${program}")
  set(OMBRELUX_DESKTOP_TRYEXEC "${program}")
else()
  # Exec takes a quoted argument, with \ " ` and $ escaped inside; then, as in every string of
  # the file, each backslash is doubled.
  string(REGEX REPLACE "([\\\"`$])" "\\\\\\1" quoted "${program}")
  set(quoted "\"${quoted}\"")
  string(REPLACE "\\" "\\\\" OMBRELUX_DESKTOP_EXEC "${quoted}")
  string(REPLACE "\\" "\\\\" OMBRELUX_DESKTOP_TRYEXEC "${program}")
endif()
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/ombrelux.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/ombrelux.desktop.in" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
