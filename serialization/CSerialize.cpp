/*
 * Implements an archive that moves values between program objects, an in-memory stream and,
 * optionally, a file. Typed calls pass to m_arFile, which holds the bytes and the position, while
 * m_arType decides whether the collection methods load or save and whether Flush has work to do.
 * With a file name, a reading archive loads the file at construction, and a writing one gathers
 * bytes until Flush or Close puts them on disk. ReadStream and WriteStream lend out two archives
 * kept per engine context, each guarded by a flag that the returned Lease clears when it ends.
 */
#include "serialization/CSerialize.h"

#include <algorithm>
#include <cassert>

#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "serialization/ArchiveFile.h"

namespace korvo {

// --- construction and files ---

CSerialize::CSerialize(SerializeType arType) : m_arFile(arType), m_arType(arType) {}

CSerialize::CSerialize(SerializeType arType, ByteArray buffer, int32_t nBufSize)
    : m_arFile(arType, std::move(buffer), nBufSize), m_arType(arType) {}

CSerialize::CSerialize(SerializeType arType, std::string szFileName)
    : m_arFile(arType), m_arType(arType), m_szFileName(std::move(szFileName)) {
  if (arType == SerializeType::read) {
    if (ByteArray bytes = archive_file::LoadIfExists(m_szFileName)) {
      // Stream sizes are int32, so a longer file is read up to INT32_MAX bytes. The size has to be
      // taken before `bytes` is moved away in the next statement.
      auto n = static_cast<int32_t>(std::min<size_t>(bytes->size(), INT32_MAX));
      m_arFile.ResetStream(arType, std::move(bytes), n);
    }
  }
}

// Unflushed bytes reach the file here. A failed flush is only logged at this point, so a caller
// that must react to one calls Close itself first.
CSerialize::~CSerialize() {
  if (m_arType != SerializeType::read && !m_szFileName.empty()) Close();
}

// The version returns to 0 so that a reused archive does not carry it over from its last pass. The
// file name and m_bCreate stay, so a named archive that has created its file goes on appending to
// it.
void CSerialize::ResetStream(SerializeType arType) {
  m_arType = arType;
  m_arFile.ResetStream(arType);
  m_nVersion = 0;
}

void CSerialize::ResetStream(SerializeType arType, ByteArray buffer, int32_t nBufSize) {
  m_arType = arType;
  m_arFile.ResetStream(arType, std::move(buffer), nBufSize);
  m_nVersion = 0;
}

bool CSerialize::Flush() {
  if (m_szFileName.empty() || m_arType == SerializeType::read) return true;
  // Write mode replaces the file once and appends from then on: flushing 100 bytes and later 20
  // more leaves a file of 120. Append mode never takes the create path.
  bool create = m_arType == SerializeType::write && !m_bCreate;
  int32_t n = m_arFile.GetBufferSize();
  // Creation goes ahead even with 0 bytes, so a write archive that received nothing still replaces
  // an old file with an empty one.
  if (!create && n == 0) return true;
  std::string error;
  const uint8_t* data = m_arFile.Data();
  if (!archive_file::WriteBytes(
          m_szFileName, data, static_cast<size_t>(n),
          create ? archive_file::WriteMode::CreateNew : archive_file::WriteMode::Append, error)) {
    engine::Console::Error("CSerialize.Flush failed, " + std::to_string(n) +
                           " bytes kept for a retry: " + error);
    return false;
  }
  // Setting the flag before the write has succeeded would make a retry append to the old content
  // instead of replacing it. The stream is flushed last because until the write succeeds it holds
  // the only copy of the bytes.
  if (create) m_bCreate = true;
  m_arFile.Flush();
  return true;
}

bool CSerialize::Close() {
  if (!Flush()) return false;
  m_bCreate = false;
  // With the type back at read and the name gone, the destructor and a second Close find nothing
  // to write.
  m_arType = SerializeType::read;
  m_szFileName.clear();
  return true;
}

// --- typed reads and writes ---

void CSerialize::Read(engine::Vector3& v) {
  m_arFile.ReadInt(v.x);
  m_arFile.ReadInt(v.y);
  m_arFile.ReadInt(v.z);
}

void CSerialize::Read(engine::Quaternion& v) {
  m_arFile.ReadInt(v.x);
  m_arFile.ReadInt(v.y);
  m_arFile.ReadInt(v.z);
  m_arFile.ReadInt(v.w);
}

// The archive holds edges in the order xMin, yMin, xMax, yMax, not a position and a size; Write
// must keep the same order.
void CSerialize::Read(engine::Rect& v) {
  float e[4] = {0, 0, 0, 0};
  for (float& f : e) m_arFile.ReadInt(f);
  SetRectEdges(v, e[0], e[1], e[2], e[3]);
}

void CSerialize::Read(Bounds& v) {
  float e[6] = {0, 0, 0, 0, 0, 0};
  for (float& f : e) m_arFile.ReadInt(f);
  v.SetMinMax({e[0], e[1], e[2]}, {e[3], e[4], e[5]});
}

void CSerialize::Write(const engine::Vector3& v) {
  m_arFile.WriteInt(v.x);
  m_arFile.WriteInt(v.y);
  m_arFile.WriteInt(v.z);
}

void CSerialize::Write(const engine::Quaternion& v) {
  m_arFile.WriteInt(v.x);
  m_arFile.WriteInt(v.y);
  m_arFile.WriteInt(v.z);
  m_arFile.WriteInt(v.w);
}

void CSerialize::Write(const engine::Rect& v) {
  m_arFile.WriteInt(v.xMin());
  m_arFile.WriteInt(v.yMin());
  m_arFile.WriteInt(v.xMax());
  m_arFile.WriteInt(v.yMax());
}

void CSerialize::Write(const Bounds& v) {
  Write(v.min());
  Write(v.max());
}

// The parameter doubles as the read target: a value that does not fit leaves it untouched, so the
// default comes back. The four reads below work the same way.
uint8_t CSerialize::ReadByte(uint8_t yDef) {
  m_arFile.ReadInt(yDef);
  return yDef;
}
bool CSerialize::ReadBool(bool bDef) {
  m_arFile.ReadInt(bDef);
  return bDef;
}
int16_t CSerialize::ReadInt16(int16_t nDef) {
  m_arFile.ReadInt(nDef);
  return nDef;
}
int32_t CSerialize::ReadInt32(int32_t nDef) {
  m_arFile.ReadInt(nDef);
  return nDef;
}
float CSerialize::ReadFloat(float fDef) {
  m_arFile.ReadInt(fDef);
  return fDef;
}

std::optional<std::string> CSerialize::ReadString(std::optional<std::string> szDef) {
  std::string text;
  // A stored empty string is a successful read and returns "", not the default.
  if (!m_arFile.TryReadString(text)) return szDef;
  return text;
}

// --- collections ---

int32_t CSerialize::ReadCollectionCount() {
  // Stays 0 when the count itself does not fit, so a truncated archive yields an empty collection.
  int32_t count = 0;
  m_arFile.ReadInt(count);
  return count < 0 || count > kMaxCollectionCount ? 0 : count;
}

// With 40 bytes left, a count of 1000 reserves 40 elements and a count of 10 reserves 10. `count`
// must not be negative, since std::clamp needs ordered bounds; ReadCollectionCount guarantees
// that.
size_t CSerialize::ReserveFor(int32_t count) const {
  int64_t remaining = int64_t{m_arFile.Capacity()} - m_arFile.Position();
  return static_cast<size_t>(std::clamp<int64_t>(remaining, 0, count));
}

bool CSerialize::WriteCollectionCount(size_t count) {
  if (count > static_cast<size_t>(kMaxCollectionCount)) {
    engine::Console::Error("CSerialize: a collection of " + std::to_string(count) +
                           " elements exceeds the limit of " + std::to_string(kMaxCollectionCount) +
                           "; written as empty");
    // The 0 keeps the reader in step: it loads an empty collection and finds the next value where
    // it expects it.
    m_arFile.WriteInt(int32_t{0});
    return false;
  }
  m_arFile.WriteInt(static_cast<int32_t>(count));
  return true;
}

void CSerialize::SerializeBaseArray(ListRef<std::string>& aValue) {
  if (IsLoading()) {
    if (!aValue) aValue = std::make_shared<List<std::string>>();
    // The list is emptied in place rather than replaced, so everyone who shares it sees the loaded
    // elements.
    aValue->clear();
    int32_t count = ReadCollectionCount();
    aValue->reserve(ReserveFor(count));
    // The element is appended first and then read into, so one whose bytes are missing still takes
    // its place as "" and the list ends with `count` entries.
    for (int32_t i = 0; i < count; ++i) m_arFile.ReadString(aValue->emplace_back());
  } else {
    // The count goes out before the null test, so a null list is stored as 0 and loads as an empty
    // list.
    if (!WriteCollectionCount(aValue ? aValue->size() : 0) || !aValue) return;
    for (const std::string& s : *aValue) m_arFile.WriteString(s);
  }
}

void CSerialize::SerializeBaseArray(ListRef<int32_t>& aValue) {
  if (IsLoading()) {
    if (!aValue) aValue = std::make_shared<List<int32_t>>();
    aValue->clear();
    int32_t count = ReadCollectionCount();
    aValue->reserve(ReserveFor(count));
    for (int32_t i = 0; i < count; ++i) m_arFile.ReadInt(aValue->emplace_back());
  } else {
    if (!WriteCollectionCount(aValue ? aValue->size() : 0) || !aValue) return;
    for (int32_t v : *aValue) m_arFile.WriteInt(v);
  }
}

// --- shared archives ---

namespace {

// Each flag is true while a Lease on the matching archive is out; reader and writer are
// independent, so one of each may be out at once.
struct SharedArchives {
  CSerialize reader{SerializeType::read};
  CSerialize writer{SerializeType::write};
  bool readerOut = false;
  bool writerOut = false;
};

// The context's two archives (made at first use); their buffers are reused between passes.
struct SharedArchivesSlot {
  // Shared ownership lets a Lease hold the archives beyond the life of the slot.
  std::shared_ptr<SharedArchives> archives = std::make_shared<SharedArchives>();
};

std::shared_ptr<SharedArchives> Shared() {
  KORVO_ASSERT_MAIN_THREAD("CSerialize shared archives");
  return engine::Context::Current().Slot<SharedArchivesSlot>().archives;
}

}  // namespace

CSerialize::Lease::Lease(CSerialize* ar, bool* inUse, std::shared_ptr<void> keep)
    : ar_(ar), inUse_(inUse), keep_(std::move(keep)) {}

CSerialize::Lease::Lease(Lease&& other) noexcept
    : ar_(other.ar_), inUse_(other.inUse_), keep_(std::move(other.keep_)) {
  // Only the lease that now owns the archive may clear the flag; otherwise the moved-from one
  // would release it while it is still in use.
  other.inUse_ = nullptr;
}

CSerialize::Lease::~Lease() {
  // Runs before keep_ is destroyed, so the flag still exists even when this lease is the last
  // owner of the archives.
  if (inUse_) *inUse_ = false;
}

CSerialize::Lease CSerialize::ReadStream(ByteArray buffer, int32_t nBuffSize) {
  std::shared_ptr<SharedArchives> s = Shared();
  if (s->readerOut) {
    engine::Console::Error(
        "CSerialize.ReadStream: the shared reading archive is still in use; "
        "this caller gets a private one");
    assert(!"shared reading archive used while in use");
    auto own = std::make_shared<CSerialize>(SerializeType::read, std::move(buffer), nBuffSize);
    CSerialize* ar = own.get();
    // The null flag keeps the end of this private lease from releasing the shared archive under
    // its first user.
    return Lease(ar, nullptr, std::move(own));
  }
  s->readerOut = true;
  s->reader.ResetStream(SerializeType::read, std::move(buffer), nBuffSize);
  // Both pointers are taken before `s` is moved into the lease, because `s` is null afterwards.
  // The reader holds on to the buffer after the lease ends, until its next reset.
  CSerialize* ar = &s->reader;
  bool* inUse = &s->readerOut;
  return Lease(ar, inUse, std::move(s));
}

CSerialize::Lease CSerialize::WriteStream() {
  std::shared_ptr<SharedArchives> s = Shared();
  if (s->writerOut) {
    engine::Console::Error(
        "CSerialize.WriteStream: the shared writing archive is still in use; "
        "this caller gets a private one");
    assert(!"shared writing archive used while in use");
    auto own = std::make_shared<CSerialize>(SerializeType::write);
    CSerialize* ar = own.get();
    return Lease(ar, nullptr, std::move(own));
  }
  s->writerOut = true;
  // The one-argument reset keeps the storage of the last pass, so repeated saves need no new
  // allocation until they outgrow it.
  s->writer.ResetStream(SerializeType::write);
  CSerialize* ar = &s->writer;
  bool* inUse = &s->writerOut;
  return Lease(ar, inUse, std::move(s));
}

}  // namespace korvo
