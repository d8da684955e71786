// What a program's driver gets from the platform: by reference, in one struct; no globals.
#pragma once

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace platform {

struct Services {
  Console& console;
  FileSystem& files;
  System& system;
};

}  // namespace platform
