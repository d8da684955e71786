# Manual pages, the sysop's examples and the Debian packages:
#   cmake --preset package && cmake --build --preset package && cpack --preset deb
# writes build/package/packages/talvorn_<version>_<arch>.deb (talvorn, talvcfg, quentrix, their
# manual pages, the README and the examples, the folder /etc/talvorn) and
# talvorn-kit_<version>_<arch>.deb (talvkit). Each carries the licence as its copyright file and
# the changelog.

# The Windows build makes a zip instead (cmake/WindowsPackage.cmake).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackage.cmake)
  return()
endif()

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
install(DIRECTORY examples/ DESTINATION ${SUITE_DOC_DIR}/examples COMPONENT programs
        PATTERN windows EXCLUDE)
# The installed system's home of TALVORN.CFG and TALVORN.ADD: made by the package, root's.
if(SUITE_SETTINGS_DIR)
  install(DIRECTORY DESTINATION ${SUITE_SETTINGS_DIR} COMPONENT programs)
endif()

# The package version is the programs' own version text where Debian can take it as one.
if(SUITE_VERSION_TEXT MATCHES "^[0-9][A-Za-z0-9.+~]*$")
  set(CPACK_PACKAGE_VERSION ${SUITE_VERSION_TEXT})
else()
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
endif()
# Who answers for the packages. The default is a stand-in that reaches no one: a distributor sets
# its own contact.
set(SUITE_PACKAGE_MAINTAINER "TALVORN suite developers <talvorn-dev@talvorn-suite.invalid>"
    CACHE STRING "Maintainer of the Debian packages: Name <address>")

# The changelog's date is the release date, with its day of the week:
# "12-01-2026" -> "Tue, 01 Dec 2026 00:00:00 +0000".
string(REGEX MATCH "^0?([0-9]+)-0?([0-9]+)-([0-9]+)$" _date "${SUITE_BUILD_DATE}")
set(_month ${CMAKE_MATCH_1})
set(_day ${CMAKE_MATCH_2})
set(_year ${CMAKE_MATCH_3})
set(_month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
math(EXPR _index "${_month} - 1")
list(GET _month_offsets ${_index} _offset)
set(_y ${_year})
if(_month LESS 3)
  math(EXPR _y "${_y} - 1")
endif()
math(EXPR _weekday "(${_y} + ${_y} / 4 - ${_y} / 100 + ${_y} / 400 + ${_offset} + ${_day}) % 7")
set(_weekdays Sun Mon Tue Wed Thu Fri Sat)
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET _weekdays ${_weekday} _weekday_name)
list(GET _months ${_index} _month_name)
string(SUBSTRING "${SUITE_BUILD_DATE}" 3 2 _day_text)
set(SUITE_CHANGELOG_DATE "${_weekday_name}, ${_day_text} ${_month_name} ${_year} 00:00:00 +0000")
# The same day in seconds since 1970, the packages' file times outside a git checkout.
if(_month GREATER 2)
  math(EXPR _march_month "${_month} - 3")
else()
  math(EXPR _march_month "${_month} + 9")
endif()
math(EXPR _year_days "(153 * ${_march_month} + 2) / 5 + ${_day} - 1")
math(EXPR _days "${_y} * 365 + ${_y} / 4 - ${_y} / 100 + ${_y} / 400 + ${_year_days} - 719468")
math(EXPR SUITE_RELEASE_EPOCH "${_days} * 86400")

configure_file(cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
configure_file(cmake/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND ${SUITE_GZIP} -9nc changelog > changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/debian)
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
foreach(package talvorn talvorn-kit)
  if(package STREQUAL "talvorn")
    set(component programs)
  else()
    set(component kit)
  endif()
  install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

# At cpack time: the tools the package step needs are there, the build has the hardening flags,
# the file times are the last commit's, and the programs are stripped as Debian strips them.
set(SUITE_SOURCE_DIR ${CMAKE_SOURCE_DIR})
configure_file(cmake/debian/cpack_settings.cmake.in ${CMAKE_BINARY_DIR}/debian/cpack_settings.cmake
               @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/debian/cpack_settings.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/debian/strip.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvorn)
set(CPACK_PACKAGE_VENDOR "The TALVORN suite developers")
set(CPACK_PACKAGE_CONTACT "${SUITE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs kit)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Each package's first line is its own synopsis, the lines after it its long description. They
# are written without the leading blank and with an empty line between paragraphs: CPack indents
# every line by one blank and turns an empty one into " .", whatever it is given.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME talvorn)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
    "sync a PCBoard BBS's users with a KOVA user database
Three sysop utilities for a PCBoard bulletin-board system whose users are
also kept in a KOVA user database: talvorn imports the KOVA transfer file
USERS.KVA into PCBoard's user files through a crash-safe journal, talvcfg
edits its configuration TALVORN.CFG in a full-screen form, and quentrix
exports PCBoard's users into a new KOVA database USERS.NEW.

They run in a terminal or from cron and systemd. Examples for both, and for
logrotate, are in /usr/share/doc/talvorn/examples.")
set(CPACK_DEBIAN_KIT_PACKAGE_NAME talvorn-kit)
set(CPACK_DEBIAN_KIT_DESCRIPTION
    "test installations and file dumps for the TALVORN suite
talvkit writes whole PCBoard and KOVA installations from a short description
(for tests, and the demo one), and prints the files of PCBoard, TALVORN and
KOVA as readable text, never showing passwords or site addends.")
set(CPACK_DEBIAN_KIT_PACKAGE_SECTION admin)
include(CPack)
