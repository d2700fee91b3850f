/*
 * Turns JSON text into a Script and keeps the one in use. Text goes from Load through ParseText to
 * Parse, which starts from a Script full of defaults and overwrites only what the document
 * supplies. Its Readers and ReadList share one Problem: after the first failure Find yields null,
 * the remaining reads do nothing, and Parse returns that failure's text in place of the
 * half-filled Script. SdkScript holds the result in the SdkState, where Current fills it from the
 * default file unless Use has already put one there.
 */
#include "platform/sdk/SdkScript.h"

#include <fstream>
#include <limits>
#include <sstream>
#include <utility>

#include "platform/engine/Application.h"
#include "platform/engine/Console.h"
#include "platform/json/Parse.h"
#include "platform/sdk/SdkState.h"

namespace sdk {
namespace {

using Json = nlohmann::ordered_json;

// The first problem found in a script; every reader stops once there is one.
class Problem {
 public:
  bool none() const { return text_.empty(); }
  void Note(std::string text) {
    if (none()) text_ = std::move(text);
  }
  // Moves the text out, after which none() can no longer be relied on, so this comes last.
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

// Reads the members of one script object; the first problem wins and names its place.
class Reader {
 public:
  // Keeps references to the object and the Problem, so both must outlive the Reader.
  Reader(const Json& object, std::string where, Problem& problem)
      : object_(object), where_(std::move(where)), problem_(problem) {
    if (!object_.is_object()) Fail("is not an object");
  }

  bool ok() const { return problem_.none(); }

  // Reads into a local that starts at the current value, so an absent member keeps its default and
  // a negative count never reaches `out`. Zero is accepted.
  void Frames(const char* key, int& out) {
    int32_t v = out;
    Int(key, v);
    if (ok() && v < 0) Fail(std::string("\"") + key + "\" is negative");
    if (ok()) out = v;
  }
  void Int(const char* key, int32_t& out) {
    const Json* v = Find(key);
    if (!v) return;
    // The value is read as 64 bits before narrowing, so 2147483648 is refused instead of wrapping
    // to a negative number. A number written as 1.0 is a float to the JSON library and is refused
    // too.
    if (!v->is_number_integer() || v->get<int64_t>() < std::numeric_limits<int32_t>::min() ||
        v->get<int64_t>() > std::numeric_limits<int32_t>::max())
      return Fail(std::string("\"") + key + "\" is not a 32-bit integer");
    out = static_cast<int32_t>(v->get<int64_t>());
  }
  void Bool(const char* key, bool& out) {
    const Json* v = Find(key);
    if (!v) return;
    if (!v->is_boolean()) return Fail(std::string("\"") + key + "\" is not true or false");
    out = v->get<bool>();
  }
  void Text(const char* key, std::string& out) {
    const Json* v = Find(key);
    if (!v) return;
    if (!v->is_string()) return Fail(std::string("\"") + key + "\" is not a text");
    out = v->get<std::string>();
  }
  // One of `names`; returns its index, or `fallback` when the member is absent.
  size_t Choice(const char* key, std::initializer_list<const char*> names, size_t fallback) {
    const Json* v = Find(key);
    if (!v) return fallback;
    std::string list;
    size_t i = 0;
    // `i` counts the names already passed. For "minor" among "adult", "minor", "fail", "stop", the
    // first pass lists "adult" and raises `i` to 1, and the second returns 1. A value that is not
    // a string matches nothing and ends in the failure below.
    for (const char* name : names) {
      if (v->is_string() && *v == name) return i;
      list += (i++ ? ", " : "") + std::string(name);
    }
    Fail(std::string("\"") + key + "\" is not one of " + list);
    return fallback;
  }
  const Json* Find(const char* key) {
    if (!ok() || !object_.is_object()) return nullptr;
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }
  void Fail(const std::string& what) {
    if (ok()) problem_.Note(where_ + " " + what);
  }

