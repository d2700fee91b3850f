#pragma once
// The binary archive: one object that reads or writes a sequence of values in the format of
// CSerialzieStream, chosen by its direction. An object describes its persistent fields once, as
// ReadWriteValue calls, and the same code loads it (read) or saves it (write, append).
// Collections are an int32 count and the elements; a count read outside 0..1,048,576 counts as 0
// and the bytes behind it are not skipped. A count in range is honoured even when it exceeds the
// bytes left, since elements may take no bytes (an object that writes nothing for this version);
// readers reserve no more elements than the remaining bytes could hold and grow as elements are
// actually read, so a damaged count cannot allocate ahead of the data. Writing more than
// 1,048,576 elements is refused with an error (it could not be read back).
//
// Sections: construction and files; typed reads and writes; ReadWriteValue; collections;
// shared archives.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "containers/OrderedDictionary.h"
#include "serialization/CSerialzieStream.h"
#include "serialization/SerializeType.h"

namespace korvo {

class CSerialize {
 public:
  // --- construction and files ---
  explicit CSerialize(SerializeType arType = SerializeType::read);
  // Read mode reads `buffer` in place; the writing modes copy its first nBufSize bytes.
  CSerialize(SerializeType arType, ByteArray buffer, int32_t nBufSize);
  // Read mode loads the whole file when it exists (else reads empty data; throws FileNotFound
  // when it exists but cannot be read); the writing modes touch the file only in Flush.
  CSerialize(SerializeType arType, std::string szFileName);
  // A writing archive with a file name is closed (flushed) when destroyed.
  ~CSerialize();
  CSerialize(const CSerialize&) = delete;
  CSerialize& operator=(const CSerialize&) = delete;

  void ResetStream(SerializeType arType);
  void ResetStream(SerializeType arType, ByteArray buffer, int32_t nBufSize);

  void SetVersion(int32_t nVersion) { m_nVersion = nVersion; }
  int32_t GetVersion() const { return m_nVersion; }
  bool IsLoading() const { return m_arType == SerializeType::read; }
  ByteArray GetBuffer() const { return m_arFile.GetBuffer(); }
  int32_t GetBufferSize() const { return m_arFile.GetBufferSize(); }
  CSerialzieStream& Stream() { return m_arFile; }

  // Puts what was written since the last flush into the file: the first flush in write mode
  // replaces the file, later ones (and every one in append mode) append. True when there was
  // nothing to do or it worked; on failure the bytes stay for a retry, an error line is logged
  // and the file is counted as created only once it was.
  bool Flush();
  // Flush, then a reading archive without a file. A failed flush keeps the archive as it was
  // (and returns false), so its bytes are not dropped.
  bool Close();

  // --- typed reads and writes ---
  void Read(int32_t& v) { m_arFile.ReadInt(v); }
  void Read(uint32_t& v) { m_arFile.ReadInt(v); }
  void Read(int64_t& v) { m_arFile.ReadInt(v); }
  void Read(uint64_t& v) { m_arFile.ReadInt(v); }
  void Read(uint8_t& v) { m_arFile.ReadInt(v); }
  void Read(int16_t& v) { m_arFile.ReadInt(v); }
  void Read(uint16_t& v) { m_arFile.ReadInt(v); }
  void Read(bool& v) { m_arFile.ReadInt(v); }
  void Read(float& v) { m_arFile.ReadInt(v); }
  void Read(double& v) { m_arFile.ReadInt(v); }
  void Read(engine::Color32& v) { m_arFile.ReadInt(v); }
  void Read(std::string& v) { m_arFile.ReadString(v); }
  void Read(Array<uint8_t>& v) { m_arFile.ReadIntArray(v); }
  void Read(Array<int32_t>& v) { m_arFile.ReadIntArray(v); }
  void Read(Array<uint32_t>& v) { m_arFile.ReadIntArray(v); }
  void Read(Array<float>& v) { m_arFile.ReadIntArray(v); }
  void Read(Array<std::string>& v) { m_arFile.ReadIntArray(v); }
  void Read(Array<engine::Vector3>& v) { m_arFile.ReadIntArray(v); }
  void Read(Array<engine::Color32>& v) { m_arFile.ReadIntArray(v); }
  // Components that do not fit stay as they were.
  void Read(engine::Vector3& v);
  void Read(engine::Quaternion& v);
  // Components that do not fit count as 0.
  void Read(engine::Rect& v);
  void Read(Bounds& v);

