/*
 * Builds JSON objects member by member and writes them, or an existing json::Node, as text. Each
 * Set reduces its value to a kind with either text or a child object, and Put stores it under the
 * key. ToString and ToNode then walk the members recursively, one producing text and the other a
 * node tree. Child objects are shared, not copied, so Set rejects a child that would close a
 * cycle; both walks need that to terminate.
 */
#include "core/GameJsonData.h"

#include <cmath>
#include <random>
#include <unordered_set>

#include "core/Exceptions.h"
#include "platform/engine/Format.h"

namespace korvo {
namespace {

std::string NewIdentifier() {
  // Process-wide: randomly seeded, so no context could tell it from a fresh one.
  static std::mt19937_64 generator{std::random_device{}()};
  uint64_t high = generator();
  uint64_t low = generator();
  // Replaces bits 12 to 15, which the loop below prints as the digit at i = 12, the first of the
  // third group.
  high = (high & ~0xF000ULL) | 0x4000ULL;                       // version 4
  low = (low & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
    uint64_t word = i < 16 ? high : low;
    // Takes the highest digit first: i = 0 shifts by 60 and i = 15 by 0, then i = 16 starts the
    // low word at 60 again.
    int shift = 60 - 4 * (i % 16);
    out += kHex[(word >> shift) & 0xF];
  }
  return out;
}

bool Reaches(const std::shared_ptr<GameJsonData::JsonObject>& from,
             const GameJsonData::JsonObject* target,
             std::unordered_set<const GameJsonData::JsonObject*>& seen) {
  if (from.get() == target) return true;
  // One child may sit under several parents; seen stops it from being searched again on each path.
  if (!seen.insert(from.get()).second) return false;
  for (const auto& m : from->members) {
    if (m.object && Reaches(m.object, target, seen)) return true;
  }
  return false;
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  out += GameJsonData::EscapeText(text);
  out += '"';
}

void AppendObject(std::string& out, const GameJsonData::JsonObject& object) {
  using Kind = GameJsonData::JsonObject::Kind;
  out += '{';
  bool first = true;
  for (const auto& m : object.members) {
    if (!first) out += ", ";
    first = false;
    AppendQuoted(out, m.key);
    out += ':';
    switch (m.kind) {
      case Kind::String:
        AppendQuoted(out, m.text);
        break;
      case Kind::Number:
        // Written without quotes. Digits, signs, points and exponents pass through EscapeText
        // unchanged.
        out += GameJsonData::EscapeText(m.text);
        break;
      case Kind::Null:
        out += "null";
        break;
      case Kind::Object:
        AppendObject(out, *m.object);
        break;
    }
  }
  out += '}';
}

void AppendNode(std::string& out, const json::Node& node) {
  if (node.IsObject()) {
    out += '{';
    for (size_t i = 0; i < node.Count(); ++i) {
      if (i > 0) out += ", ";
      AppendQuoted(out, node.KeyAt(i));
      out += ':';
      AppendNode(out, node.ValueAt(i));
    }
    out += '}';
  } else if (node.IsArray()) {
    out += '[';
    for (size_t i = 0; i < node.Count(); ++i) {
      if (i > 0) out += ", ";
      AppendNode(out, node[i]);
    }
    out += ']';
  } else if (node.IsString()) {
    AppendQuoted(out, node.Text());
  } else if (node.IsNumber()) {
    double d = node.AsDouble();
    // An integer keeps its text without the finite test. Any other number that is infinite or NaN
    // as a double becomes null, since JSON has no form for it.
    out += node.IsInteger() || std::isfinite(d) ? node.Text() : "null";
  } else if (node.IsBool()) {
    out += node.Text();
  } else {
    out += "null";
  }
}

}  // namespace

std::string GameJsonData::EscapeText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default: {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
      }
    }
  }
  return out;
}

std::string GameJsonData::JsonObject::ToString() const {
  std::string out;
  AppendObject(out, *this);
  return out;
}

json::Node GameJsonData::JsonObject::ToNode() const {
  json::Node node = json::Node::Object();
  for (const auto& m : members) {
    switch (m.kind) {
      case Kind::String:
        node.Set(m.key, json::Json(m.text));
        break;
      case Kind::Number:
        // Integer text stays an integer, text such as 1.5 falls through to the double, and text
        // that neither parser accepts becomes 0.
        if (auto i = engine::ParseInt64(m.text)) {
          node.Set(m.key, json::Json(*i));
        } else {
          node.Set(m.key, json::Json(engine::ParseDouble(m.text).value_or(0.0)));
        }
        break;
      case Kind::Null:
        node.Set(m.key, json::Json());
        break;
      case Kind::Object:
        node.Set(m.key, m.object->ToNode());
        break;
    }
  }
  return node;
}

GameJsonData::GameJsonData() : _jsonData(std::make_shared<JsonObject>()) {}

void GameJsonData::Put(std::string_view key, JsonObject::Kind kind, std::string text,
                       std::shared_ptr<JsonObject> object) {
  // Each empty key gets a fresh identifier, so repeated calls with an empty key add separate
  // members instead of replacing one.
  std::string name = key.empty() ? NewIdentifier() : std::string(key);
  // Keys stay unique: an existing member is overwritten in place and keeps its position in the
  // output. Kind, text and object are all replaced, so nothing of the former value remains.
  for (auto& m : _jsonData->members) {
    if (m.key == name) {
      m.kind = kind;
      m.text = std::move(text);
      m.object = std::move(object);
      return;
    }
  }
  _jsonData->members.push_back({std::move(name), kind, std::move(text), std::move(object)});
}

void GameJsonData::Set(std::string_view key, const std::string& str) {
  Put(key, JsonObject::Kind::String, str, nullptr);
}

void GameJsonData::Set(std::string_view key, const char* str) {
  // A null pointer is stored as an empty string, not as JSON null; an empty optional is treated
  // the same way below.
  Put(key, JsonObject::Kind::String, str ? str : "", nullptr);
}

void GameJsonData::Set(std::string_view key, const std::optional<std::string>& str) {
  Put(key, JsonObject::Kind::String, str.value_or(""), nullptr);
}

void GameJsonData::Set(std::string_view key, int32_t n) {
  Put(key, JsonObject::Kind::Number, engine::FormatInt(n), nullptr);
}

void GameJsonData::Set(std::string_view key, float n) {
  // NaN and the infinities have no JSON number form, so they are stored as null.
  if (!std::isfinite(n)) {
    Put(key, JsonObject::Kind::Null, {}, nullptr);
    return;
  }
  Put(key, JsonObject::Kind::Number, engine::FormatG7(n), nullptr);
}

void GameJsonData::Set(std::string_view key, const GameJsonData& data) {
  std::unordered_set<const JsonObject*> seen;
  // The search runs from the child towards this object. If a already holds b, then b.Set("x", a)
  // finds b below a and throws; setting an object into itself matches at the first comparison.
  if (Reaches(data._jsonData, _jsonData.get(), seen)) {
    throw InvalidOperation("GameJsonData.Set: an object cannot contain itself");
  }
  // Stores the child's own object, so a later Set on data also shows in this object's output.
  Put(key, JsonObject::Kind::Object, {}, data._jsonData);
}

std::string GameJsonData::ToString() const {
  return _jsonData->ToString();
}

std::string JsonText(const json::Node& node) {
  std::string out;
  AppendNode(out, node);
  return out;
}

}  // namespace korvo
