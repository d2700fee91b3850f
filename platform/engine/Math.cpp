// Sections:
//   math               scalar clamps, interpolation, approximate equality
//   Vector2/3/4        distances, angles, interpolation, moving towards a target
//   Quaternion         products, axis-angle and Euler forms, Euler angles, interpolation, look
//                      rotation
//   Matrix4x4          transforms, projections, products, transpose
//   Minors             determinant, inverse and the vector products
//   Color, Color32     interpolation and the float-to-byte conversion

#include "platform/engine/Math.h"

#include <algorithm>
#include <iterator>

namespace engine {

namespace math {
// A NaN passes through unchanged, because both comparisons are false for it.
float Clamp(float v, float lo, float hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}
float Clamp01(float v) {
  return Clamp(v, 0.0f, 1.0f);
}
float Lerp(float a, float b, float t) {
  return a + (b - a) * Clamp01(t);
}
float LerpUnclamped(float a, float b, float t) {
  return a + (b - a) * t;
}
// The equality test keeps a zero-length range from dividing by zero. A reversed range works too: a
// = 10, b = 0, v = 2.5 gives -7.5 / -10 = 0.75.
float InverseLerp(float a, float b, float v) {
  return a == b ? 0.0f : Clamp01((v - a) / (b - a));
}
// The tolerance grows with the larger magnitude, so 1000 and 1000.0005 match (allowed gap 0.001).
// Near zero a fixed floor of about 9.5e-7 takes over, since a purely relative gap would shrink to
// nothing.
bool Approximately(float a, float b) {
  return std::fabs(b - a) <
         std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1.1920929e-7f * 8);
}
}  // namespace math

// Vectors no longer than 1e-5 become the zero vector instead of being divided by a tiny length, so
// callers can test the result for zero.
Vector2 Vector2::normalized() const {
  float m = magnitude();
  return m > 1e-5f ? *this / m : Vector2();
}
float Vector2::Distance(Vector2 a, Vector2 b) {
  return (a - b).magnitude();
}
Vector2 Vector2::Lerp(Vector2 a, Vector2 b, float t) {
  t = math::Clamp01(t);
  return a + (b - a) * t;
}
float Vector2::Angle(Vector2 from, Vector2 to) {
  float d = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
  if (d < 1e-15f) return 0;
  // Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN, hence the
  // clamp. The angle is unsigned, from 0 to 180.
  return std::acos(math::Clamp(Dot(from, to) / d, -1, 1)) * math::kRad2Deg;
}

Vector3 Vector3::normalized() const {
  float m = magnitude();
  return m > 1e-5f ? *this / m : Vector3();
}
Vector3 Vector3::Cross(Vector3 a, Vector3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Vector3::Distance(Vector3 a, Vector3 b) {
  return (a - b).magnitude();
}
Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t) {
  return LerpUnclamped(a, b, math::Clamp01(t));
}
Vector3 Vector3::LerpUnclamped(Vector3 a, Vector3 b, float t) {
  return a + (b - a) * t;
}
float Vector3::Angle(Vector3 from, Vector3 to) {
  float d = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
  if (d < 1e-15f) return 0;
  return std::acos(math::Clamp(Dot(from, to) / d, -1, 1)) * math::kRad2Deg;
}
Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDelta) {
  Vector3 d = target - current;
  float m = d.magnitude();
  // Returning the target itself ends the motion exactly: steps of 3 from 0 to 10 give 3, 6, 9, 10.
  // The zero test still matters when maxDelta is negative, as it prevents dividing by a zero
  // distance below.
  if (m <= maxDelta || m == 0) return target;
  return current + d / m * maxDelta;
}

Vector4 Vector4::Lerp(Vector4 a, Vector4 b, float t) {
  t = math::Clamp01(t);
  return a + (b - a) * t;
}

