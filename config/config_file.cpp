// Opening, creating and saving TALVORN.CFG.
#include "config/config_file.h"

namespace talvcfg {

ConfigRecord OpenConfig(platform::RecordFile& file, const std::string& path,
                        std::string_view default_ident) {
  if (!file.Open(path, platform::OpenReadWrite)) {
    // The new file is read back through the handle that made it, so there is no second open
    // that could fail after the file exists.
    file.Create(path);
    file.Write(ConfigRecord::Defaults(default_ident).bytes());
    file.Flush();
  }
  ConfigRecord::Bytes bytes{};
  file.Seek(0);
  file.Read(bytes);
  file.Seek(0);
  return ConfigRecord(bytes);
}

void SaveConfig(platform::RecordFile& file, const ConfigRecord& record) {
  file.Seek(0);
  file.Write(record.bytes());
  file.Flush();
}

}  // namespace talvcfg
