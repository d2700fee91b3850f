#pragma once
// Small shared helpers: ground-plane vector maths, scene-hierarchy searches and layer changes,
// time conversions, a text digest and an asynchronous loop.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/engine/Math.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

namespace korvo {

class GameUtility {
 public:
  using Vector3 = engine::Vector3;
  using DateTime = std::chrono::system_clock::time_point;

  // With `notY` the y components are ignored (distance and direction on the ground plane).
  static float Distance(Vector3 a, Vector3 b, bool notY = true);
  // Unit vector from b towards a, or zero when the points (nearly) coincide.
  static Vector3 Direction(Vector3 a, Vector3 b, bool notY = true);
  // Angle between two vectors in degrees (0..180); 0 when either is (nearly) zero.
  static float Angle(Vector3 a, Vector3 b, bool notY = true);
  // `point` moved by random amounts in [-range, range] along x, then z.
  static Vector3 getRandomPoint(Vector3 point, float range);

  static std::string getDeviceID();

  // The engine's path lookup under `parent` first, then depth first through the children.
  static engine::Transform* FindDeepChild(engine::SceneObject& parent, std::string_view childName);
  template <class T>
  static T* FindDeepChild(engine::SceneObject& parent, std::string_view childName) {
    engine::Transform* found = FindDeepChild(parent, childName);
    return found ? found->Object().GetComponent<T>() : nullptr;
  }

  // Sets the layer of the transform's object and of every descendant, active or not.
  static void ChangeLayer(engine::Transform& transform, int32_t layer);

  // Milliseconds since 1970-01-01 00:00 read as local time (so Unix time plus the zone's offset
  // of that day), floored; and the inverse.
  static double ConvertDateTimeInt(DateTime time);
  static DateTime ConvertIntDateTime(double milliseconds);

  // 32 lower-case hex digits: MD5 of the text's ASCII bytes, each non-ASCII character as '?'.
  static std::string md5Hash(std::string_view text);

  // Asynchronous while loop: test(check); check(true) -> iteratee(next), check(false) ->
  // callback(false); next(true) -> callback(true), next(false) -> test again. Continuations may be
  // called at once or later (another frame); calling them at once does not grow the stack.
  using Continuation = std::function<void(bool)>;
  static void asyncWhilst(std::function<void(Continuation)> test,
                          std::function<void(Continuation)> iteratee,
                          std::function<void(bool)> callback);
};

}  // namespace korvo