  void Write(int32_t v) { m_arFile.WriteInt(v); }
  void Write(uint32_t v) { m_arFile.WriteInt(v); }
  void Write(int64_t v) { m_arFile.WriteInt(v); }
  void Write(uint64_t v) { m_arFile.WriteInt(v); }
  void Write(uint8_t v) { m_arFile.WriteInt(v); }
  void Write(int16_t v) { m_arFile.WriteInt(v); }
  void Write(uint16_t v) { m_arFile.WriteInt(v); }
  void Write(bool v) { m_arFile.WriteInt(v); }
  void Write(float v) { m_arFile.WriteInt(v); }
  void Write(double v) { m_arFile.WriteInt(v); }
  void Write(engine::Color32 v) { m_arFile.WriteInt(v); }
  void Write(std::string_view v) { m_arFile.WriteString(v); }
  void Write(const std::string& v) { m_arFile.WriteString(v); }
  void Write(const char* v) { m_arFile.WriteString(v ? std::string_view(v) : std::string_view()); }
  void Write(const Array<uint8_t>& v) { m_arFile.WriteIntArray(v); }
  void Write(const Array<int32_t>& v) { m_arFile.WriteIntArray(v); }
  void Write(const Array<uint32_t>& v) { m_arFile.WriteIntArray(v); }
  void Write(const Array<float>& v) { m_arFile.WriteIntArray(v); }
  void Write(const Array<std::string>& v) { m_arFile.WriteIntArray(v); }
  void Write(const Array<engine::Vector3>& v) { m_arFile.WriteIntArray(v); }
  void Write(const Array<engine::Color32>& v) { m_arFile.WriteIntArray(v); }
  void Write(const engine::Vector3& v);
  void Write(const engine::Quaternion& v);
  void Write(const engine::Rect& v);
  void Write(const Bounds& v);
  template <class T>
  void Write(T) = delete;  // other widths would silently pick a neighbouring overload

  void ReadStringUTF8(std::string& str, int32_t nLen) { m_arFile.ReadStringUTF8(str, nLen); }
  void ReadStringUTF32(std::string& str, int32_t nLen) { m_arFile.ReadStringUTF32(str, nLen); }
  void WriteStringUTF8(std::string_view str, int32_t nSize) {
    m_arFile.WriteStringUTF8(str, nSize);
  }
  void WriteStringUTF32(std::string_view str, int32_t nSize) {
    m_arFile.WriteStringUTF32(str, nSize);
  }
  void ReadArray(ByteArray& vArray, int32_t nLen) { m_arFile.ReadArray(vArray, nLen); }
  void WriteArray(const ByteArray& vArray, int32_t nLen) { m_arFile.WriteArray(vArray, nLen); }
  void PushTextString(std::string_view str) { m_arFile.PushTextString(str); }
  void PushTextString(const ByteArray& bytes) { m_arFile.PushTextString(bytes); }

  // Reads that return the default when the value does not fit.
  uint8_t ReadByte(uint8_t yDef);
  bool ReadBool(bool bDef);
  int16_t ReadInt16(int16_t nDef);
  int32_t ReadInt32(int32_t nDef);
  float ReadFloat(float fDef);
  // The default when the count cannot be read, is negative or announces more than remains.
  std::optional<std::string> ReadString(std::optional<std::string> szDef);

