// The configuration screen: the background, title, version and banner lines, the framed box
// with the labels and values, the form over the record's fields, and the read-back.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/banner.h"
#include "common/screen.h"
#include "config/config_record.h"
#include "config/edit_context.h"
#include "config/form.h"

namespace talvcfg {

// Draws the whole screen for record; banner texts are unscrambled here, where they are shown.
void DrawConfigScreen(platform::Console& console, common::OffScreenImage& image,
                      const common::Banner& banner, const ConfigRecord& record);

// The form's fields, by which they are read back.
enum ConfigFieldId {
  LogPathField = 1,
  KovaPathField,
  BasicSecurityField,
  SiteNumberField,
  PageLengthField,
  ExpertModeField,
  DeleteFlagField,
  ProtocolField,
  kConfigFieldIds,
};

// The form's fields in Tab order; the site number only when it is editable.
std::vector<FieldItem> ConfigFields(const ConfigRecord& record);

// The form of the configuration screen, holding the fields of ConfigFields(record) and the exit
// keys F1 and F2. F2 opens the attribute pop-up on the record; a number field, once left, shows
// the number it stores.
class ConfigForm : public Form {
 public:
  ConfigForm(EditContext& context, ConfigRecord& record);
  // The character a one-character field last held when it was left with one, its initial
  // character until then; an emptied field stands for it.
  std::uint8_t HeldChar(ConfigFieldId id) const;

 protected:
  void OnExitKey() override;
  void AfterField() override;

 private:
  void Hold(const FieldItem& field);
  ConfigRecord& record_;
  std::array<std::uint8_t, kConfigFieldIds> held_{};  // by id
};

// Copies the edited fields into record. Basic Security and Page Length above 255 store 255; a
// site number outside 1..80 stores 1; a one-character field stores its character upper-cased,
// or when emptied the character it last held.
void ReadBackFields(const ConfigForm& form, ConfigRecord& record);

// Runs the form over record until Esc and reads the fields back into it.
void EditConfig(EditContext& context, ConfigRecord& record);

}  // namespace talvcfg
