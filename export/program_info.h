// What quentrix says for --help and --version.
#pragma once

#include "platform/program_main.h"

namespace quentrix {

platform::ProgramInfo QuentrixProgramInfo();

}  // namespace quentrix
