# Cross-compiling the programs for 64-bit Windows with Debian's mingw-w64 (posix threads, so
# std::thread and std::mutex work). Everything is linked statically: each .exe runs on a plain
# Windows 10 or later without the compiler's DLLs. Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Windows 10 and later: the calls of its own (POSIX-style removal, virtual-terminal consoles).
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
# Programs of the build (the banner maker, the tests) run under Wine with a prefix of the build's
# own, without Wine's debug chatter and without the offer to install its .NET and HTML parts.
find_program(SUITE_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(SUITE_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(SUITE_WINE64 AND SUITE_WINESERVER)
  set(_wine_run ${CMAKE_BINARY_DIR}/wine-run)
  file(WRITE ${_wine_run} "#!/bin/sh\n"
       ": \"\${WINEPREFIX:=${CMAKE_BINARY_DIR}/wine}\" \"\${WINEDEBUG:=-all}\"\n"
       ": \"\${WINEDLLOVERRIDES:=mscoree,mshtml=}\"\n"
       "export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES\n"
       "# A new prefix answers as Windows 10 does.\n"
       "[ -d \"\$WINEPREFIX\" ] || ${SUITE_WINE64} winecfg /v win10 </dev/null >/dev/null 2>&1\n"
       "# Wine's services, which a new server's first program starts with that program's streams,\n"
       "# would hold its output open until the server ends, and ctest waits for a test's output\n"
       "# to end. So whoever starts the server boots it on /dev/null first, under a lock that\n"
       "# the programs starting at the same time wait for.\n"
       "exec 9>\"\$WINEPREFIX/.boot-lock\"\n"
       "flock 9\n"
       "if ${SUITE_WINESERVER} -p60 </dev/null >/dev/null 2>&1 9>&-; then\n"
       "  ${SUITE_WINE64} wineboot </dev/null >/dev/null 2>&1 9>&-\n"
       "fi\n"
       "exec 9>&-\n"
       "exec ${SUITE_WINE64} \"$@\"\n")
  file(CHMOD ${_wine_run} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_wine_run})
endif()
