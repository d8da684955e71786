// quentrix: builds the new KOVA database USERS.NEW from USERS.KDB and PCBoard's USERS.
#include "export/export_driver.h"
#include "export/program_info.h"
#include "platform/program_main.h"

int main(int argc, char** argv) {
  return platform::RunProgram(argc, argv, quentrix::QuentrixProgramInfo(), quentrix::RunExport);
}
