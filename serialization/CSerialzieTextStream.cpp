// Sections:
//   construction and buffer   the text buffer and its appends
//   writing                   the header, formatted values and arrays
//   tokenizer                 header, string and value tokens, line ends, value counts
//   reading fields            parsing the tokens into values and arrays

#include "serialization/CSerialzieTextStream.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/engine/Console.h"
#include "platform/engine/Format.h"
#include "platform/engine/Utf.h"

namespace korvo {
namespace {

constexpr int64_t kMaxBuffer = std::numeric_limits<int32_t>::max();
constexpr int64_t kGranule = 4096;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Drops group separators ("," between digits before the decimal point or exponent).
std::string WithoutGroups(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inFraction = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' || c == 'e' || c == 'E') inFraction = true;
    if (c == ',' && !inFraction && !out.empty() && IsDigit(out.back()) && i + 1 < text.size() &&
        IsDigit(text[i + 1])) {
      continue;
    }
    out += c;
  }
  return out;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// --- construction and buffer ---

CSerialzieTextStream::CSerialzieTextStream(SerializeType arType)
    : m_arType(arType), m_bLittleByte(std::endian::native == std::endian::little) {}

CSerialzieTextStream::CSerialzieTextStream(SerializeType arType, const ByteArray& buffer,
                                           int32_t nBufSize)
    : CSerialzieTextStream(arType) {
  int64_t available = buffer ? static_cast<int64_t>(buffer->size()) : 0;
  auto n = static_cast<int32_t>(std::clamp<int64_t>(nBufSize, 0, std::min(available, kMaxBuffer)));
  m_pData = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(n));
  if (n > 0) std::memcpy(m_pData->data(), buffer->data(), static_cast<size_t>(n));
  m_data = m_pData->data();
  m_nSize = m_nSizeMax = n;
}

void CSerialzieTextStream::Put(std::string_view bytes) {
  auto n = static_cast<int64_t>(bytes.size());
  if (n == 0) return;
  if (int64_t{m_nPos} + n > m_nSizeMax) {
    if (int64_t{m_nPos} + n > kMaxBuffer) {
      engine::Console::Error("CSerialzieTextStream: write would exceed the 2 GiB limit; dropped");
      return;
    }
    int64_t rounded = (n + kGranule - 1) / kGranule * kGranule;
    int64_t capacity = std::min(kMaxBuffer, std::max(kGranule, 2 * int64_t{m_nSizeMax} + rounded));
    auto fresh = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(capacity));
    if (m_nSize > 0) std::memcpy(fresh->data(), m_data, static_cast<size_t>(m_nSize));
    m_pData = std::move(fresh);
    m_data = m_pData->data();
    m_nSizeMax = static_cast<int32_t>(capacity);
  }
  std::memcpy(m_data + m_nPos, bytes.data(), bytes.size());
  m_nPos += static_cast<int32_t>(n);
  if (m_nPos > m_nSize) m_nSize = m_nPos;
}

// --- writing ---

void CSerialzieTextStream::WriteHeader(std::string_view strHeader) {
  std::string name = engine::utf::Sanitize(strHeader);
  std::replace(name.begin(), name.end(), ':', '_');
  name += ':';
  Put(name);
}

void CSerialzieTextStream::PutLine(std::string_view szName, std::string_view valueText,
                                   std::string_view end) {
  WriteHeader(szName);
  Put(valueText);
  Put(end);
}

std::string CSerialzieTextStream::FormatSingle(float v) {
  return engine::FormatG7(v);
}

std::string CSerialzieTextStream::FormatDouble(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  if (v == 0.0) return "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  std::string text(buf, res.ptr);
  for (char& c : text) {
    if (c == 'e') c = 'E';
  }
  return text;
}

void CSerialzieTextStream::AppendEscaped(std::string& out, std::string_view raw) {
  std::string clean = engine::utf::IsValidUtf8(raw) ? std::string() : engine::utf::Sanitize(raw);
  std::string_view text = clean.empty() ? raw : std::string_view(clean);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool escape = c == '\\' || c == ',' || c == ';' || c == '\t' || c == '\r' || c == '\n' ||
                  (c == ' ' && i == 0) || (c == '/' && i > 0 && text[i - 1] == '/');
    if (escape) out += '\\';
    out += c;
  }
}

