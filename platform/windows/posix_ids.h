// Windows has no user numbers: a file's rights come from its rights list, and every file shows
// owner 0 (platform/windows/host_file_system.cpp). The few POSIX calls for the running account
// that shared code makes answer 0 to match, so an owner test holds as on a board the run owns.
// Included ahead of every source of the Windows build.
#pragma once

#ifdef _WIN32
inline unsigned geteuid() { return 0; }
inline unsigned getuid() { return 0; }
#endif
