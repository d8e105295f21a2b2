# Run by `cmake --install`: writes share/applications/vexmoor.Orvantis.desktop with Exec naming the
# program where this install puts it. A path with a space or a character the entry format reserves is
# quoted, those characters escaped, and each backslash doubled once more for the entry's string syntax.
set(exec "${CMAKE_INSTALL_PREFIX}/bin/Orvantis")
if(exec MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`=%]")
  string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\\\"" exec "${exec}")
  string(REPLACE "`" "\\\\`" exec "${exec}")
  string(REPLACE "$" "\\\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec "${exec}")
set(ORVANTIS_DESKTOP_EXEC "${exec}")
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/vexmoor.Orvantis.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${ORVANTIS_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
