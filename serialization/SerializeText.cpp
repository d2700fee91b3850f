/*
 * Gathers named lines in a memory stream and exchanges them with a file. Reading loads the file at
 * construction; writing collects text until Flush hands it over and empties the stream. Close
 * flushes, then leaves a reading archive with no file. Each collection starts with a count line,
 * held to one limit in both directions.
 */
#include "serialization/SerializeText.h"

#include <algorithm>

#include "platform/engine/Console.h"
#include "serialization/ArchiveFile.h"

namespace korvo {

SerializeText::SerializeText(SerializeType arType) : m_arFile(arType), m_arType(arType) {}

SerializeText::SerializeText(SerializeType arType, const ByteArray& pData, int32_t nDataSize)
    : m_arFile(arType, pData, nDataSize), m_arType(arType) {}

SerializeText::SerializeText(SerializeType arType, std::string szFileName)
    : m_arFile(arType), m_arType(arType), m_szFileName(std::move(szFileName)) {
  if (arType == SerializeType::read) {
    if (ByteArray bytes = archive_file::LoadIfExists(m_szFileName)) {
      auto n = static_cast<int32_t>(std::min<size_t>(bytes->size(), INT32_MAX));
      m_arFile = CSerialzieTextStream(arType, bytes, n);
    }
  }
}

SerializeText::~SerializeText() {
  // After a successful Close the archive is a reading one, so nothing happens here. The result is
  // dropped; a caller that must know whether the last write worked calls Close itself.
  if (m_arType != SerializeType::read && !m_szFileName.empty()) Close();
}

bool SerializeText::Flush() {
  if (m_szFileName.empty() || m_arType == SerializeType::read) return true;
  // In write mode CreateNew is used until one flush succeeds, then text is appended, so pieces add
  // up in one file. That first flush goes ahead even with 0 bytes.
  bool create = m_arType == SerializeType::write && !m_bCreate;
  int32_t n = m_arFile.GetBufferSize();
  if (!create && n == 0) return true;
  std::string error;
  if (!archive_file::WriteBytes(
          m_szFileName, m_arFile.Data(), static_cast<size_t>(n),
          create ? archive_file::WriteMode::CreateNew : archive_file::WriteMode::Append, error)) {
    engine::Console::Error("SerializeText.Flush failed, " + std::to_string(n) +
                           " bytes kept for a retry: " + error);
    return false;
  }
  if (create) m_bCreate = true;
  m_arFile.Flush();
  return true;
}

bool SerializeText::Close() {
  if (!Flush()) return false;
  m_bCreate = false;
  m_arType = SerializeType::read;
  m_szFileName.clear();
  return true;
}

int32_t SerializeText::ReadCount(std::string_view szName) {
  int32_t count = 0;
  m_arFile.ReadValue(szName, count);
  return count < 0 || count > kMaxCollectionCount ? 0 : count;
}

size_t SerializeText::ReserveFor(int32_t count) const {
  // With 40 bytes left, a count of 1000 reserves 40 and a count of 5 reserves 5. std::clamp needs
  // count to be at least 0, which ReadCount ensures.
  int64_t remaining = int64_t{m_arFile.GetBufferSize()} - m_arFile.Position();
  return static_cast<size_t>(std::clamp<int64_t>(remaining, 0, count));
}

bool SerializeText::WriteCount(std::string_view szName, size_t count) {
  if (count > static_cast<size_t>(kMaxCollectionCount)) {
    engine::Console::Error("SerializeText: a collection of " + std::to_string(count) +
                           " elements exceeds the limit of " + std::to_string(kMaxCollectionCount) +
                           "; written as empty");
    // Reading goes by position, so the count line must exist even when the elements are refused;
    // false tells the caller to write none.
    m_arFile.WriteValue(szName, int32_t{0});
    return false;
  }
  m_arFile.WriteValue(szName, static_cast<int32_t>(count));
  return true;
}

void SerializeText::SerializeArray(std::string_view szName, ListRef<std::string>& aValue,
                                   std::string_view szKey) {
  if (!aValue) aValue = std::make_shared<List<std::string>>();
  if (IsLoading()) {
    aValue->clear();
    int32_t count = ReadCount(szName);
    aValue->reserve(ReserveFor(count));
    for (int32_t i = 0; i < count; ++i) {
      std::string s;
      m_arFile.ReadValue(szKey, s);
      aValue->push_back(std::move(s));
    }
  } else {
    if (!WriteCount(szName, aValue->size())) return;
    for (const std::string& s : *aValue) m_arFile.WriteValue(szKey, s);
  }
}

}  // namespace korvo
