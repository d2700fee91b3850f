/*
 * Defines the plain value types that carry geometry and colour, with the short operations inline
 * and the longer ones implemented in Math.cpp. Objects own no resources, so they're copied freely
 * and mostly passed by value. Default construction gives zero vectors, the identity rotation,
 * opaque black and an all-zero matrix. Euler angles feed Quaternion, which feeds Matrix4x4, which
 * transforms vectors. Equality operators compare exactly, component by component, so computed
 * results need a tolerance instead, such as math::Approximately for scalars.
 */
#pragma once
// Small value types for positions, rotations, matrices and colours. Angles are in degrees;
// rotations compose as in a left-handed, y-up world (Euler order: z, then x, then y).

#include <cmath>
#include <cstdint>

namespace engine {

namespace math {
constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;
// The normalized() functions spell out their own 1e-5f, so changing this constant doesn't move
// their cut-off.
constexpr float kEpsilon = 1e-5f;
float Clamp(float v, float lo, float hi);
float Clamp01(float v);
float Lerp(float a, float b, float t);  // t clamped to [0, 1]
float LerpUnclamped(float a, float b, float t);
// Inverse of Lerp: returns where v lies between a and b, clamped to [0, 1].
float InverseLerp(float a, float b, float v);
bool Approximately(float a, float b);
}  // namespace math

struct Vector2 {
  float x = 0, y = 0;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

  float magnitude() const { return std::sqrt(x * x + y * y); }
  // Avoids the square root, which is enough for comparing lengths as long as the limit is squared
  // too.
  float sqrMagnitude() const { return x * x + y * y; }
  Vector2 normalized() const;
  // There is no range check: an index other than 0 selects y.
  float& operator[](int i) { return i == 0 ? x : y; }
  float operator[](int i) const { return i == 0 ? x : y; }

  static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vector2 a, Vector2 b);
  static Vector2 Lerp(Vector2 a, Vector2 b, float t);
  static float Angle(Vector2 from, Vector2 to);  // unsigned, degrees
  static constexpr Vector2 zero() { return {0, 0}; }
  static constexpr Vector2 one() { return {1, 1}; }
};

constexpr Vector2 operator+(Vector2 a, Vector2 b) {
  return {a.x + b.x, a.y + b.y};
}
constexpr Vector2 operator-(Vector2 a, Vector2 b) {
  return {a.x - b.x, a.y - b.y};
}
constexpr Vector2 operator-(Vector2 a) {
  return {-a.x, -a.y};
}
constexpr Vector2 operator*(Vector2 a, float s) {
  return {a.x * s, a.y * s};
}
constexpr Vector2 operator*(float s, Vector2 a) {
  return {a.x * s, a.y * s};
}
constexpr Vector2 operator/(Vector2 a, float s) {
  return {a.x / s, a.y / s};
}
inline Vector2& operator+=(Vector2& a, Vector2 b) {
  return a = a + b;
}
inline Vector2& operator-=(Vector2& a, Vector2 b) {
  return a = a - b;
}
inline Vector2& operator*=(Vector2& a, float s) {
  return a = a * s;
}
// Exact comparison: 0 equals -0, and a vector holding NaN isn't equal even to itself.
constexpr bool operator==(Vector2 a, Vector2 b) {
  return a.x == b.x && a.y == b.y;
}

struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr Vector3() = default;
  // The default z lets {x, y} build a point in the z = 0 plane.
  constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0) {}  // NOLINT: implicit like a widening

  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  float sqrMagnitude() const { return x * x + y * y + z * z; }
  Vector3 normalized() const;
  // There is no range check: an index other than 0 or 1 selects z.
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  // Explicit because it drops z, while the conversion from Vector2 loses nothing and is implicit.
  explicit operator Vector2() const { return {x, y}; }

  static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static Vector3 Cross(Vector3 a, Vector3 b);
  static float Distance(Vector3 a, Vector3 b);
  static Vector3 Lerp(Vector3 a, Vector3 b, float t);  // t clamped
  static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t);
  static float Angle(Vector3 from, Vector3 to);  // unsigned, degrees
  // Multiplies component by component; operator* accepts just a single factor, so the two can't be
  // confused.
  static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDelta);
  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }
  // The axis constants fix the convention the rotations rely on: x right, y up, z forward, with
  // Cross(up, forward) equal to right.
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 down() { return {0, -1, 0}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 left() { return {-1, 0, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
  static constexpr Vector3 back() { return {0, 0, -1}; }
};

constexpr Vector3 operator+(Vector3 a, Vector3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr Vector3 operator-(Vector3 a, Vector3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr Vector3 operator-(Vector3 a) {
  return {-a.x, -a.y, -a.z};
}
constexpr Vector3 operator*(Vector3 a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}
constexpr Vector3 operator*(float s, Vector3 a) {
  return {a.x * s, a.y * s, a.z * s};
}
constexpr Vector3 operator/(Vector3 a, float s) {
  return {a.x / s, a.y / s, a.z / s};
}
inline Vector3& operator+=(Vector3& a, Vector3 b) {
  return a = a + b;
}
inline Vector3& operator-=(Vector3& a, Vector3 b) {
  return a = a - b;
}
inline Vector3& operator*=(Vector3& a, float s) {
  return a = a * s;
}
inline Vector3& operator/=(Vector3& a, float s) {
  return a = a / s;
}
constexpr bool operator==(Vector3 a, Vector3 b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr Vector4() = default;
  constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  // Use w = 1 for a point, which a matrix translates, and w = 0 for a direction, which it doesn't.
  constexpr Vector4(Vector3 v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

  float magnitude() const { return std::sqrt(x * x + y * y + z * z + w * w); }
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  // Drops w without dividing by it, so a projected point must be divided first, as
  // Matrix4x4::MultiplyPoint does.
  explicit operator Vector3() const { return {x, y, z}; }
  static float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static Vector4 Lerp(Vector4 a, Vector4 b, float t);
};

constexpr Vector4 operator+(Vector4 a, Vector4 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
constexpr Vector4 operator-(Vector4 a, Vector4 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
constexpr Vector4 operator*(Vector4 a, float s) {
  return {a.x * s, a.y * s, a.z * s, a.w * s};
}
constexpr bool operator==(Vector4 a, Vector4 b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// For a turn by angle a about a unit axis, (x, y, z) is the axis times sin(a / 2) and w is cos(a /
// 2). Operations that rotate assume unit length; call normalized() after long chains of products,
// since rounding makes the length drift.
struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
  static Quaternion Euler(float xDeg, float yDeg, float zDeg);
  // Takes angles in the form eulerAngles() returns, so the two can be chained.
  static Quaternion Euler(Vector3 deg) { return Euler(deg.x, deg.y, deg.z); }
  static Quaternion AngleAxis(float deg, Vector3 axis);
  static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
  static Quaternion Inverse(Quaternion q);
  static Quaternion Slerp(Quaternion a, Quaternion b, float t);  // t clamped
  static Quaternion Lerp(Quaternion a, Quaternion b, float t);   // normalized, t clamped
  static float Dot(Quaternion a, Quaternion b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  }
  static float Angle(Quaternion a, Quaternion b);  // degrees between two rotations

  // Angles may differ from those passed to Euler() while describing the same rotation. Since x
  // comes from asin, it lies in [0, 90] or [270, 360): Euler(100, 0, 0) reads back as about (80,
  // 180, 180).
  Vector3 eulerAngles() const;  // degrees, each in [0, 360)
  Quaternion normalized() const;
};

Quaternion operator*(Quaternion a, Quaternion b);
Vector3 operator*(Quaternion q, Vector3 v);
// Compares components, so q and -q are unequal here although they rotate alike. Use Angle to
// compare rotations.
constexpr bool operator==(Quaternion a, Quaternion b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Column-major 4x4 matrix; m[col * 4 + row]. Points are column vectors (M * p).
struct Matrix4x4 {
  // Starts as all zeros, not identity, so a builder that begins from a default matrix must set the
  // diagonal itself. Element (0, 3), the x translation, is stored at m[12].
  float m[16] = {0};

  float& operator()(int row, int col) { return m[col * 4 + row]; }
  float operator()(int row, int col) const { return m[col * 4 + row]; }

  static Matrix4x4 identity();
  static Matrix4x4 Translate(Vector3 t);
  static Matrix4x4 Rotate(Quaternion q);
  static Matrix4x4 Scale(Vector3 s);
  static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
  static Matrix4x4 Perspective(float fovYDeg, float aspect, float zNear, float zFar);
  static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
  // View matrix of an eye at `eye` looking at `target` (the view looks down -z).
  static Matrix4x4 LookAt(Vector3 eye, Vector3 target, Vector3 up);

  Matrix4x4 inverse() const;  // zero matrix if singular
  Matrix4x4 transpose() const;
  float determinant() const;
  // Use this for projection matrices, MultiplyPoint3x4 for affine ones, and MultiplyVector for
  // directions.
  Vector3 MultiplyPoint(Vector3 p) const;  // with perspective divide
  Vector3 MultiplyPoint3x4(Vector3 p) const;
  Vector3 MultiplyVector(Vector3 v) const;
  Vector4 GetColumn(int i) const { return {m[i * 4], m[i * 4 + 1], m[i * 4 + 2], m[i * 4 + 3]}; }
  // Reads the translation column, which for a matrix from TRS is t unchanged by the scale and
  // rotation.
  Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }
};

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
Vector4 operator*(const Matrix4x4& a, Vector4 v);
bool operator==(const Matrix4x4& a, const Matrix4x4& b);

// Declared ahead because Color has a constructor taking a Color32, while Color32 in turn converts
// from Color.
struct Color32;

// Float colour, channels nominally 0..1.
struct Color {
  // Channels aren't clamped on construction or by the operators below; values above 1 survive
  // until the conversion to Color32. Alpha defaults to opaque.
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  Color(Color32 c);  // NOLINT: lossless widening

  static Color Lerp(Color x, Color y, float t);  // t clamped
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  // Converts to the bytes 255, 235 and 4, not a pure red-plus-green yellow.
  static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
};

constexpr Color operator*(Color x, Color y) {
  return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
}
// Scales alpha along with the colour: white() * 0.5f is half transparent as well as grey.
constexpr Color operator*(Color x, float s) {
  return {x.r * s, x.g * s, x.b * s, x.a * s};
}
constexpr Color operator+(Color x, Color y) {
  return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
}
constexpr bool operator==(Color x, Color y) {
  return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

struct Color32 {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  constexpr Color32() = default;
  constexpr Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_ = 255)
      : r(r_), g(g_), b(b_), a(a_) {}
  // Each channel clamped to 0..1, times 255, rounded to nearest with halves to even.
  explicit Color32(Color c);
  // Puts r in the highest byte and a in the lowest, so opaque red is 0xFF0000FF. Each channel is
  // widened first, because a uint8_t promotes to int and shifting 255 left by 24 doesn't fit in a
  // signed 32-bit value. Byte order in memory still depends on the platform.
  uint32_t ToRGBA() const {
    return (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | uint32_t(a);
  }
};

constexpr bool operator==(Color32 x, Color32 y) {
  return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

// x and y are the minimum corner, provided width and height aren't negative; nothing here
// normalizes a negative size.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
  float xMin() const { return x; }
  float yMin() const { return y; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vector2 center() const { return {x + width / 2, y + height / 2}; }
  // Half-open: the minimum edges are inside and the maximum edges outside. With x = 0 and width =
  // 10, 0 is in and 10 is out, so a point on an edge shared by two adjacent rectangles belongs to
  // one of them. A zero-sized rectangle contains nothing.
  bool Contains(Vector2 p) const {
    return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
  }
};

constexpr bool operator==(Rect a, Rect b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace engine
