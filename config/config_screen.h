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

// The form's fields in Tab order; the site number only when it is editable.
std::vector<FieldItem> ConfigFields(const ConfigRecord& record);

// The form of the configuration screen: F2 opens the attribute pop-up on the record.
class ConfigForm : public Form {
 public:
  ConfigForm(EditContext& context, ConfigRecord& record);
  // Adds the fields of ConfigFields(record) and sets the exit keys F1 and F2.
  void AddConfigFields();
  // The character a one-character field last held when it was left with one, its initial
  // character until then; an emptied field stands for it.
  std::uint8_t HeldChar(int index) const { return held_[static_cast<std::size_t>(index)]; }

 protected:
  void OnExitKey() override;
  void AfterField() override;

 private:
  enum FieldKind { FieldText, FieldByte, FieldSite };
  ConfigRecord& record_;
  std::array<std::uint8_t, 256> held_{};
  std::array<FieldKind, 256> kinds_{};  // by Index
  int nodes_added_ = 1;                 // the Index the next added field gets
};

// Copies the edited fields into record. Basic Security and Page Length above 255 store 255; a
// site number outside 1..80 stores 1; a one-character field stores its character upper-cased,
// or when emptied the character it last held.
void ReadBackFields(const ConfigForm& form, ConfigRecord& record);

// Runs the form over record until Esc and reads the fields back into it.
void EditConfig(EditContext& context, ConfigRecord& record);

}  // namespace talvcfg
