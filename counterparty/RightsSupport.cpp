/*
 * Switches one right on or off in a whole table: Change walks the rows, decodes the stored bytes
 * into words, edits one word and writes the set back by ID. The four public methods differ in the
 * query and statement they pass and in the direction. SetSession has to come first, because the
 * constructor creates the components without a session.
 */
#include "counterparty/RightsSupport.h"

#include <string>

#include "platform/ora/OraError.h"

// Byte i goes to word i / 4, shifted by 8 * (i % 4) bits: byte 5 holding 0x02 becomes 0x200 in
// word 1. WriteRightsSet undoes exactly this.
TRightsSet ReadRightsSet(const std::vector<uint8_t>& stored) {
  TRightsSet set{};
  for (size_t i = 0; i < stored.size() && i < static_cast<size_t>(kRightsSetSize); ++i)
    set[i / 4] |= static_cast<uint32_t>(stored[i]) << (8 * (i % 4));
  return set;
}

std::vector<uint8_t> WriteRightsSet(const TRightsSet& set) {
  std::vector<uint8_t> out(kRightsSetSize);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(set[i / 4] >> (8 * (i % 4)));
  return out;
}

TRightsSupport::TRightsSupport(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("RightsSupport");
  auto query = [this](const char* name, const char* sql) {
    auto* q = new TOraQuery(this);
    q->SetName(name);
    q->SQL = sql;
    q->ReadOnly = true;
    return q;
  };
  auto store = [this](const char* name, const char* sql) {
    auto* s = new TOraSQL(this);
    s->SetName(name);
    s->SQL = sql;
    return s;
  };
  oqUser = query("oqUser", "select * from Uzytkownik");
  oqActor = query("oqActor", "select * from Aktor");
  osUserRights = store("osUserRights", "update UZYTKOWNIK set UPRAWNIENIA = :UPRAWNIENIA where ID = :ID");
  osActorRights = store("osActorRights", "update AKTOR set UPRAWNIENIA = :UPRAWNIENIA where ID = :ID");
}

void TRightsSupport::SetSession(TOraSession* session) {
  oqUser->Session = oqActor->Session = session;
  osUserRights->Session = osActorRights->Session = session;
}

bool TRightsSupport::AddRightToAllUsers(int32_t RightGroupId, int32_t RightId) {
  return Change(oqUser, osUserRights, RightGroupId, RightId, true);
}
bool TRightsSupport::AddRightToAllActors(int32_t RightGroupId, int32_t RightId) {
  return Change(oqActor, osActorRights, RightGroupId, RightId, true);
}
bool TRightsSupport::RemoveRightFromAllUsers(int32_t RightGroupId, int32_t RightId) {
  return Change(oqUser, osUserRights, RightGroupId, RightId, false);
}
bool TRightsSupport::RemoveRightFromAllActors(int32_t RightGroupId, int32_t RightId) {
  return Change(oqActor, osActorRights, RightGroupId, RightId, false);
}

bool TRightsSupport::Change(TOraQuery* rows, TOraSQL* store, int32_t RightGroupId, int32_t RightId, bool add) {
  // A group outside the set would write past its 404 bytes.
  if (RightGroupId < 0 || RightGroupId >= kRightGroups)
    throw Exception("Right group " + std::to_string(RightGroupId) + " is outside 0.." +
                    std::to_string(kRightGroups - 1));
  // RightId is a bit value and not a bit number: 4 means the third bit, and 6 names two rights at
  // once.
  const uint32_t mask = static_cast<uint32_t>(RightId);
  tarv::ora::CloseOnExit close(rows);
  rows->Open();
  bool allStored = true;
  for (rows->First(); !rows->Eof(); rows->Next()) {
    TRightsSet set = ReadRightsSet(rows->FieldByName("UPRAWNIENIA")->AsBytes());
    uint32_t& word = set[RightGroupId];
    // Subtracting clears the bits because the test has shown them all set: word 7 with mask 6
    // becomes 1. Word 5 with mask 6 has just one of the two bits and stays 5.
    if (add)
      word |= mask;
    else if ((word & mask) == mask)
      word -= mask;
    try {
      store->ParamByName("UPRAWNIENIA")->SetAsBlob(WriteRightsSet(set));
      store->ParamByName("ID")->SetValue(rows->FieldByName("ID")->Value());
      store->Execute();
    } catch (const EOraError& e) {
      // A row the database could not store for its own state (a full
      // disk...) ends the change, so that the step runs again.
      if (tarv::ora::IsDatabaseFailure(e.ErrorCode())) throw;
      allStored = false;  // this row keeps its old set; the others go on
    }
  }
  return allStored;
}
