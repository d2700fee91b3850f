#pragma once
// The line-per-field text stream: every value is one line "name:value" ended by CR LF, read back
// strictly by position (names only label the lines). Numbers are written and parsed
// culture-invariant ("." and "-"), so a file reads the same on every device.
//
// Writing keeps what the reader can give back: names are UTF-8 with ":" replaced by "_", and a
// string value escapes "\", ",", ";", tab, CR, LF, a leading space and the second "/" of "//".
// Trailing spaces of a value cannot survive (the reader trims them, escaped or not).
//
// Reading never fails: missing or unparsable values read as "", 0 or false. A compound value
// (vector, quaternion, rectangle, box) whose line ends early takes 0 for the missing components
// instead of reading on into the next line.
//
// Sections: construction and buffer; writing; tokenizer; reading fields.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "serialization/SerializeType.h"

namespace korvo {

class CSerialzieTextStream {
 public:
  // --- construction and buffer ---
  explicit CSerialzieTextStream(SerializeType arType = SerializeType::read);
  // Always copies the first nBufSize bytes (limited to the array's length).
  CSerialzieTextStream(SerializeType arType, const ByteArray& buffer, int32_t nBufSize);

  ByteArray GetBuffer() const { return m_pData; }
  const uint8_t* Data() const { return m_data; }
  // The size (not the position).
  int32_t GetBufferSize() const { return m_nSize; }
  int32_t Position() const { return m_nPos; }
  bool CanRead() const { return m_arType == SerializeType::read; }
  bool CanSeek() const { return true; }
  bool CanWrite() const { return m_arType != SerializeType::read; }
  void Flush() { m_nPos = m_nSize = 0; }

  // --- writing ---
  void WriteHeader(std::string_view strHeader);
  void WriteValue(std::string_view szName, bool v);
  void WriteValue(std::string_view szName, uint8_t v);
  void WriteValue(std::string_view szName, int16_t v);
  void WriteValue(std::string_view szName, int32_t v);
  void WriteValue(std::string_view szName, float v);
  void WriteValue(std::string_view szName, double v);
  void WriteValue(std::string_view szName, const engine::Vector3& v);
  void WriteValue(std::string_view szName, const engine::Quaternion& v);
  void WriteValue(std::string_view szName, const engine::Rect& v);
  void WriteValue(std::string_view szName, const Bounds& v);
  void WriteValue(std::string_view szName, std::string_view v);
  void WriteValue(std::string_view szName, const std::string& v) {
    WriteValue(szName, std::string_view(v));
  }
  void WriteValue(std::string_view szName, const char* v) {
    WriteValue(szName, v ? std::string_view(v) : std::string_view());
  }
  template <class T>
  void WriteValue(std::string_view, T) = delete;  // no silent width changes
  void WriteArray(std::string_view szName, const Array<int32_t>& v);
  void WriteArray(std::string_view szName, const Array<std::string>& v);

  // --- tokenizer ---
  std::string readHeadstring();
  std::string readString();
  // Separators from the position to the end of the line (escapes and comments skipped); the
  // position does not move.
  int32_t countValue();
  // When the bytes at nPos are "//", moves nPos past the end of that line (or to the end).
  void trySkipEnter(int32_t& nPos) const;
  bool EndLine() const { return m_bEndLine; }

  // --- reading fields ---
  void ReadValue(std::string_view szName, bool& v);
  void ReadValue(std::string_view szName, uint8_t& v);
  void ReadValue(std::string_view szName, int16_t& v);
  void ReadValue(std::string_view szName, int32_t& v);
  void ReadValue(std::string_view szName, float& v);
  void ReadValue(std::string_view szName, double& v);
  void ReadValue(std::string_view szName, std::string& v);
  void ReadValue(std::string_view szName, engine::Vector3& v);
  void ReadValue(std::string_view szName, engine::Quaternion& v);
  void ReadValue(std::string_view szName, engine::Rect& v);
  void ReadValue(std::string_view szName, Bounds& v);
  void ReadArray(std::string_view szName, Array<int32_t>& v);
  void ReadArray(std::string_view szName, Array<std::string>& v);

  // Text forms of single values, shared with the archive.
  static bool ParseBool(std::string_view text);
  static int32_t ParseInt32(std::string_view text);
  static float ParseSingle(std::string_view text);
  static double ParseDouble(std::string_view text);
  static std::string FormatSingle(float v);
  static std::string FormatDouble(double v);
  // Escapes a string value so that the reader gives it back (but for trailing spaces).
  static void AppendEscaped(std::string& out, std::string_view text);

 private:
  void Put(std::string_view bytes);
  void PutLine(std::string_view szName, std::string_view valueText, std::string_view end = "\r\n");
  // The next component of a compound field: "" once a line end ended an earlier one.
  std::string Component(bool first);
  float FloatComponent(bool first) { return ParseSingle(Component(first)); }
  void Collect(uint8_t b);
  std::string TokenText();

  ByteArray m_pData;
  uint8_t* m_data = nullptr;
  int32_t m_nSize = 0;
  int32_t m_nSizeMax = 0;
  int32_t m_nPos = 0;
  SerializeType m_arType = SerializeType::read;
  bool m_bLittleByte = true;
  bool m_bEndLine = false;
  std::vector<uint8_t> m_pTempString;  // token bytes; reused, grows by half its size
  int32_t m_nStringLen = 0;
  int32_t m_nStringMaxLen = 0;
};

}  // namespace korvo
