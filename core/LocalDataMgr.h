#pragma once
// The settings store of the system and the game logic, over the engine's stored preferences.
//
// Its key scheme is the storage format of every setting, so it must not change:
//   int / float / string   key
//   bool                   key + "Bool" (string "True" / "False")
//   int/float/string array key + "IntArray" / "FloatArray" / "StringArray" (int count), elements
//                          under that key + decimal index from 0
//   Vector2 / Vector3      key + "Vector2X", ... / key + "Vector3X", ... (floats)
//   Quaternion             key + "QuaternionX", "QuaternionY", "QuaternionZ", "QuaternionW"
//
// Arrays never read back empty: an absent array, a stored count of 0 (or a negative count, which
// only a damaged store holds) read as one default element. In a string array that element is
// null (nullopt), while an element missing under a positive count reads as "".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace korvo {

class LocalDataMgr {
 public:
  static void SetInt(std::string_view key, int32_t value);
  static int32_t GetInt(std::string_view key, int32_t def);
  static int32_t GetInt(std::string_view key) { return GetInt(key, 0); }

  static void SetFloat(std::string_view key, float value);
  static float GetFloat(std::string_view key, float defaultValue);
  static float GetFloat(std::string_view key) { return GetFloat(key, 0.0f); }

  static void SetString(std::string_view key, std::string_view value);
  static std::string GetString(std::string_view key, std::string_view def);
  static std::string GetString(std::string_view key) { return GetString(key, ""); }

  static void SetBool(std::string_view key, bool value);
  static bool GetBool(std::string_view key, bool def);
  static bool GetBool(std::string_view key) { return GetBool(key, false); }

  static void SetIntArray(std::string_view key, const std::vector<int32_t>& value);
  static std::vector<int32_t> GetIntArray(std::string_view key);
  static void SetFloatArray(std::string_view key, const std::vector<float>& value);
  static std::vector<float> GetFloatArray(std::string_view key);
  static void SetStringArray(std::string_view key, const std::vector<std::string>& value);
  static void SetStringArray(std::string_view key,
                             const std::vector<std::optional<std::string>>& value);
  static std::vector<std::optional<std::string>> GetStringArray(std::string_view key);

  static void SetVector2(std::string_view key, engine::Vector2 value);
  static engine::Vector2 GetVector2(std::string_view key);
  static void SetVector3(std::string_view key, engine::Vector3 value);
  static engine::Vector3 GetVector3(std::string_view key);
  static void SetQuaternion(std::string_view key, engine::Quaternion value);
  static engine::Quaternion GetQuaternion(std::string_view key);

  // Deletes every stored preference, including keys other code wrote directly.
  static void DeleteAll();

  // "true"/"false" in any letter case, surrounding Unicode white space (and NUL) ignored; anything
  // else is nothing.
  static std::optional<bool> ParseBool(std::string_view text);
};

}  // namespace korvo
