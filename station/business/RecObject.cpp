/*
 * Keeps one table row in a byte buffer and moves it to and from the database through an access
 * object borrowed from the shared pool. Construction allocates the buffer, opens the access,
 * writes the key into the buffer and reads the row; after that the write calls send the buffer as
 * it stands. The counterparty variant plugs in its own record size, typed view and table, and
 * stamps the row's date before a write.
 */
#include "station/business/RecObject.h"

#include <cstring>

#include "common/AppGlobals.h"
#include "common/RegAccess.h"
#include "station/business/eKontrah_dm.h"

namespace {

// Marks counterparties whose change date is unknown, so that the upload
// selects them.
const TDateTime kFarFuture = EncodeDate(2080, 1, 1);

// The pointer is taken by reference and set to null, so a second call, such as the destructor
// after Done, does nothing. The mode must be the one the object was acquired with, as it picks the
// release call.
void GiveBack(TKeltDBAccess*& access, int32_t mode) {
  if (access == nullptr) return;
  if (DBAccessPool != nullptr) {
    if (mode == kPoolModeReadOnly) {
      DBAccessPool->ReleaseReadOnly(access);
    } else {
      DBAccessPool->Release(access);
    }
  }
  access = nullptr;
}

}  // namespace

TRecObject::TRecObject(int32_t Key) : key(Key) { Construct(); }

// Only stores the key. The descendant calls Construct itself, because virtual calls made from this
// constructor would still reach the base versions.
TRecObject::TRecObject(int32_t Key, Deferred) : key(Key) {}

void TRecObject::Construct() {
  mode = kPoolModeNormal;
  // The buffer must exist before SetKey writes the ID into it, and the ID must be there before
  // ReadRecord looks the row up.
  AllocRecord();
  Open();
  SetKey();
  ReadRecord(buffer);
  loaded = 1;
}

TRecObject::~TRecObject() {
  delete[] buffer;
  buffer = nullptr;
  // Virtual calls no longer reach a descendant here, so the access is returned directly and not
  // through Close.
  GiveBack(access, mode);
}

void TRecObject::Done() {
  FreeRecord();
  Close();
}

void TRecObject::Update() { UpdateRecord(buffer); }

void TRecObject::Insert() {
  InsertRecord(buffer);
  // Takes over the ID that the record holds after the insert, so key follows the new row.
  GetKey();
}

void TRecObject::Delete() { DeleteRecord(buffer); }

void TRecObject::Read() {
  ReadRecord(buffer);
  loaded = 1;
}

bool TRecObject::ReadRecord(void* Rec) { return access != nullptr && access->Read(Rec); }
bool TRecObject::InsertRecord(void* Rec) { return access != nullptr && access->Insert(Rec); }
bool TRecObject::UpdateRecord(void* Rec) { return access != nullptr && access->Update(Rec); }
bool TRecObject::DeleteRecord(void* Rec) { return access != nullptr && access->Delete(Rec); }

// Acquires nothing, so access stays null and the four record calls return false until a descendant
// overrides this.
void TRecObject::Open() {}

void TRecObject::Unused() { Abstract(); }

void TRecObject::Close() { GiveBack(access, mode); }

void TRecObject::SetRecord() {}

void TRecObject::AllocRecord() {
  const int32_t size = GetRecordSize();
  buffer = new uint8_t[static_cast<size_t>(size)]();
  SetRecord();
}

void TRecObject::FreeRecord() {
  delete[] buffer;
  buffer = nullptr;
}

int32_t TRecObject::GetRecordSize() { return static_cast<int32_t>(sizeof(int32_t)); }

void TRecObject::SetKey() {
  // The row's ID must be the first field of each record type, since the key is copied to and from
  // offset 0.
  if (buffer != nullptr) std::memcpy(buffer, &key, sizeof key);
}

void TRecObject::GetKey() {
  if (buffer != nullptr) std::memcpy(&key, buffer, sizeof key);
}

// Construct runs here, once this class's own fields are initialised and its overrides are in
// force; otherwise the buffer would have only the base size of four bytes.
TKontrahRecObject::TKontrahRecObject(int32_t Key) : TRecObject(Key, Deferred{}) { Construct(); }

void TKontrahRecObject::Update() {
  if (AppGlobalRegAccess != nullptr && AppGlobalRegAccess->ReadBool("DoCentrali", "Kontrahenci", false)) {
    const TDateTime last = AppGlobalRegAccess->ReadDateTime("DoCentrali", "ExpOstatniKontrah", kFarFuture);
    // One second past the last export makes the row newer than it: an export at 12:00:00 gives
    // 12:00:01.
    Kontrah->Data = last + EncodeTime(0, 0, 1, 0);
  }
  TRecObject::Update();
}

void TKontrahRecObject::Insert() {
  Kontrah->Data = kFarFuture;
  TRecObject::Insert();
}

void TKontrahRecObject::Open() {
  access = DBAccessPool != nullptr ? DBAccessPool->Acquire(kPoolTableKontrahent) : nullptr;
  // Created without an owner, so Close or the destructor has to free it.
  dmEKontrah = Create<TdmEKontrah>(nullptr);
}

void TKontrahRecObject::Close() {
  TRecObject::Close();
  if (dmEKontrah != nullptr) {
    FreeComponent(dmEKontrah);
    dmEKontrah = nullptr;
  }
}

TKontrahRecObject::~TKontrahRecObject() {
  if (dmEKontrah != nullptr) FreeComponent(dmEKontrah);
}

// Kontrah is a typed view of the same bytes, not a second allocation, so edits through it are what
// Update and Insert send.
void TKontrahRecObject::SetRecord() { Kontrah = reinterpret_cast<TRecKontrahent*>(buffer); }

int32_t TKontrahRecObject::GetRecordSize() { return static_cast<int32_t>(sizeof(TRecKontrahent)); }
