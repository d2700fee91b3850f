/*
 * Stateless helpers for plane geometry, hierarchy walks, clock conversion, text digests and a
 * callback-driven loop. The two time conversions share one local epoch, which keeps them inverse
 * to each other. FindDeepChild and ChangeLayer hand over to recursive walks from the given
 * transform. asyncWhilst packs its functions into a shared WhilstLoop that Drive runs and that can
 * outlive the call.
 */
#include "core/GameUtility.h"

#include <openssl/evp.h>

#include <cmath>
#include <ctime>
#include <memory>

#include "platform/engine/Random.h"
#include "platform/engine/SystemInfo.h"

namespace korvo {

using engine::Vector3;

float GameUtility::Distance(Vector3 a, Vector3 b, bool notY) {
  const float dx = a.x - b.x;
  const float dy = notY ? 0.0f : a.y - b.y;
  const float dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The y difference is dropped before the length is taken, so the result still has length 1 on the
// plane: a (3,7,4) and b (0,0,0) with notY give d (3,0,4), length 5 and (0.6,0,0.8).
Vector3 GameUtility::Direction(Vector3 a, Vector3 b, bool notY) {
  Vector3 d = a - b;
  if (notY) d.y = 0;
  const float length = d.magnitude();
  if (length > 1e-5f) return d / length;
  return Vector3::zero();
}

float GameUtility::Angle(Vector3 a, Vector3 b, bool notY) {
  if (notY) {
    a.y = 0;
    b.y = 0;
  }
  const auto denominator =
      static_cast<float>(std::sqrt(static_cast<double>(a.sqrMagnitude() * b.sqrMagnitude())));
  if (denominator < 1e-15f) return 0.0f;
  float cosine = Vector3::Dot(a, b) / denominator;
  // Rounding can push the quotient just past 1 or -1, where acos gives NaN, so it is clamped
  // first.
  cosine = cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
  return static_cast<float>(std::acos(cosine)) * 57.29578f;
}

Vector3 GameUtility::getRandomPoint(Vector3 point, float range) {
  const float r1 = engine::Random::Range(-range, range);
  const float r2 = engine::Random::Range(-range, range);
  return {point.x + r1, point.y, point.z + r2};
}

std::string GameUtility::getDeviceID() {
  return engine::SystemInfo::deviceUniqueIdentifier();
}

namespace {

// Looks below this transform before descending, then finishes one child's whole subtree before the
// next. With children A and B, a match at A/x/name is therefore returned ahead of the shallower
// B/name.
engine::Transform* SearchChildren(engine::Transform& parent, std::string_view name) {
  if (engine::Transform* direct = parent.Find(name)) return direct;
  for (int i = 0; i < parent.childCount(); ++i) {
    if (engine::Transform* found = SearchChildren(*parent.GetChild(i), name)) return found;
  }
  return nullptr;
}

void SetLayerRecursively(engine::Transform& transform, int32_t layer) {
  transform.Object().SetLayer(layer);
  for (int i = 0; i < transform.childCount(); ++i)
    SetLayerRecursively(*transform.GetChild(i), layer);
}

// 1970-01-01 00:00 as a local clock reading, as seconds since the Unix epoch (UTC+8 gives
// -28800). Uses the zone's rules for that day, not today's offset.
int64_t LocalEpochSeconds() {
  std::tm local{};
  local.tm_year = 70;
  local.tm_mon = 0;
  local.tm_mday = 1;
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  return t == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(t);
}

}  // namespace

engine::Transform* GameUtility::FindDeepChild(engine::SceneObject& parent,
                                              std::string_view childName) {
  return SearchChildren(parent.GetTransform(), childName);
}

void GameUtility::ChangeLayer(engine::Transform& transform, int32_t layer) {
  SetLayerRecursively(transform, layer);
}

double GameUtility::ConvertDateTimeInt(DateTime time) {
  using namespace std::chrono;
  // In whole milliseconds, so no clock value can overflow the difference.
  const int64_t epochMs = LocalEpochSeconds() * 1000;
  // At UTC+8 epochMs is -28,800,000, so the Unix epoch itself gives 28,800,000, the 08:00 a local
  // clock showed. floor rounds times before 1970 downwards, where a plain cast would round towards
  // zero.
  return static_cast<double>(floor<milliseconds>(time.time_since_epoch()).count() - epochMs);
}

GameUtility::DateTime GameUtility::ConvertIntDateTime(double milliseconds) {
  using namespace std::chrono;
  const auto epoch = system_clock::time_point(seconds(LocalEpochSeconds()));
  // Whole milliseconds, as the forward conversion gives. Values beyond the clock's range (about
  // 290 years either side of 1970) or not a number are held at the limits instead of overflowing.
  constexpr double kLimit = 9e12;
  double whole = std::isnan(milliseconds) ? 0.0 : std::round(milliseconds);
  // Clamped while still a double, as casting an out-of-range double to int64_t is undefined.
  whole = whole > kLimit ? kLimit : (whole < -kLimit ? -kLimit : whole);
  return epoch + std::chrono::milliseconds(static_cast<int64_t>(whole));
}

std::string GameUtility::md5Hash(std::string_view text) {
  // One '?' per non-ASCII character: skip the continuation bytes of a UTF-8 sequence.
  std::string ascii;
  ascii.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ascii.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // Expected length from the lead byte. A stray continuation byte counts as 1 and so gets its
    // own '?'.
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    size_t k = 1;
    // Stops at the end of the text or at a byte that is no continuation, so a cut sequence
    // swallows nothing after it: C3 41 becomes "?A".
    while (k < length && i + k < text.size() &&
           (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80) {
      ++k;
    }
    ascii.push_back('?');
    i += k;
  }

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), ascii.data(), ascii.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &size) != 1) {
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

namespace {

// Drives the loop without recursion: a continuation called while the loop is running only
// marks another round.
struct WhilstLoop {
  std::function<void(GameUtility::Continuation)> test;
  std::function<void(GameUtility::Continuation)> iteratee;
  std::function<void(bool)> callback;
  // True while Drive is on the stack for this loop.
  bool running = false;
  // Set by a nested Drive call to ask the outer one for another round.
  bool again = false;
};

void Drive(const std::shared_ptr<WhilstLoop>& loop) {
  if (loop->running) {
    loop->again = true;
    return;
  }
  loop->running = true;
  // Clears running even when test or iteratee throws; otherwise later Drive calls would just set
  // again and return.
  struct Done {
    WhilstLoop& loop;
    ~Done() { loop.running = false; }
  } done{*loop};
  do {
    // Cleared before test, because a continuation called inside test may set it.
    loop->again = false;
    // The continuations hold the loop by shared_ptr, so it lives until the last of them is gone.
    // One called in a later frame finds running false and starts a new round from there.
    loop->test([loop](bool truth) {
      if (truth) {
        loop->iteratee([loop](bool error) {
          if (error) {
            if (loop->callback) loop->callback(true);
          } else {
            Drive(loop);
          }
        });
      } else if (loop->callback) {
        loop->callback(false);
      }
    });
  } while (loop->again);
}

}  // namespace

void GameUtility::asyncWhilst(std::function<void(Continuation)> test,
                              std::function<void(Continuation)> iteratee,
                              std::function<void(bool)> callback) {
  auto loop = std::make_shared<WhilstLoop>();
  loop->test = std::move(test);
  loop->iteratee = std::move(iteratee);
  loop->callback = std::move(callback);
  Drive(loop);
}

}  // namespace korvo
