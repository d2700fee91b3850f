#pragma once
// The process's UI text table: translation tables per language, the current language, one font
// per language, and the registered LocalizedText components that follow language changes.
//
// Tables come from two JSON text assets of package "Main" ("Localization/Localization.json",
// then "Json/SystemTips.json"). A file is an object of rows; the row named "Key" lists the
// language codes ("lag1", "lag2", ...), each row maps "ID" to one text per language column.
// Language codes are lower-cased when read, and every lookup by language lower-cases its
// argument, so "zh-CN" in a table, a stored preference or the device culture is one language.
//
// State lives until the engine context ends (a shutdown hook resets it). Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/assets/AssetTypes.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"

namespace korvo {

class LocalizedText;

class Localization {
 public:
  static constexpr std::string_view kDefaultLanguage = "zh-cn";
  static constexpr std::string_view kLanguagePref = "Localization.language";
  static constexpr std::string_view kFontId = "_Font";

  // Per-language font cache (by normalised code); exists, empty, from the start.
  static std::unordered_map<std::string, std::shared_ptr<assets::FontAsset>>& _fonts();
  // The languages in column order; empty until the first table file that parses sets them.
  static const std::vector<std::string>& _languageKeys();
  static bool LanguagesSet();

  static const std::string& CurrentLanguage();
  static bool TablesLoaded();

  // The one-time loading routine, started by the game logic on a scene component. A start
  // while another one runs, or after one finished, ends at once. A run whose host was
  // destroyed between its steps leaves the rest to the next start, which carries on from the
  // first step not yet done.
  static engine::Routine Init();

  // Reads one table file into the tables; false when it is missing or does not parse (what was
  // stored before the failure stays).
  static bool LoadJson(std::string_view jsonFile);

  // Makes `lang` (lower-cased) current, stores it, loads its font and refreshes every text.
  static void ChangeLanguage(std::string_view lang);

  static std::string GetString(std::string_view key);
  static std::string GetString(std::string_view key, std::string_view defStr);
  // GetString(key) as a composite format: {0}, {1,-8}, {2:fmt} (fmt ignored), "{{" and "}}".
  // A malformed format (or an index past `args`), or one whose output would pass
  // kMaxFormatOutput, logs an error and gives the text unformatted.
  static std::string GetFormatString(std::string_view key, const std::vector<std::string>& args);
  static std::string GetLagString(std::string_view lag, std::string_view key);

  // The current language's font when its name differs from `curFont`; nullptr otherwise.
  static std::shared_ptr<assets::FontAsset> CheckChangeFont(std::string_view curFont);

  static void AddText(LocalizedText& lt);
  static void DelText(LocalizedText& lt);
  static size_t TextCount();

  // Value clean-up of a table cell (exposed for tests): "//" and "" give "", one pair of
  // enclosing double quotes is dropped, `""` becomes `"`, backslash-n becomes a line feed.
  static std::string _getExactValue(const std::string* val);

  // Most bytes one formatting may produce; a format that would make more is refused.
  static constexpr size_t kMaxFormatOutput = 1 << 20;

  // The composite formatting itself; false (out untouched) when `format` is malformed or its
  // output would exceed kMaxFormatOutput (then *tooLong is set).
  static bool FormatComposite(std::string_view format, const std::vector<std::string>& args,
                              std::string& out, bool* tooLong = nullptr);

  // The device's user-interface culture name from LC_ALL, LC_MESSAGES or LANG ("zh_CN.UTF-8"
  // gives "zh-CN"); "" for the C/POSIX locale or when none is set.
  static std::string DeviceCulture();

 private:
  static std::shared_ptr<assets::FontAsset> checkLoadFont(std::string_view name);
  static std::string ChooseLanguage();
};

}  // namespace korvo
