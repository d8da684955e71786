// What shared code takes from POSIX and Windows lacks, included ahead of every source of the
// Windows build. Windows has no user numbers: a file's rights come from its rights list and every
// file shows owner 0 (platform/windows/host_file_system.cpp), so the calls for the running
// account answer 0 to match, and an owner test holds as on a board the run owns. Windows reports
// a full quota as a full disk: EDQUOT is a number no call gives.
#pragma once

#ifdef _WIN32
#include <errno.h>

inline unsigned geteuid() { return 0; }
inline unsigned getuid() { return 0; }
#ifndef EDQUOT
#define EDQUOT 122
#endif
#endif