void CSerialzieTextStream::WriteValue(std::string_view szName, bool v) {
  PutLine(szName, v ? "True" : "False");
}
void CSerialzieTextStream::WriteValue(std::string_view szName, uint8_t v) {
  PutLine(szName, std::to_string(v));
}
void CSerialzieTextStream::WriteValue(std::string_view szName, int16_t v) {
  PutLine(szName, std::to_string(v));
}
void CSerialzieTextStream::WriteValue(std::string_view szName, int32_t v) {
  PutLine(szName, std::to_string(v));
}
void CSerialzieTextStream::WriteValue(std::string_view szName, float v) {
  PutLine(szName, FormatSingle(v));
}
void CSerialzieTextStream::WriteValue(std::string_view szName, double v) {
  PutLine(szName, FormatDouble(v));
}
void CSerialzieTextStream::WriteValue(std::string_view szName, const engine::Vector3& v) {
  PutLine(szName, FormatSingle(v.x) + "," + FormatSingle(v.y) + "," + FormatSingle(v.z));
}
void CSerialzieTextStream::WriteValue(std::string_view szName, const engine::Quaternion& v) {
  PutLine(szName,
          FormatSingle(v.x) + "," + FormatSingle(v.y) + "," + FormatSingle(v.z) + "," +
              FormatSingle(v.w),
          ";\r\n");
}
void CSerialzieTextStream::WriteValue(std::string_view szName, const engine::Rect& v) {
  PutLine(szName, FormatSingle(v.xMin()) + "," + FormatSingle(v.yMin()) + "," +
                      FormatSingle(v.xMax()) + "," + FormatSingle(v.yMax()));
}
void CSerialzieTextStream::WriteValue(std::string_view szName, const Bounds& v) {
  engine::Vector3 lo = v.min(), hi = v.max();
  PutLine(szName, FormatSingle(lo.x) + "," + FormatSingle(lo.y) + "," + FormatSingle(lo.z) + ";" +
                      FormatSingle(hi.x) + "," + FormatSingle(hi.y) + "," + FormatSingle(hi.z));
}
void CSerialzieTextStream::WriteValue(std::string_view szName, std::string_view v) {
  std::string text;
  AppendEscaped(text, v);
  PutLine(szName, text);
}

void CSerialzieTextStream::WriteArray(std::string_view szName, const Array<int32_t>& v) {
  std::string text;
  if (v) {
    for (size_t i = 0; i < v->size(); ++i) {
      if (i > 0) text += ',';
      text += std::to_string((*v)[i]);
    }
  }
  PutLine(szName, text);
}

void CSerialzieTextStream::WriteArray(std::string_view szName, const Array<std::string>& v) {
  std::string text;
  if (v) {
    for (size_t i = 0; i < v->size(); ++i) {
      if (i > 0) text += ',';
      AppendEscaped(text, (*v)[i]);
    }
  }
  PutLine(szName, text);
}

// --- tokenizer ---

void CSerialzieTextStream::Collect(uint8_t b) {
  if (m_nStringLen == m_nStringMaxLen) {
    m_nStringMaxLen = m_nStringMaxLen == 0 ? 32 : m_nStringMaxLen + m_nStringMaxLen / 2;
    m_pTempString.resize(static_cast<size_t>(m_nStringMaxLen));
  }
  m_pTempString[static_cast<size_t>(m_nStringLen++)] = b;
}

std::string CSerialzieTextStream::TokenText() {
  int32_t n = m_nStringLen;
  while (n > 0 && m_pTempString[static_cast<size_t>(n - 1)] == ' ') --n;
  return n == 0 ? std::string()
                : engine::utf::DecodeUtf8(m_pTempString.data(), static_cast<size_t>(n));
}

std::string CSerialzieTextStream::readHeadstring() {
  m_bEndLine = false;
  m_nStringLen = 0;
  while (m_nPos < m_nSize) {
    uint8_t b = m_data[m_nPos];
    if ((b == ' ' || b == '\t') && m_nStringLen == 0) {
      ++m_nPos;
      continue;
    }
    ++m_nPos;
    if (b == ':') break;
    Collect(b);
  }
  return TokenText();
}

std::string CSerialzieTextStream::readString() {
  m_bEndLine = false;
  m_nStringLen = 0;
  while (m_nPos < m_nSize) {
    uint8_t b = m_data[m_nPos];
    if (b == '\t') {
      ++m_nPos;
      continue;
    }
    if (b == ' ') {
      if (m_nStringLen > 0) Collect(b);
      ++m_nPos;
      continue;
    }
    if (b == '\\') {
      // The escaped byte is taken as it is; a backslash as the last byte ends the data.
      if (++m_nPos < m_nSize) Collect(m_data[m_nPos++]);
      continue;
    }
    if (b == '/') {
      trySkipEnter(m_nPos);
      if (m_nPos >= m_nSize) break;
      b = m_data[m_nPos];
    }
    if (b == '\r') {
      ++m_nPos;
      if (m_nPos < m_nSize && m_data[m_nPos] == '\n') ++m_nPos;
      m_bEndLine = true;
      break;
    }
    if (b == '\n') {
      ++m_nPos;
      m_bEndLine = true;
      break;
    }
    ++m_nPos;
    if (b == ',' || b == ';') {
      if (m_nStringLen > 0) break;
      continue;
    }
    Collect(b);
  }
  return TokenText();
}