 private:
  const Json& object_;
  std::string where_;
  Problem& problem_;
};

// An optional array member: each element read by `one`.
template <class T, class F>
void ReadList(const Json& doc, const char* key, std::vector<T>& out, Problem& problem, F one) {
  auto it = doc.find(key);
  if (it == doc.end() || !problem.none()) return;
  if (!it->is_array()) return problem.Note(std::string("\"") + key + "\" is not a list");
  for (size_t i = 0; i < it->size() && problem.none(); ++i) {
    // A fresh item per element, so omitted members take the struct's defaults and not the previous
    // element's values.
    T item;
    // The index goes into the place name, giving messages such as: ads[1] "frames" is negative.
    one(Reader((*it)[i], std::string(key) + "[" + std::to_string(i) + "]", problem), item);
    out.push_back(std::move(item));
  }
}

void ReadUser(const Json* v, OMUserInfo& user, const std::string& where, Problem& problem) {
  if (!v || !problem.none()) return;
  Reader r(*v, where + ".user", problem);
  r.Text("Token", user.Token);
  r.Text("OpenID", user.OpenID);
  // Int writes an int32_t, so the enum passes through one, seeded with the current value to keep
  // the default when the member is absent. The number is not compared with the enumerators.
  int32_t type = static_cast<int32_t>(user.LoginType);
  r.Int("LoginType", type);
  user.LoginType = static_cast<OMLoginType>(type);
  r.Text("NickName", user.NickName);
  r.Text("Avatar", user.Avatar);
  r.Bool("IsLogin", user.IsLogin);
  r.Text("Mobile", user.Mobile);
  r.Bool("IsRealNameVerified", user.IsRealNameVerified);
  r.Bool("IsAdult", user.IsAdult);
}

}  // namespace

engine::Result<Script> Script::Parse(const Json& doc) {
  Problem problem;
  Script s;
  // Copying the game steps below recurses over them.
  if (!json::WithinDepth(doc)) {
    problem.Note("the script nests objects or arrays more than " +
                 std::to_string(json::kMaxParseDepth) + " levels deep");
  } else if (!doc.is_object()) {
    problem.Note("the script is not a JSON object");
  }

  // The const operator[] requires the key to exist, hence the contains test first.
  if (problem.none() && doc.contains("init")) {
    Reader r(doc["init"], "init", problem);
    r.Frames("frames", s.init.frames);
    // A missing "result" falls back to index 0, which means success.
    s.init.ok = r.Choice("result", {"ok", "fail"}, 0) == 0;
    r.Text("DeviceID", s.init.info.DeviceID);
    r.Text("InstallID", s.init.info.InstallID);
    r.Text("KaID", s.init.info.KaID);
    r.Text("UserUniqueID", s.init.info.UserUniqueID);
    r.Int("code", s.init.code);
    r.Text("message", s.init.message);
  }
  if (problem.none()) {
    ReadList(doc, "login", s.login, problem, [&](Reader r, ScriptLogin& l) {
      r.Frames("frames", l.frames);
      r.Bool("box", l.box);
      l.ok = r.Choice("result", {"ok", "fail"}, 0) == 0;
      // `mode` is set only when the member is present; left unset, it stands for the mode of the
      // request.
      if (r.Find("mode")) {
        int32_t mode = 0;
        r.Int("mode", mode);
        l.mode = mode;
      }
      ReadUser(r.Find("user"), l.user, "login", problem);
      r.Int("code", l.code);
      r.Text("message", l.message);
    });
  }
  if (problem.none()) {
    ReadList(doc, "realName", s.realName, problem, [&](Reader r, ScriptRealName& n) {
      n.onInit = r.Choice("on", {"login", "init"}, 0) == 1;
      r.Frames("frames", n.frames);
      // The index is cast straight to the enum, so the names must stay in the order of
      // RealNameResult: "fail" is index 2, RealNameResult::Fail. The "show" names below depend on
      // AdShow in the same way.
      n.result =
          static_cast<RealNameResult>(r.Choice("result", {"adult", "minor", "fail", "stop"}, 0));
      r.Int("code", n.code);
      r.Text("message", n.message);
    });
  }
  if (problem.none()) {
    ReadList(doc, "ads", s.ads, problem, [&](Reader r, ScriptAd& a) {
      r.Frames("frames", a.frames);
      a.loadOk = r.Choice("load", {"ok", "fail"}, 0) == 0;
      r.Frames("cacheFrames", a.cacheFrames);
      a.show = static_cast<AdShow>(r.Choice("show", {"ok", "skip", "videoError", "fail"}, 0));
      r.Frames("showFrames", a.showFrames);
      r.Bool("verify", a.verify);
      r.Bool("click", a.click);
      r.Int("code", a.code);
      r.Text("message", a.message);
    });
  }
  if (problem.none() && doc.contains("feedback")) {
    Reader r(doc["feedback"], "feedback", problem);
    r.Frames("frames", s.feedback.frames);
    s.feedback.ok = r.Choice("result", {"ok", "fail"}, 0) == 0;
    r.Frames("closeFrames", s.feedback.closeFrames);
    r.Bool("success", s.feedback.success);
    r.Int("code", s.feedback.code);
    r.Text("message", s.feedback.message);
  }
  // Only the list itself is checked; its steps are kept as raw JSON, so an odd step does not
  // refuse the script.
  if (problem.none() && doc.contains("game")) {
    if (!doc["game"].is_array())
      problem.Note("\"game\" is not a list");
    else
      s.game = doc["game"];
  }
  if (!problem.none()) return engine::Fail(problem.Take());
  return s;
}

engine::Result<Script> Script::ParseText(const std::string& text) {
  engine::Result<Json> doc = json::ParseValue(text);
  if (!doc) return engine::Fail("the script is not JSON: " + doc.error());
  return Parse(doc.value());
}

engine::Result<Script> Script::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return engine::Fail("cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  engine::Result<Script> s = ParseText(text.str());
  if (!s) return engine::Fail(file.string() + ": " + s.error());
  return s;
}

// Replaces only the script; the counts of answers used so far in SdkState keep their values. A
// reference obtained earlier from Current sees the new content, and references to elements of the
// old lists must not be kept.
void SdkScript::Use(Script script) {
  detail::Sdk().script = std::move(script);
}

const Script& SdkScript::Current() {
  detail::SdkState& s = detail::Sdk();
  if (!s.script) {
    const std::filesystem::path file = engine::Application::persistentDataPath() / kDefaultFileName;
    // With an error code, exists reports false instead of throwing, so a path that cannot be
    // examined leads to the defaults.
    std::error_code ec;
    // Set before the file is tried, so a missing or refused file leaves defaults in place and
    // later calls neither read it nor report it again.
    s.script = Script{};
    if (std::filesystem::exists(file, ec)) {
      engine::Result<Script> loaded = Script::Load(file);
      if (loaded)
        s.script = std::move(loaded).value();
      else
        engine::Console::Error("[sdk] script refused, answering with defaults: " + loaded.error());
    }
  }
  return *s.script;
}

}  // namespace sdk
