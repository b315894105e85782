#pragma once
// Grants or withdraws one right of the station program for every user and
// every actor (role) at once, by editing the rights set each row stores.
//
// A rights set (column Uprawnienia of Uzytkownik and Aktor) is 404 bytes:
// 101 little-endian 32-bit words indexed 0..100 by right group, one bit per
// right. A shorter stored value reads as padded with zero bytes, a longer
// one as its first 404 bytes; the set is always written back as 404 bytes.
//
// Only the rights column of each row is written, by the row's identifier,
// so a change never overwrites what another program stored in the other
// columns meanwhile.
//
// Thread use: the host's thread; the session's rules apply.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/ora/OraQuery.h"
#include "platform/ora/OraSQL.h"
#include "platform/ora/OraSession.h"
#include "platform/vcl/Classes.h"

inline constexpr int kRightGroups = 101;
inline constexpr int kRightsSetSize = kRightGroups * 4;

// The rights set of a stored value, and back.
using TRightsSet = std::array<uint32_t, kRightGroups>;
TRightsSet ReadRightsSet(const std::vector<uint8_t>& stored);
std::vector<uint8_t> WriteRightsSet(const TRightsSet& set);

class TRightsSupport : public TDataModule {
 public:
  explicit TRightsSupport(TComponent* AOwner);

  TOraQuery* oqUser;   // "select * from Uzytkownik"
  TOraQuery* oqActor;  // "select * from Aktor"

  // The session every query runs on (the station session of the upgrade).
  void SetSession(TOraSession* session);

  // word[RightGroupId] OR RightId for every user / actor; true when every row
  // was stored (a row that cannot be stored keeps its set and the others go
  // on). Raises Exception for a group outside 0..100 (before any row
  // changes) and when the rows cannot be read; raises the EOraError of a row
  // the database could not store for its own state (IsDatabaseFailure).
  bool AddRightToAllUsers(int32_t RightGroupId, int32_t RightId);
  bool AddRightToAllActors(int32_t RightGroupId, int32_t RightId);
  // Clears the bits of RightId only where all of them are set.
  bool RemoveRightFromAllUsers(int32_t RightGroupId, int32_t RightId);
  bool RemoveRightFromAllActors(int32_t RightGroupId, int32_t RightId);

 private:
  TOraSQL* osUserRights;   // stores one user's set by ID
  TOraSQL* osActorRights;  // stores one actor's set by ID
  bool Change(TOraQuery* rows, TOraSQL* store, int32_t RightGroupId, int32_t RightId, bool add);
};
