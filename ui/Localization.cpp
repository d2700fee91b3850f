/*
 * Loads translation tables into per-context state and answers lookups from them. Init runs in
 * resumable steps: it reads the two table files, chooses a language and passes it to
 * ChangeLanguage, which stores the choice, loads the font and tells the registered texts to
 * refresh. Lookups give an empty string for anything they can't find. Formatting builds on
 * GetString, and FormatComposite itself touches no shared state.
 */
#include "ui/Localization.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "core/GameLog.h"
#include "core/GameResource.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/Prefs.h"
#include "platform/json/Parse.h"
#include "platform/text/FontLibrary.h"
#include "ui/LocalizedText.h"

namespace korvo {

namespace {

constexpr std::string_view kTableFile = "Localization/Localization.json";
constexpr std::string_view kTipsFile = "Json/SystemTips.json";
constexpr std::string_view kMissingTable = "Localization模块无效，因为没有获取到表格文件json";
constexpr std::string_view kParseFailed = "Localization模块无效，解析json失败：";
constexpr std::string_view kDuplicateId = "翻译表字段重复：";

using Table = std::unordered_map<std::string, std::string>;

// The codes in languageKeys, phraseOrder, phrases and fields are lower-cased and added together by
// LoadJson, so a code found in one is expected in the others.
struct State {
  bool tablesLoaded = false;  // `_phrases` exists
  bool languagesSet = false;  // `_languageKeys` exists
  std::vector<std::string> languageKeys;
  std::vector<std::string> phraseOrder;  // codes of `phrases` in insertion order
  std::unordered_map<std::string, Table> phrases;
  std::unordered_map<std::string, std::string> fields;  // code -> column name
  std::unordered_map<std::string, std::shared_ptr<assets::FontAsset>> fonts;
  std::string language{Localization::kDefaultLanguage};
  std::vector<engine::Ref<LocalizedText>> texts;
  // Init's progress: the next step to run, and whether a run is alive right now.
  int initStep = 0;
  bool initRunning = false;
};

// The current context's: a new context starts with no tables, no language and no texts.
State& G() {
  return engine::Context::Current().Slot<State>();
}

std::string Lower(std::string_view s) {
  // Changes ASCII letters alone, so the result doesn't depend on the locale and UTF-8 sequences
  // stay intact.
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  size_t at = 0;
  while ((at = s.find(from, at)) != std::string::npos) {
    s.replace(at, from.size(), to);
    // Continues after the inserted text, so a replacement is not replaced again: four quotes
    // become two, where rescanning from the same place would leave one.
    at += to.size();
  }
}

// A cell's text: strings as they are, other values printed as JSON; null and missing absent.
bool CellText(const nlohmann::ordered_json& row, const std::string& member, std::string& out) {
  auto it = row.find(member);
  if (it == row.end() || it->is_null()) return false;
  out = it->is_string() ? it->get<std::string>() : it->dump();
  return true;
}

// The row's id: its "ID" value printed as JSON, without the quotes of a string.
std::string PrintedId(const nlohmann::ordered_json& row) {
  auto it = row.find("ID");
  if (it == row.end() || it->is_null()) return "";
  std::string s = it->dump();
  // A string id loses its quotes but keeps its JSON escapes. The number 12 and the string "12"
  // give the same id.
  if (it->is_string()) s = s.substr(1, s.size() - 2);
  return s;
}

// Clears the running mark when Init's frame goes, finished or destroyed with its host.
struct InitRunGuard {
  InitRunGuard() { G().initRunning = true; }
  ~InitRunGuard() { G().initRunning = false; }
  InitRunGuard(const InitRunGuard&) = delete;
  InitRunGuard& operator=(const InitRunGuard&) = delete;
};

// Counts the bytes that don't continue a UTF-8 sequence, so a two-byte letter counts once when a
// column is padded.
size_t CodePoints(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

std::unordered_map<std::string, std::shared_ptr<assets::FontAsset>>& Localization::_fonts() {
  return G().fonts;
}
const std::vector<std::string>& Localization::_languageKeys() {
  return G().languageKeys;
}
bool Localization::LanguagesSet() {
  return G().languagesSet;
}
const std::string& Localization::CurrentLanguage() {
  return G().language;
}
bool Localization::TablesLoaded() {
  return G().tablesLoaded;
}
size_t Localization::TextCount() {
  return G().texts.size();
}

engine::Routine Localization::Init() {
  // Step 3 marks a finished load.
  if (G().initRunning || G().initStep >= 3) co_return;
  InitRunGuard running;
  if (G().initStep == 0) {
    // Set before reading, so lookups consult whatever has been stored even if a file fails or the
    // run stops between steps.
    G().tablesLoaded = true;
    LoadJson(kTableFile);
    // Advanced before the wait: if the host goes away during it, the next run doesn't read this
    // file again and report its ids as duplicates.
    G().initStep = 1;
    co_await engine::WaitSeconds{0.01f};
  }
  if (G().initStep == 1) {
    LoadJson(kTipsFile);
    G().initStep = 2;
    co_await engine::WaitSeconds{0.01f};
  }
  G().initStep = 3;
  // Must follow the loading, because ChooseLanguage accepts a language by its font entry in the
  // tables.
  ChangeLanguage(ChooseLanguage());
}

bool Localization::LoadJson(std::string_view jsonFile) {
  auto asset = GameResource::LoadRes<assets::TextAsset>(jsonFile, MatchMode::TextAsset);
  if (!asset) {
    GameLog::Error(kMissingTable);
    return false;
  }
  try {
    const engine::Result<nlohmann::ordered_json> parsed = json::ParseValue(asset->text());
    // Parse errors and wrong shapes are both thrown, so they share the one log message in the
    // catch below.
    if (!parsed) throw std::runtime_error(parsed.error());
    const nlohmann::ordered_json& doc = parsed.value();
    if (!doc.is_object()) throw std::runtime_error("the table is not a JSON object");
    // The first file that parses to an object decides the languages. The mark is set before the
    // row is read, so a bad or absent Key row is not made up for by a later file.
    if (!G().languagesSet) {
      G().languagesSet = true;
      auto key = doc.find("Key");
      if (key != doc.end() && !key->is_null()) {
        if (!key->is_object()) throw std::runtime_error("the language row Key is not an object");
        // Counts columns from the row's size, taking one member to be something other than a
        // language: with "ID", "lag1" and "lag2" the size is 3 and k runs over 1 and 2.
        for (size_t k = 1; k < key->size(); ++k) {
          const std::string field = "lag" + std::to_string(k);
          std::string code;
          if (!CellText(*key, field, code))
            throw std::runtime_error("the language row has no " + field);
          code = Lower(code);
          // Compared after lower-casing, so "zh-CN" and "zh-cn" in one row collide. Codes read
          // before the throw stay.
          if (G().phrases.count(code)) throw std::runtime_error("language " + code + " repeated");
          G().phrases.emplace(code, Table{});
          G().phraseOrder.push_back(code);
          G().fields[code] = field;
          G().languageKeys.push_back(code);
        }
      }
    }
    // The Key row passes through here as well and is stored like any other row. A row that isn't
    // an object ends the load, leaving earlier rows in place.
    for (const auto& [name, row] : doc.items()) {
      if (!row.is_object()) throw std::runtime_error("the row " + name + " is not an object");
      const std::string id = PrintedId(row);
      for (const std::string& code : G().phraseOrder) {
        Table& table = G().phrases[code];
        // The first text for an id wins, also across files. The check is made per language, so one
        // repeated row can log several warnings.
        if (table.count(id)) {
          GameLog::Warning(std::string(kDuplicateId) + id);
          continue;
        }
        std::string cell;
        const bool present = CellText(row, G().fields[code], cell);
        // An absent cell is stored as an empty text, so the id counts as taken and a later
        // duplicate can't fill it.
        table.emplace(id, _getExactValue(present ? &cell : nullptr));
      }
    }
    return true;
  } catch (const std::exception& e) {
    GameLog::Error(std::string(kParseFailed) + e.what());
    return false;
  }
}

std::string Localization::_getExactValue(const std::string* val) {
  if (!val || val->empty() || *val == "//") return "";
  std::string s = *val;
  // Enclosing quotes go before doubled ones are joined, so "say ""hi""" becomes say "hi". The size
  // check keeps a lone quote, which is both front and back.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  ReplaceAll(s, "\"\"", "\"");
  ReplaceAll(s, "\\n", "\n");
  return s;
}

std::string Localization::ChooseLanguage() {
  std::string code = engine::Prefs::HasKey(kLanguagePref) ? engine::Prefs::GetString(kLanguagePref)
                                                          : DeviceCulture();
  // A language is usable when it has a non-empty font entry. The default is taken without that
  // check.
  if (code.empty() || GetLagString(code, kFontId).empty()) code = kDefaultLanguage;
  return code;
}

void Localization::ChangeLanguage(std::string_view lang) {
  G().language = Lower(lang);
  // The fallback is stored as well, so after Init the next choice starts from this preference
  // rather than the device culture.
  engine::Prefs::SetString(kLanguagePref, G().language);
  // Loaded before the texts are told to refresh. A missing font doesn't undo the language change.
  checkLoadFont(G().language);
  if (!G().tablesLoaded || G().texts.empty()) return;
  // SetText only schedules; the copy keeps the walk safe from registrations meanwhile.
  const auto texts = G().texts;
  for (const auto& t : texts)
    if (t) t->SetText();
}

std::string Localization::GetString(std::string_view key) {
  if (!G().tablesLoaded) return "";
  // The current language is already lower-cased by ChangeLanguage, so it is looked up directly.
  auto table = G().phrases.find(G().language);
  if (table == G().phrases.end()) return "";
  auto it = table->second.find(std::string(key));
  return it == table->second.end() ? "" : it->second;
}

std::string Localization::GetString(std::string_view key, std::string_view defStr) {
  std::string s = GetString(key);
  // An empty cell counts as missing, so a "//" cell also shows the default.
  return s.empty() ? std::string(defStr) : s;
}

std::string Localization::GetFormatString(std::string_view key,
                                          const std::vector<std::string>& args) {
  // An unknown key gives an empty format, which formats to an empty string without an error.
  const std::string format = GetString(key);
  std::string out;
  bool tooLong = false;
  if (FormatComposite(format, args, out, &tooLong)) return out;
  if (tooLong)
    engine::Console::Error("Localization: format of " + std::string(key) + " makes more than " +
                           std::to_string(kMaxFormatOutput) + " bytes");
  else
    engine::Console::Error("Localization: malformed format in " + std::string(key) + ": " + format);
  return format;
}

std::string Localization::GetLagString(std::string_view lag, std::string_view key) {
  if (!G().tablesLoaded) return "";
  auto table = G().phrases.find(Lower(lag));
  if (table == G().phrases.end()) return "";
  auto it = table->second.find(std::string(key));
  return it == table->second.end() ? "" : it->second;
}

std::shared_ptr<assets::FontAsset> Localization::checkLoadFont(std::string_view name) {
  const std::string code = Lower(name);
  // Successful loads are cached; a failed one is not, so the next call tries again.
  if (auto it = G().fonts.find(code); it != G().fonts.end()) return it->second;
  const std::string file = GetLagString(code, kFontId);
  if (file.empty()) return nullptr;
  auto font = GameResource::LoadRes<assets::FontAsset>("Font/" + file, MatchMode::Other);
  if (!font) {
    engine::Console::Error("load font error:" + file);
    return nullptr;
  }
  G().fonts.emplace(code, font);
  engine::Console::Log("Localization load font " + code + " : " + font->Name());
  // Texts name their font; the font library draws it under the asset's name.
  text::FontLibrary& library = text::FontLibrary::Current();
  // Languages may share a font, so the library is asked first. A font that can't be drawn is still
  // cached and returned.
  if (!library.Find(font->Name()) && !library.LoadFromBytes(font->Name(), font->bytes()))
    engine::Console::Warning("Localization: font " + font->Name() + " cannot be drawn");
  return font;
}

std::shared_ptr<assets::FontAsset> Localization::CheckChangeFont(std::string_view curFont) {
  auto f = checkLoadFont(G().language);
  // The null result covers both an unchanged font and one that could not be loaded.
  if (!f || f->Name() == curFont) return nullptr;
  return f;
}

void Localization::AddText(LocalizedText& lt) {
  // Adds without looking for duplicates, while DelText removes one entry per call, so the calls
  // must be balanced.
  G().texts.emplace_back(lt);
}

void Localization::DelText(LocalizedText& lt) {
  auto it =
      std::find_if(G().texts.begin(), G().texts.end(), [&lt](const engine::Ref<LocalizedText>& r) {
        return r.SameTarget(engine::Ref<LocalizedText>(lt));
      });
  if (it != G().texts.end()) G().texts.erase(it);
}

bool Localization::FormatComposite(std::string_view format, const std::vector<std::string>& args,
                                   std::string& out, bool* tooLong) {
  constexpr long kMaxWidth = 1000000;
  if (tooLong) *tooLong = false;
  // Widths and repeated arguments amplify: a few bytes of format could ask for gigabytes.
  auto fits = [&](size_t more, size_t used) {
    // Subtracts instead of adding, so huge sizes can't wrap round. With 1048570 bytes used, 6 more
    // fit and 7 don't.
    if (more <= kMaxFormatOutput && used <= kMaxFormatOutput - more) return true;
    if (tooLong) *tooLong = true;
    return false;
  };
  std::string result;
  size_t i = 0;
  const size_t n = format.size();
  auto digits = [&](long& v) {
    const size_t start = i;
    v = 0;
    while (i < n && format[i] >= '0' && format[i] <= '9') {
      v = v * 10 + (format[i] - '0');
      // Checked after each digit, so v never grows far enough to overflow a 32-bit long.
      if (v > kMaxWidth) return false;
      ++i;
    }
    // At least one digit is required, which makes "{}" malformed.
    return i > start;
  };
  auto spaces = [&] {
    while (i < n && format[i] == ' ') ++i;
  };
  while (i < n) {
    const char c = format[i];
    // A doubled brace stands for itself; a single closing brace outside a placeholder is
    // malformed.
    if (c == '}') {
      if (i + 1 < n && format[i + 1] == '}') {
        if (!fits(1, result.size())) return false;
        result += '}';
        i += 2;
        continue;
      }
      return false;
    }
    if (c != '{') {
      if (!fits(1, result.size())) return false;
      result += c;
      ++i;
      continue;
    }
    if (i + 1 < n && format[i + 1] == '{') {
      if (!fits(1, result.size())) return false;
      result += '{';
      i += 2;
      continue;
    }
    ++i;
    long index = 0;
    // No spaces are skipped before the index, so "{ 0}" is refused while "{0 }" is accepted.
    if (!digits(index) || static_cast<size_t>(index) >= args.size()) return false;
    spaces();
    long width = 0;
    bool left = false;
    if (i < n && format[i] == ',') {
      ++i;
      spaces();
      if (i < n && format[i] == '-') {
        left = true;
        ++i;
      }
      if (!digits(width)) return false;
      spaces();
    }
    if (i < n && format[i] == ':') {
      // The format part applies to numbers; the arguments are texts, so it is skipped.
      ++i;
      while (i < n && format[i] != '}') {
        if (format[i] == '{') return false;
        ++i;
      }
    }
    if (i >= n || format[i] != '}') return false;
    ++i;
    const std::string& arg = args[static_cast<size_t>(index)];
    const size_t len = CodePoints(arg);
    // For "ab", "{0,5}" puts three spaces in front and "{0,-5}" puts them behind. An argument
    // longer than the width is kept whole.
    const size_t pad = static_cast<size_t>(width) > len ? static_cast<size_t>(width) - len : 0;
    if (!fits(pad, result.size()) || !fits(arg.size(), result.size() + pad)) return false;
    if (!left) result.append(pad, ' ');
    result += arg;
    if (left) result.append(pad, ' ');
  }
  // Assigned at the very end, so the early returns leave out untouched.
  out = std::move(result);
  return true;
}

std::string Localization::DeviceCulture() {
  std::string name;
  // The first variable that is set and not empty wins, even if it names the C locale.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      name = v;
      break;
    }
  }
  // Cuts off encoding and modifier before the comparison, so "C.UTF-8" counts as C and
  // "de_DE@euro" ends as "de-DE".
  name = name.substr(0, name.find_first_of(".@"));
  if (name == "C" || name == "POSIX") return "";
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

}  // namespace korvo