  // --- ReadWriteValue ---
  // (`Ar` only defers the check until CSerialize is complete.)
  template <class T, class Ar = CSerialize>
  requires requires(Ar& ar, T& v) {
    ar.Read(v);
    ar.Write(v);
  }
  void ReadWriteValue(T& value) {
    if (IsLoading()) {
      Read(value);
    } else {
      Write(value);
    }
  }
  void ReadWriteStringUTF8(std::string& tValue, int32_t nSize) {
    IsLoading() ? ReadStringUTF8(tValue, nSize) : WriteStringUTF8(tValue, nSize);
  }
  void ReadWriteStringUTF32(std::string& tValue, int32_t nSize) {
    IsLoading() ? ReadStringUTF32(tValue, nSize) : WriteStringUTF32(tValue, nSize);
  }
  void ReadWriteArray(ByteArray& tValue, int32_t nSize) {
    IsLoading() ? ReadArray(tValue, nSize) : WriteArray(tValue, nSize);
  }

  // An ISerializable object; a null one is first made empty (also in the caller's variable).
  template <class T>
  requires std::is_base_of_v<ISerializable, T>
  void ReadWriteValue(std::shared_ptr<T>& tValue) {
    AutoNewValue(tValue);
    tValue->Serialize(*this);
  }
  // Any object that can be made empty, through func(ar, tValue).
  template <class T, class Func>
  requires std::is_invocable_v < Func&, CSerialize&, std::shared_ptr<T>
  & > void ReadWriteValue(std::shared_ptr<T>& tValue, Func&& func) {
    AutoNewValue(tValue);
    func(*this, tValue);
  }
  template <class T>
  void AutoNewValue(std::shared_ptr<T>& tValue) {
    if (!tValue) tValue = std::make_shared<T>();
  }

  // --- collections ---
  // The count of an array only (read: an array of count defaults, empty for 0).
  template <class T>
  void SerializeArray(Array<T>& aValue) {
    if (IsLoading()) {
      aValue = std::make_shared<std::vector<T>>(static_cast<size_t>(ReadCollectionCount()));
    } else {
      WriteCollectionCount(aValue ? aValue->size() : 0);
    }
  }
  // An array, element by element through func(ar, element&).
  template <class T, class Func>
  requires std::is_invocable_v<Func&, CSerialize&, T&>
  void SerializeArray(Array<T>& aValue, Func&& func) {
    if (IsLoading()) {
      int32_t count = ReadCollectionCount();
      aValue = std::make_shared<std::vector<T>>();
      aValue->reserve(ReserveFor(count));
      for (int32_t i = 0; i < count; ++i) func(*this, aValue->emplace_back());
    } else {
      if (!WriteCollectionCount(aValue ? aValue->size() : 0)) return;
      if (aValue) {
        for (T& v : *aValue) func(*this, v);
      }
    }
  }
  // A list through func(ar, element&): read elements start empty and are kept unless null.
  template <class T, class Func>
  requires std::is_invocable_v<Func&, CSerialize&, T&>
  void SerializeArray(ListRef<T>& aValue, Func&& func) {
    if (!aValue) aValue = std::make_shared<List<T>>();
    if (IsLoading()) {
      aValue->clear();
      int32_t count = ReadCollectionCount();
      aValue->reserve(ReserveFor(count));
      for (int32_t i = 0; i < count; ++i) {
        T element = MakeEmptyValue<T>();
        func(*this, element);
        if (!IsNullValue(element)) aValue->push_back(std::move(element));
      }
    } else {
      if (!WriteCollectionCount(aValue->size())) return;
      for (const T& v : *aValue) {
        T copy = v;
        func(*this, copy);
      }
    }
  }
  // Read: null for a count of 0. Write: a null element is written as a fresh empty object (the
  // array slot stays null).
  template <class T>
  requires std::is_base_of_v<ISerializable, T>
  void SerializeObjectArray(Array<std::shared_ptr<T>>& aValue) {
    if (IsLoading()) {
      int32_t count = ReadCollectionCount();
      if (count == 0) {
        aValue = nullptr;
        return;
      }
      aValue = std::make_shared<std::vector<std::shared_ptr<T>>>();
      aValue->reserve(ReserveFor(count));
      for (int32_t i = 0; i < count; ++i) {
        aValue->emplace_back(std::make_shared<T>())->Serialize(*this);
      }
    } else {
      if (!WriteCollectionCount(aValue ? aValue->size() : 0) || !aValue) return;
      for (auto& e : *aValue) SerializeOrEmpty(e);
    }
  }
  // A list of objects; a null element is written as a fresh empty object.
  template <class T>
  requires std::is_base_of_v<ISerializable, T>
  void SerializeStructArray(ListRef<std::shared_ptr<T>>& aValue) {
    if (!aValue) aValue = std::make_shared<List<std::shared_ptr<T>>>();
    if (IsLoading()) {
      aValue->clear();
      int32_t count = ReadCollectionCount();
      aValue->reserve(ReserveFor(count));
      for (int32_t i = 0; i < count; ++i) {
        auto e = std::make_shared<T>();
        e->Serialize(*this);
        aValue->push_back(std::move(e));
      }
    } else {
      if (!WriteCollectionCount(aValue->size())) return;
      for (auto& e : *aValue) SerializeOrEmpty(e);
    }
  }
  // A dictionary through func(ar, key&, value&). Reading starts each entry from null (an empty
  // optional, a null pointer) and keeps it only when both are non-null; a repeated key takes the
  // later value and keeps its first place.
  template <class K, class V, class Func>
  requires std::is_invocable_v<Func&, CSerialize&, K&, V&>
  void SerializeDictionary(std::shared_ptr<OrderedDictionary<K, V>>& aValue, Func&& func) {
    if (!aValue) aValue = std::make_shared<OrderedDictionary<K, V>>();
    if (IsLoading()) {
      aValue->Clear();
      int32_t count = ReadCollectionCount();
      for (int32_t i = 0; i < count; ++i) {
        K key{};
        V value{};
        func(*this, key, value);
        if (!IsNullValue(key) && !IsNullValue(value)) aValue->Set(std::move(key), std::move(value));
      }
    } else {
      if (!WriteCollectionCount(aValue->Count())) return;
      for (const auto& [k, v] : *aValue) {
        K key = k;
        V value = v;
        func(*this, key, value);
      }
    }
  }
  // Lists of strings or int32 ("" or 0 for elements that cannot be read). A null list writes 0.
  void SerializeBaseArray(ListRef<std::string>& aValue);
  void SerializeBaseArray(ListRef<int32_t>& aValue);

