#pragma once
// The readable twin of the binary archive: the same direction-dependent ReadWriteValue family,
// an optional file and a data version, but every value is a named line of the text stream.
// Reading goes by position and always assigns its target ("", 0 or false when the text lacks
// the value). Collections are a count line, then the element lines; a count read outside
// 0..1,048,576 counts as 0, one in range is honoured (a missing line reads as an empty value),
// readers reserve no more than one element per remaining byte and grow as they read, and
// writing a larger collection is refused with an error.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "containers/OrderedDictionary.h"
#include "serialization/CSerialzieTextStream.h"
#include "serialization/SerializeType.h"

namespace korvo {

class SerializeText {
 public:
  explicit SerializeText(SerializeType arType = SerializeType::read);
  // A copy of the first nDataSize bytes, in every direction.
  SerializeText(SerializeType arType, const ByteArray& pData, int32_t nDataSize);
  // Read mode loads the file when it exists (throws FileNotFound when it exists but cannot be
  // read); the writing modes touch it only in Flush.
  SerializeText(SerializeType arType, std::string szFileName);
  ~SerializeText();
  SerializeText(const SerializeText&) = delete;
  SerializeText& operator=(const SerializeText&) = delete;

  void SetVersion(int32_t nVersion) { m_nVersion = nVersion; }
  int32_t GetVersion() const { return m_nVersion; }
  bool IsLoading() const { return m_arType == SerializeType::read; }
  ByteArray GetBuffer() const { return m_arFile.GetBuffer(); }
  int32_t GetBufferSize() const { return m_arFile.GetBufferSize(); }
  CSerialzieTextStream& Stream() { return m_arFile; }

  // As CSerialize::Flush, with the stream's size: failures are reported and keep the text.
  bool Flush();
  bool Close();

  template <class T>
  requires requires(CSerialzieTextStream& s, T& v) { s.ReadValue("", v); }
  void Read(std::string_view szName, T& value) { m_arFile.ReadValue(szName, value); }
  void Read(std::string_view szName, Array<int32_t>& value) { m_arFile.ReadArray(szName, value); }
  template <class T>
  requires requires(CSerialzieTextStream& s, const T& v) { s.WriteValue("", v); }
  void Write(std::string_view szName, const T& value) { m_arFile.WriteValue(szName, value); }
  void Write(std::string_view szName, const Array<int32_t>& value) {
    m_arFile.WriteArray(szName, value);
  }

  template <class T>
  requires requires(CSerialzieTextStream& s, T& v) {
    s.ReadValue("", v);
    s.WriteValue("", v);
  }
  void ReadWriteValue(std::string_view szName, T& value) {
    if (IsLoading()) {
      m_arFile.ReadValue(szName, value);
    } else {
      m_arFile.WriteValue(szName, value);
    }
  }
  void ReadWriteValue(std::string_view szName, Array<int32_t>& value) {
    IsLoading() ? m_arFile.ReadArray(szName, value) : m_arFile.WriteArray(szName, value);
  }
  void ReadWriteValue(std::string_view szName, Array<std::string>& value) {
    IsLoading() ? m_arFile.ReadArray(szName, value) : m_arFile.WriteArray(szName, value);
  }

  // The count line only (read: null for a count of 0).
  template <class T>
  void SerializeArray(std::string_view szName, Array<T>& aValue) {
    if (IsLoading()) {
      int32_t count = ReadCount(szName);
      aValue = count == 0 ? nullptr : std::make_shared<std::vector<T>>(static_cast<size_t>(count));
    } else {
      WriteCount(szName, aValue ? aValue->size() : 0);
    }
  }
  template <class T, class Func>
  requires std::is_invocable_v<Func&, SerializeText&, T&>
  void SerializeArray(std::string_view szName, Array<T>& aValue, Func&& func) {
    if (IsLoading()) {
      int32_t count = ReadCount(szName);
      aValue = std::make_shared<std::vector<T>>();
      aValue->reserve(ReserveFor(count));
      for (int32_t i = 0; i < count; ++i) func(*this, aValue->emplace_back());
    } else {
      if (!WriteCount(szName, aValue ? aValue->size() : 0) || !aValue) return;
      for (T& v : *aValue) func(*this, v);
    }
  }
  // A list of strings: the count under szName, then one string line per element under szKey.
  void SerializeArray(std::string_view szName, ListRef<std::string>& aValue,
                      std::string_view szKey);
  template <class T, class Func>
  requires std::is_invocable_v<Func&, SerializeText&, T&>
  void SerializeArray(std::string_view szName, ListRef<T>& aValue, Func&& func) {
    if (!aValue) aValue = std::make_shared<List<T>>();
    if (IsLoading()) {
      aValue->clear();
      int32_t count = ReadCount(szName);
      aValue->reserve(ReserveFor(count));
      for (int32_t i = 0; i < count; ++i) {
        T element = MakeEmptyValue<T>();
        func(*this, element);
        if (!IsNullValue(element)) aValue->push_back(std::move(element));
      }
    } else {
      if (!WriteCount(szName, aValue->size())) return;
      for (const T& v : *aValue) {
        T copy = v;
        func(*this, copy);
      }
    }
  }
  template <class K, class V, class Func>
  requires std::is_invocable_v<Func&, SerializeText&, K&, V&>
  void SerializeDictionary(std::string_view szName,
                           std::shared_ptr<OrderedDictionary<K, V>>& aValue, Func&& func) {
    if (!aValue) aValue = std::make_shared<OrderedDictionary<K, V>>();
    if (IsLoading()) {
      aValue->Clear();
      int32_t count = ReadCount(szName);
      for (int32_t i = 0; i < count; ++i) {
        K key{};
        V value{};
        func(*this, key, value);
        if (!IsNullValue(key) && !IsNullValue(value)) aValue->Set(std::move(key), std::move(value));
      }
    } else {
      if (!WriteCount(szName, aValue->Count())) return;
      for (const auto& [k, v] : *aValue) {
        K key = k;
        V value = v;
        func(*this, key, value);
      }
    }
  }

 private:
  int32_t ReadCount(std::string_view szName);
  // Elements to reserve for a collection of `count` being read: at most one per remaining byte.
  size_t ReserveFor(int32_t count) const;
  bool WriteCount(std::string_view szName, size_t count);

  CSerialzieTextStream m_arFile;
  SerializeType m_arType;
  std::string m_szFileName;
  int32_t m_nVersion = 0;
  bool m_bCreate = false;
};

}  // namespace korvo
