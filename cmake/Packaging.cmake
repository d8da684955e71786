# Manual pages, the sysop's examples and the Debian packages:
#   cmake --preset release && cmake --build --preset release && cpack --preset deb
# writes build/release/packages/talvorn_<version>_<arch>.deb (talvorn, talvcfg, quentrix, their
# manual pages, the README and the examples) and talvorn-kit_<version>_<arch>.deb (talvkit).

# Everything installed belongs to the programs' package unless it says otherwise.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME programs)
set(SUITE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/talvorn)
# Folders made by the install get 0755 whatever the umask, so the package's list never varies.
set(SUITE_DIR_MODE OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${SUITE_DIR_MODE})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${SUITE_DIR_MODE})

# The pages show the build's own release date, both as transfer files carry it (month first)
# and as the title shows it (day first).
string(REGEX REPLACE "^(..)-(..)-(....)$" "\\2-\\1-\\3" SUITE_DISPLAY_DATE "${SUITE_BUILD_DATE}")
string(REGEX REPLACE "^(..)-(..)-(....)$" "\\3-\\1-\\2" SUITE_MAN_DATE "${SUITE_BUILD_DATE}")

find_program(SUITE_GZIP gzip REQUIRED)
set(SUITE_MAN_GZ)
foreach(page talvorn.1 talvcfg.1 quentrix.1 talvorn.cfg.5 talvkit.1)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  # gzip -n keeps the name and time out of the file, so a rebuild gives the same bytes.
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND ${SUITE_GZIP} -9nc ${page} > ${page}.gz
    DEPENDS ${CMAKE_BINARY_DIR}/man/${page}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/man)
  list(APPEND SUITE_MAN_GZ ${CMAKE_BINARY_DIR}/man/${page}.gz)
  string(REGEX MATCH "[0-9]$" section ${page})
  if(page STREQUAL "talvkit.1")
    set(component kit)
  else()
    set(component programs)
  endif()
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${SUITE_MAN_GZ})

install(FILES README.md DESTINATION ${SUITE_DOC_DIR} COMPONENT programs)
install(DIRECTORY examples/ DESTINATION ${SUITE_DOC_DIR}/examples COMPONENT programs)

# The package version is the programs' own version text where Debian can take it as one.
if(SUITE_VERSION_TEXT MATCHES "^[0-9][A-Za-z0-9.+~]*$")
  set(CPACK_PACKAGE_VERSION ${SUITE_VERSION_TEXT})
else()
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvorn)
set(CPACK_PACKAGE_VENDOR "TALVORN suite")
set(CPACK_PACKAGE_CONTACT "BBS sysop <root@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep a PCBoard BBS's user files in step with a KOVA user database")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs kit)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME talvorn)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
    "keep a PCBoard BBS's user files in step with a KOVA user database
 talvorn imports the KOVA transfer file USERS.KVA into PCBoard's user files,
 talvcfg edits its configuration TALVORN.CFG, and quentrix exports PCBoard's
 users into a new KOVA database USERS.NEW. Examples for systemd, cron and
 logrotate are in /usr/share/doc/talvorn/examples.")
set(CPACK_DEBIAN_KIT_PACKAGE_NAME talvorn-kit)
set(CPACK_DEBIAN_KIT_DESCRIPTION
    "installation kit and file dump tool for the TALVORN suite
 talvkit writes test and demo PCBoard/KOVA installations and prints PCBoard's,
 TALVORN's and KOVA's files as readable text.")
set(CPACK_DEBIAN_KIT_PACKAGE_SECTION admin)
include(CPack)