// The order matters: a * b rotates by b first and then by a, so (a * b) * v equals a * (b * v).
Quaternion operator*(Quaternion a, Quaternion b) {
  return {
      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
      a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Expects a unit quaternion; nothing here normalizes it. For 90 degrees about y, q is (0, 0.707,
// 0, 0.707) and v = (0, 0, 1) gives t = (1.414, 0, 0), so the sum is (0, 0, 1) + (1, 0, 0) + (0,
// 0, -1) = (1, 0, 0).
Vector3 operator*(Quaternion q, Vector3 v) {
  // v' = v + 2w(u x v) + 2u x (u x v)
  Vector3 u{q.x, q.y, q.z};
  Vector3 t = Vector3::Cross(u, v) * 2.0f;
  return v + t * q.w + Vector3::Cross(u, t);
}

Quaternion Quaternion::AngleAxis(float deg, Vector3 axis) {
  Vector3 n = axis.normalized();
  if (n.sqrMagnitude() == 0) return identity();
  // A quaternion holds half the rotation angle, so 90 degrees stores the sine and cosine of 45.
  float h = deg * math::kDeg2Rad * 0.5f;
  float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

// eulerAngles() undoes exactly this order, so the two must change together.
Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
  // Applied z first, then x, then y.
  return AngleAxis(yDeg, Vector3::up()) * AngleAxis(xDeg, Vector3::right()) *
         AngleAxis(zDeg, Vector3::forward());
}

Quaternion Quaternion::normalized() const {
  float m = std::sqrt(x * x + y * y + z * z + w * w);
  if (m < 1e-12f) return identity();
  return {x / m, y / m, z / m, w / m};
}

// Dividing the conjugate by the squared length makes this correct for quaternions that are not
// unit length as well.
Quaternion Quaternion::Inverse(Quaternion q) {
  float n = Dot(q, q);
  if (n < 1e-12f) return identity();
  return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
  t = math::Clamp01(t);
  // b and -b are the same rotation. Flipping the sign when the dot product is negative makes the
  // blend take the shorter way round.
  if (Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
  return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                    a.w + (b.w - a.w) * t}
      .normalized();
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
  t = math::Clamp01(t);
  float d = Dot(a, b);
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // Close to 1 the sine below nears zero and the division loses precision, so nearly equal inputs
  // take the linear blend. This also keeps a dot product rounded above 1 away from acos.
  if (d > 0.9995f) return Lerp(a, b, t);
  float theta = std::acos(d);
  float s = std::sin(theta);
  // The weights keep the turning speed constant. With d = 0.5, theta is 60 degrees, and t = 0.5
  // gives both sides sin 30 / sin 60 = 0.577.
  float wa = std::sin((1 - t) * theta) / s;
  float wb = std::sin(t * theta) / s;
  return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb,
                    a.w * wa + b.w * wb}
      .normalized();
}

// The absolute value treats q and -q as equal, so the result lies between 0 and 180. Angles under
// roughly 0.16 degrees read as exactly 0, which hides the rounding noise of acos near 1.
float Quaternion::Angle(Quaternion a, Quaternion b) {
  float d = std::min(std::fabs(Dot(a.normalized(), b.normalized())), 1.0f);
  return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * math::kRad2Deg;
}

// Builds perpendicular right, up and forward axes, then converts them to a quaternion. The up
// argument is only a hint: the real up is recomputed as f x r. A zero forward gives identity.
Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 f = forward.normalized();
  if (f.sqrMagnitude() == 0) return identity();
  Vector3 r = Vector3::Cross(up, f).normalized();
  if (r.sqrMagnitude() == 0) {
    // Up parallel to forward: any perpendicular right will do.
    r = Vector3::Cross(std::fabs(f.y) < 0.99f ? Vector3::up() : Vector3::right(), f).normalized();
  }
  Vector3 u = Vector3::Cross(f, r);
  // Rotation matrix with columns r, u, f to quaternion.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quaternion q;
  // Each branch divides by four times one component of the result, so the choice goes to one that
  // is well away from zero. Facing (0, 0, -1) with y up gives a trace of -1 and m11 = 1, so s = 4
  // and y = 1, a half turn about y.
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

Vector3 Quaternion::eulerAngles() const {
  // Inverse of Euler(): q = Ry * Rx * Rz.
  Quaternion q = normalized();
  float sinX = 2 * (q.w * q.x - q.y * q.z);
  float ex, ey, ez;
  // Within about 0.26 degrees of straight up or down, y and z turn about the same axis and cannot
  // be told apart. All of the turn goes to y and z becomes 0: Euler(90, 30, 10) reads back as (90,
  // 20, 0).
  if (std::fabs(sinX) >= 0.99999f) {
    ex = std::copysign(math::kPi / 2, sinX);
    ey = 2 * std::atan2(q.y, q.w);
    ez = 0;
  } else {
    ex = std::asin(sinX);
    ey = std::atan2(2 * (q.w * q.y + q.x * q.z), 1 - 2 * (q.x * q.x + q.y * q.y));
    ez = std::atan2(2 * (q.w * q.z + q.x * q.y), 1 - 2 * (q.x * q.x + q.z * q.z));
  }
  auto wrap = [](float rad) {
    float d = std::fmod(rad * math::kRad2Deg, 360.0f);
    if (d < 0) d += 360.0f;
    // A tiny negative angle plus 360 can round to exactly 360 in float; this brings it back to 0
    // so the result stays in [0, 360).
    if (d >= 360.0f) d -= 360.0f;
    return d;
  };
  return {wrap(ex), wrap(ey), wrap(ez)};
}

Matrix4x4 Matrix4x4::identity() {
  Matrix4x4 r;
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
  return r;
}

// The translation fills m[12] to m[14], the last column, because elements are stored column by
// column.
Matrix4x4 Matrix4x4::Translate(Vector3 t) {
  Matrix4x4 r = identity();
  r.m[12] = t.x;
  r.m[13] = t.y;
  r.m[14] = t.z;
  return r;
}

// Gives the same rotation as q * v and likewise needs a unit quaternion; other lengths distort the
// matrix.
Matrix4x4 Matrix4x4::Rotate(Quaternion q) {
  Matrix4x4 r = identity();
  float x = q.x, y = q.y, z = q.z, w = q.w;
  r(0, 0) = 1 - 2 * (y * y + z * z);
  r(0, 1) = 2 * (x * y - z * w);
  r(0, 2) = 2 * (x * z + y * w);
  r(1, 0) = 2 * (x * y + z * w);
  r(1, 1) = 1 - 2 * (x * x + z * z);
  r(1, 2) = 2 * (y * z - x * w);
  r(2, 0) = 2 * (x * z - y * w);
  r(2, 1) = 2 * (y * z + x * w);
  r(2, 2) = 1 - 2 * (x * x + y * y);
  return r;
}

Matrix4x4 Matrix4x4::Scale(Vector3 s) {
  Matrix4x4 r;
  r.m[0] = s.x;
  r.m[5] = s.y;
  r.m[10] = s.z;
  r.m[15] = 1;
  return r;
}

// Read from right to left: a point is scaled, then rotated, then moved.
Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) {
  return Translate(t) * Rotate(q) * Scale(s);
}

// The camera looks down -z and depth maps to -1 at zNear and 1 at zFar after the divide by w = -z.
// With planes 1 and 3 the depth row is -2, -3: z = -1 gives -1 / 1 and z = -3 gives 3 / 3. The
// aspect must not be zero and the planes must differ.
Matrix4x4 Matrix4x4::Perspective(float fovYDeg, float aspect, float zNear, float zFar) {
  Matrix4x4 r;
  float f = 1.0f / std::tan(fovYDeg * math::kDeg2Rad * 0.5f);
  r(0, 0) = f / aspect;
  r(1, 1) = f;
  r(2, 2) = (zFar + zNear) / (zNear - zFar);
  r(2, 3) = 2 * zFar * zNear / (zNear - zFar);
  r(3, 2) = -1;
  return r;
}

// Maps the box to -1..1 on each axis and leaves w at 1. With l = 0 and rt = 800, x = 0 goes to -1
// and x = 800 to 1. Opposite bounds must differ.
Matrix4x4 Matrix4x4::Ortho(float l, float rt, float b, float t, float n, float f) {
  Matrix4x4 r = identity();
  r(0, 0) = 2 / (rt - l);
  r(1, 1) = 2 / (t - b);
  r(2, 2) = -2 / (f - n);
  r(0, 3) = -(rt + l) / (rt - l);
  r(1, 3) = -(t + b) / (t - b);
  r(2, 3) = -(f + n) / (f - n);
  return r;
}

// Makes a world-to-view matrix: the axes go into rows, which inverts the rotation, and the dot
// products move the eye to the origin. The target ends up on -z, matching Perspective. The eye and
// target must differ, and up must not run along the view direction.
Matrix4x4 Matrix4x4::LookAt(Vector3 eye, Vector3 target, Vector3 up) {
  Vector3 f = (target - eye).normalized();
  Vector3 s = Vector3::Cross(f, up).normalized();
  Vector3 u = Vector3::Cross(s, f);
  Matrix4x4 r = identity();
  r(0, 0) = s.x;
  r(0, 1) = s.y;
  r(0, 2) = s.z;
  r(1, 0) = u.x;
  r(1, 1) = u.y;
  r(1, 2) = u.z;
  r(2, 0) = -f.x;
  r(2, 1) = -f.y;
  r(2, 2) = -f.z;
  r(0, 3) = -Vector3::Dot(s, eye);
  r(1, 3) = -Vector3::Dot(u, eye);
  r(2, 3) = Vector3::Dot(f, eye);
  return r;
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
  Matrix4x4 r;
  for (int c = 0; c < 4; ++c)
    for (int rw = 0; rw < 4; ++rw) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a(rw, k) * b(k, c);
      r(rw, c) = s;
    }
  return r;
}

