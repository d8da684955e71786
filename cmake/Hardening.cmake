# Debian's hardening build flags for the release build, as dpkg-buildflags gives them with every
# hardening feature on (fortified functions, stack protector, relro and bind-now): the Debian
# packages are made from this build. The build type still chooses the optimisation and the debug
# information, so -O2 and -g are left out. Without dpkg-buildflags (dpkg-dev) the release build
# goes on without them; the package step refuses such a build.
set(SUITE_HARDENING_FLAGS "")
# They are for Debian's own ELF programs: the Windows build keeps mingw-w64's defaults.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT SUITE_SANITIZE AND NOT WIN32)
  find_program(SUITE_DPKG_BUILDFLAGS dpkg-buildflags NO_CACHE)
  if(SUITE_DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${SUITE_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^-(g|O[0-9s]?)$")
      if(kind STREQUAL "LDFLAGS")
        add_link_options(${flags})
      else()
        add_compile_options(${flags})
      endif()
      list(APPEND SUITE_HARDENING_FLAGS ${flags})
    endforeach()
  else()
    message(STATUS "dpkg-buildflags not found (dpkg-dev): release build without Debian's "
                   "hardening flags")
  endif()
endif()

# A program that cron starts for a run of a few milliseconds carries the C++ run-time library in
# itself: with bind-now, loading libstdc++ and resolving its symbols took more of a small run than
# the run's own work. The C library stays shared (the account lookups load its name services).
function(suite_quick_start target)
  if(NOT WIN32 AND NOT SUITE_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