  // --- shared archives ---
  // A hand-out of one of the two archives the current engine context shares (kept in its slot;
  // main thread only). While one is out, asking again (nested use) is an error: it is logged
  // (and asserted in debug builds) and the second caller gets a private archive, so neither
  // user's data is corrupted. A lease keeps its archive alive, even past its context.
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    CSerialize* operator->() const { return ar_; }
    CSerialize& operator*() const { return *ar_; }

   private:
    friend class CSerialize;
    Lease(CSerialize* ar, bool* inUse, std::shared_ptr<void> keep);
    CSerialize* ar_;
    bool* inUse_;                 // the shared archive's "out" flag; null for a private archive
    std::shared_ptr<void> keep_;  // what holds *ar_ and *inUse_
  };
  // The shared reading archive, reset to read `buffer` in place.
  static Lease ReadStream(ByteArray buffer, int32_t nBuffSize);
  // The shared writing archive, reset to write from position 0 with its buffer reused.
  static Lease WriteStream();

 private:
  // The count of a collection being read: 0 when it cannot be read or lies outside
  // 0..kMaxCollectionCount.
  int32_t ReadCollectionCount();
  // Elements to reserve for a collection of `count` being read: at most one per remaining byte.
  size_t ReserveFor(int32_t count) const;
  // Writes the count; a count above kMaxCollectionCount is refused (logged, written as 0) and
  // false is returned so that no element follows.
  bool WriteCollectionCount(size_t count);
  template <class T>
  void SerializeOrEmpty(const std::shared_ptr<T>& e) {
    if (e) {
      e->Serialize(*this);
    } else {
      T fresh;
      fresh.Serialize(*this);
    }
  }

  CSerialzieStream m_arFile;
  SerializeType m_arType;
  std::string m_szFileName;
  int32_t m_nVersion = 0;
  bool m_bCreate = false;
};

}  // namespace korvo