void CSerialzieTextStream::trySkipEnter(int32_t& nPos) const {
  if (nPos < 0 || nPos + 1 >= m_nSize || m_data[nPos] != '/' || m_data[nPos + 1] != '/') return;
  while (nPos < m_nSize) {
    uint8_t b = m_data[nPos++];
    if (b == '\r') {
      if (nPos < m_nSize && m_data[nPos] == '\n') ++nPos;
      return;
    }
    if (b == '\n') return;
  }
}

int32_t CSerialzieTextStream::countValue() {
  int32_t count = 0;
  int32_t pos = m_nPos;
  while (pos < m_nSize) {
    uint8_t b = m_data[pos];
    if (b == '\r' || b == '\n') break;
    if (b == '\\') {
      pos += 2;
      continue;
    }
    if (b == '/') {
      int32_t before = pos;
      trySkipEnter(pos);
      if (pos != before) continue;
    }
    if (b == ',' || b == ';') ++count;
    ++pos;
  }
  return count;
}

// --- reading fields ---

bool CSerialzieTextStream::ParseBool(std::string_view text) {
  if (text == "True" || text == "true") return true;
  if (text == "False" || text == "false") return false;
  std::string lower = AsciiLower(text);
  if (lower == "true") return true;
  if (lower == "false" || text.empty()) return false;
  return ParseInt32(text) != 0;
}

int32_t CSerialzieTextStream::ParseInt32(std::string_view text) {
  return engine::ParseInt(text).value_or(0);
}

float CSerialzieTextStream::ParseSingle(std::string_view text) {
  if (text.empty()) return 0.0f;
  return engine::ParseFloat(WithoutGroups(text)).value_or(0.0f);
}

double CSerialzieTextStream::ParseDouble(std::string_view text) {
  if (text.empty()) return 0.0;
  return engine::ParseDouble(WithoutGroups(text)).value_or(0.0);
}

std::string CSerialzieTextStream::Component(bool first) {
  if (!first && (m_bEndLine || m_nPos >= m_nSize)) return std::string();
  return readString();
}

void CSerialzieTextStream::ReadValue(std::string_view, bool& v) {
  readHeadstring();
  v = ParseBool(readString());
}
void CSerialzieTextStream::ReadValue(std::string_view, uint8_t& v) {
  readHeadstring();
  v = static_cast<uint8_t>(ParseInt32(readString()));
}
void CSerialzieTextStream::ReadValue(std::string_view, int16_t& v) {
  readHeadstring();
  v = static_cast<int16_t>(ParseInt32(readString()));
}
void CSerialzieTextStream::ReadValue(std::string_view, int32_t& v) {
  readHeadstring();
  v = ParseInt32(readString());
}
void CSerialzieTextStream::ReadValue(std::string_view, float& v) {
  readHeadstring();
  v = ParseSingle(readString());
}
void CSerialzieTextStream::ReadValue(std::string_view, double& v) {
  readHeadstring();
  v = ParseDouble(readString());
}
void CSerialzieTextStream::ReadValue(std::string_view, std::string& v) {
  readHeadstring();
  v = readString();
}
void CSerialzieTextStream::ReadValue(std::string_view, engine::Vector3& v) {
  readHeadstring();
  v.x = FloatComponent(true);
  v.y = FloatComponent(false);
  v.z = FloatComponent(false);
}
void CSerialzieTextStream::ReadValue(std::string_view, engine::Quaternion& v) {
  readHeadstring();
  v.x = FloatComponent(true);
  v.y = FloatComponent(false);
  v.z = FloatComponent(false);
  v.w = FloatComponent(false);
}
void CSerialzieTextStream::ReadValue(std::string_view, engine::Rect& v) {
  readHeadstring();
  float e[4];
  for (int i = 0; i < 4; ++i) e[i] = FloatComponent(i == 0);
  SetRectEdges(v, e[0], e[1], e[2], e[3]);
}
void CSerialzieTextStream::ReadValue(std::string_view, Bounds& v) {
  readHeadstring();
  float e[6];
  for (int i = 0; i < 6; ++i) e[i] = FloatComponent(i == 0);
  v.SetMinMax({e[0], e[1], e[2]}, {e[3], e[4], e[5]});
}

void CSerialzieTextStream::ReadArray(std::string_view, Array<int32_t>& v) {
  readHeadstring();
  v = std::make_shared<std::vector<int32_t>>();
  while (!m_bEndLine && m_nPos < m_nSize) {
    std::string text = readString();
    if (!text.empty()) v->push_back(ParseInt32(text));
  }
}

void CSerialzieTextStream::ReadArray(std::string_view, Array<std::string>& v) {
  readHeadstring();
  v = std::make_shared<std::vector<std::string>>();
  while (!m_bEndLine && m_nPos < m_nSize) {
    std::string text = readString();
    if (!text.empty()) v->push_back(std::move(text));
  }
}

}  // namespace korvo
