# The Windows zip:
#   cmake --preset windows && cmake --build --preset windows && cpack --preset windows-zip
# writes build/windows/packages/talvorn-<version>-win64.zip: bin/ with talvorn.exe, talvcfg.exe,
# quentrix.exe and talvkit.exe, the README, manual/ with the manual pages as text, and examples/
# with the Task Scheduler task (XML, UTF-16 as schtasks reads it) and the .cmd it runs.
string(REGEX REPLACE "^(..)-(..)-(....)$" "\\2-\\1-\\3" SUITE_DISPLAY_DATE "${SUITE_BUILD_DATE}")
string(REGEX REPLACE "^(..)-(..)-(....)$" "\\3-\\1-\\2" SUITE_MAN_DATE "${SUITE_BUILD_DATE}")

find_program(SUITE_GROFF groff REQUIRED)
find_program(SUITE_ICONV iconv REQUIRED)
set(SUITE_WINDOWS_DOCS)
foreach(page talvorn.1 talvcfg.1 quentrix.1 talvorn.cfg.5 talvkit.1)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  # Plain text: no overstriking for bold or underline, which Notepad would show as such.
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.txt
    COMMAND ${SUITE_GROFF} -man -Tutf8 -P-cbou ${page} > ${page}.txt
    DEPENDS ${CMAKE_BINARY_DIR}/man/${page}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/man)
  list(APPEND SUITE_WINDOWS_DOCS ${CMAKE_BINARY_DIR}/man/${page}.txt)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.txt DESTINATION manual)
endforeach()

file(READ ${CMAKE_SOURCE_DIR}/examples/windows/talvorn-import.xml _task)
string(REPLACE "encoding=\"UTF-8\"" "encoding=\"UTF-16\"" _task "${_task}")
file(WRITE ${CMAKE_BINARY_DIR}/examples/talvorn-import.utf8.xml "${_task}")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/examples/talvorn-import.xml
  COMMAND ${SUITE_ICONV} -f UTF-8 -t UTF-16 talvorn-import.utf8.xml > talvorn-import.xml
  DEPENDS ${CMAKE_BINARY_DIR}/examples/talvorn-import.utf8.xml
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/examples)
list(APPEND SUITE_WINDOWS_DOCS ${CMAKE_BINARY_DIR}/examples/talvorn-import.xml)
add_custom_target(windows_docs ALL DEPENDS ${SUITE_WINDOWS_DOCS})

install(FILES README.md DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/examples/talvorn-import.xml
              ${CMAKE_SOURCE_DIR}/examples/windows/talvorn-import.cmd
        DESTINATION examples)

if(SUITE_VERSION_TEXT MATCHES "^[0-9][A-Za-z0-9.+~]*$")
  set(CPACK_PACKAGE_VERSION ${SUITE_VERSION_TEXT})
else()
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME talvorn)
set(CPACK_PACKAGE_FILE_NAME talvorn-${CPACK_PACKAGE_VERSION}-win64)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