Vector4 operator*(const Matrix4x4& a, Vector4 v) {
  Vector4 r;
  for (int rw = 0; rw < 4; ++rw)
    r[rw] = a(rw, 0) * v.x + a(rw, 1) * v.y + a(rw, 2) * v.z + a(rw, 3) * v.w;
  return r;
}

// An exact element comparison with no tolerance, so matrices computed along different routes may
// differ by rounding.
bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
  return std::equal(std::begin(a.m), std::end(a.m), std::begin(b.m));
}

Matrix4x4 Matrix4x4::transpose() const {
  Matrix4x4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r(i, j) = (*this)(j, i);
  return r;
}

namespace {

// The 2x2 minors of the top two and bottom two rows, shared by the determinant and the inverse.
struct Minors {
  float b00, b01, b02, b03, b04, b05, b06, b07, b08, b09, b10, b11;
  explicit Minors(const float* a)
      : b00(a[0] * a[5] - a[1] * a[4]),
        b01(a[0] * a[6] - a[2] * a[4]),
        b02(a[0] * a[7] - a[3] * a[4]),
        b03(a[1] * a[6] - a[2] * a[5]),
        b04(a[1] * a[7] - a[3] * a[5]),
        b05(a[2] * a[7] - a[3] * a[6]),
        b06(a[8] * a[13] - a[9] * a[12]),
        b07(a[8] * a[14] - a[10] * a[12]),
        b08(a[8] * a[15] - a[11] * a[12]),
        b09(a[9] * a[14] - a[10] * a[13]),
        b10(a[9] * a[15] - a[11] * a[13]),
        b11(a[10] * a[15] - a[11] * a[14]) {}
  // Pairs each minor of one half with its complement in the other. Scale(2, 3, 4) has b00 = 6 and
  // b11 = 4 with the other products zero, giving 24.
  float Determinant() const {
    return b00 * b11 - b01 * b10 + b02 * b09 + b03 * b08 - b04 * b07 + b05 * b06;
  }
};

}  // namespace

