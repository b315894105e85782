#pragma once
// Record objects: one table row's record buffer, read and written through a
// table-access object of the process-wide pool (DBAccessPool). The
// counterparty variant stamps the row's export date, so that the upload
// sends changed counterparties, and owns the uniqueness checks.
//
// Thread use: one thread at a time; the pool locks itself.
#include <cstdint>

#include "common/DBAccessPool.h"
#include "common/Objects.h"
#include "common/RecTypes.h"
#include "platform/vcl/Classes.h"

class TdmEKontrah;

class TRecObject : public TObject {
 public:
  // Init: allocates the record, takes the access object, writes Key into
  // the record's ID and reads the row.
  explicit TRecObject(int32_t Key);
  ~TRecObject() override;
  TRecObject(const TRecObject&) = delete;
  TRecObject& operator=(const TRecObject&) = delete;

  // Frees the record and gives the access object back.
  void Done() override;
  virtual void Update();
  virtual void Insert();
  virtual void Delete();
  virtual void Read();
  virtual bool ReadRecord(void* Rec);
  virtual bool InsertRecord(void* Rec);
  virtual bool UpdateRecord(void* Rec);
  virtual bool DeleteRecord(void* Rec);
  virtual void Open();
  // A slot nothing uses.
  virtual void Unused();
  virtual void Close();
  virtual void SetRecord();
  virtual void AllocRecord();
  virtual void FreeRecord();
  virtual int32_t GetRecordSize();
  virtual void SetKey();
  virtual void GetKey();
  virtual void Hook1() {}
  virtual void Hook2() {}

  TKeltDBAccess* access = nullptr;
  int32_t key = 0;
  uint16_t loaded = 0;
  uint8_t* buffer = nullptr;
  int32_t mode = kPoolModeNormal;

 protected:
  // For descendants whose Open, GetRecordSize and SetRecord differ: the
  // construction steps run from the descendant's constructor.
  struct Deferred {};
  TRecObject(int32_t Key, Deferred);
  void Construct();
};

class TKontrahRecObject : public TRecObject {
 public:
  explicit TKontrahRecObject(int32_t Key);
  ~TKontrahRecObject() override;

  // With the global setting DoCentrali/Kontrahenci on, Data :=
  // DoCentrali/ExpOstatniKontrah (default 2080-01-01) plus a second first.
  void Update() override;
  // Data := 2080-01-01 first.
  void Insert() override;
  // Table 1 of the pool, and the uniqueness module.
  void Open() override;
  void Close() override;
  void SetRecord() override;
  int32_t GetRecordSize() override;

  TRecKontrahent* Kontrah = nullptr;
  TdmEKontrah* dmEKontrah = nullptr;
};

inline constexpr uint16_t kPoolTableKontrahent = 1;
