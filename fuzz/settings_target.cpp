// The settings reader and writer under arbitrary files.
#include "corpus/tokenizer.h"
#include "fuzz/targets.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

namespace zindrel::fuzz {
namespace {

std::optional<Settings> read(std::string_view bytes) {
  ReadSettings map;
  Settings record;
  if (!read_in_settings_bytes(bytes, map, record)) return std::nullopt;
  settings_values(map, record);
  return record;
}

std::optional<std::string> differs(const Settings& a, const Settings& b) {
  for (std::size_t i = 0; i < kSettingCount; ++i)
    if (a.values[i] != b.values[i]) return "setting " + std::string(setting_keys()[i]) + " differs";
  if (a.files != b.files) return "FILE entries differ";
  if (a.ref_files != b.ref_files) return "REF entries differ";
  if (a.range_words != b.range_words) return "WORD entries differ";
  if (a.context_words != b.context_words) return "CONTEXT entries differ";
  if (a.file_search != b.file_search) return "FILE_SEARCH entries differ";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> settings_file(std::string_view input) {
  if (input.size() > 1 << 16) return std::nullopt;
  std::optional<Settings> first = read(input);
  if (!first) return std::nullopt;  // refused as a whole, which is allowed

  // Every interpretation of every setting is defined, whatever the file held.
  for (std::string_view key : setting_keys()) {
    const long n = first->number(key);
    if (auto range = setting_range(key); range && !range->contains(n)) return "number out of range for " + std::string(key);
    (void)first->flag(key);
  }
  Settings refused = *first;
  if (refuse_unusable_token_def(refused) && !token_class_for(refused)) return "the token_def put in place does not compile";

  // A file that was read exports; the export reads back; from then on the record and
  // the bytes stay as they are.
  auto once = settings_export_bytes(*first, "");
  if (!once) return "a file that was read does not export: " + once.error();
  std::optional<Settings> second = read(*once);
  if (!second) return "an export does not read back";
  auto twice = settings_export_bytes(*second, "");
  if (!twice) return "the export read back does not export";
  std::optional<Settings> third = read(*twice);
  if (!third) return "the second export does not read back";
  if (auto d = differs(*second, *third)) return "reading an export again changes it: " + *d;
  auto thrice = settings_export_bytes(*third, "");
  if (!thrice || *thrice != *twice) return "exporting the same record twice gives other bytes";
  return std::nullopt;
}

}  // namespace zindrel::fuzz