float Matrix4x4::determinant() const {
  return Minors(m).Determinant();
}

Matrix4x4 Matrix4x4::inverse() const {
  const float* a = m;
  const Minors mn(a);
  // The binding goes by position, so the fields of Minors must stay public, twelve in number and
  // in this order.
  const auto [b00, b01, b02, b03, b04, b05, b06, b07, b08, b09, b10, b11] = mn;
  float det = mn.Determinant();
  Matrix4x4 r;
  // A singular matrix yields the all-zero matrix rather than infinities. The test is exact, so a
  // nearly singular one still goes through and gives very large elements.
  if (det == 0) return r;
  float inv = 1.0f / det;
  r.m[0] = (a[5] * b11 - a[6] * b10 + a[7] * b09) * inv;
  r.m[1] = (a[2] * b10 - a[1] * b11 - a[3] * b09) * inv;
  r.m[2] = (a[13] * b05 - a[14] * b04 + a[15] * b03) * inv;
  r.m[3] = (a[10] * b04 - a[9] * b05 - a[11] * b03) * inv;
  r.m[4] = (a[6] * b08 - a[4] * b11 - a[7] * b07) * inv;
  r.m[5] = (a[0] * b11 - a[2] * b08 + a[3] * b07) * inv;
  r.m[6] = (a[14] * b02 - a[12] * b05 - a[15] * b01) * inv;
  r.m[7] = (a[8] * b05 - a[10] * b02 + a[11] * b01) * inv;
  r.m[8] = (a[4] * b10 - a[5] * b08 + a[7] * b06) * inv;
  r.m[9] = (a[1] * b08 - a[0] * b10 - a[3] * b06) * inv;
  r.m[10] = (a[12] * b04 - a[13] * b02 + a[15] * b00) * inv;
  r.m[11] = (a[9] * b02 - a[8] * b04 - a[11] * b00) * inv;
  r.m[12] = (a[5] * b07 - a[4] * b09 - a[6] * b06) * inv;
  r.m[13] = (a[0] * b09 - a[1] * b07 + a[2] * b06) * inv;
  r.m[14] = (a[13] * b01 - a[12] * b03 - a[14] * b00) * inv;
  r.m[15] = (a[8] * b03 - a[9] * b01 + a[10] * b00) * inv;
  return r;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
  Vector4 v = (*this) * Vector4(p, 1);
  // The divide by w makes projection matrices work. With w = 0 the point is at infinity, and its
  // coordinates are returned undivided.
  if (v.w == 0) return {v.x, v.y, v.z};
  return {v.x / v.w, v.y / v.w, v.z / v.w};
}

// Ignores the last row and skips the divide, so it matches MultiplyPoint only when that row is 0,
// 0, 0, 1, as in TRS matrices.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
  const Matrix4x4& a = *this;
  return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
          a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
          a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

// Leaves out the translation column, as a direction has no position; scale still changes its
// length.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
  const Matrix4x4& a = *this;
  return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z,
          a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
          a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

Color::Color(Color32 c) : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f) {}

Color Color::Lerp(Color x, Color y, float t) {
  t = math::Clamp01(t);
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
          x.a + (y.a - x.a) * t};
}

namespace {
// Clamping comes first because converting a float outside the byte range is undefined. Rounding
// comes before the cast, which would otherwise truncate: 0.25 gives 63.75 and becomes 64.
uint8_t ToByte(float v) {
  // nearbyint rounds halves to even in the default rounding mode.
  return static_cast<uint8_t>(std::nearbyint(math::Clamp01(v) * 255.0f));
}
}  // namespace

// A Color32 turned into a Color and back keeps its bytes, since rounding absorbs the small error
// of dividing by 255.
Color32::Color32(Color c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}

}  // namespace engine
