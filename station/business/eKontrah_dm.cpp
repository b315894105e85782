/*
 * Counts the other counterparties in kontrahent that share a NIP and one more column, and reports
 * unique when there are none; both public checks run the same statement through quKontrah and
 * differ in that column.
 */
#include "station/business/eKontrah_dm.h"

#include "common/dmMainODAC.h"

TdmEKontrah::TdmEKontrah(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmEKontrah");
  quKontrah = new TOraQuery(this);
  quKontrah->SetName("quKontrah");
  if (dmMainODAC != nullptr) quKontrah->Session = dmMainODAC->OraSession;
}

bool TdmEKontrah::NoneLike(int32_t ID, const std::string& NIP, const char* column, const std::string& value,
                           bool Credit) {
  // Only the shape of the statement depends on the values; they are bound.
  std::string sql = "select Count(*) ile from kontrahent where ";
  // An SQL comparison with NULL is never true, so an empty value needs its own "is NULL" text,
  // which leaves no parameter to set below.
  sql += NIP.empty() ? "NIP is NULL" : "NIP = :NIP";
  sql += std::string(" and ") + column + (value.empty() ? " is NULL" : " = :Wartosc");
  if (!Credit) sql += " and Rodzaj = 2 and TypOdbiorcy = 2";
  sql += " and ID <> :ID";
  quKontrah->Close();
  quKontrah->SQL = sql;
  if (!NIP.empty()) quKontrah->ParamByName("NIP")->SetAsString(NIP);
  if (!value.empty()) quKontrah->ParamByName("Wartosc")->SetAsString(value);
  quKontrah->ParamByName("ID")->SetAsInteger(ID);
  quKontrah->Open();
  // Count(*) returns one row even when nothing matches, so the field can be read without a check.
  const int64_t count = quKontrah->FieldByName("ile")->AsLargeInt();
  quKontrah->Close();
  return count == 0;
}

bool TdmEKontrah::IsUnique(int32_t ID, const std::string& NIP, const std::string& Regon, bool Credit) {
  return NoneLike(ID, NIP, "Regon", Regon, Credit);
}

bool TdmEKontrah::IsUniqueVantor(int32_t ID, const std::string& NIP, const std::string& KodPoczt, bool Credit) {
  return NoneLike(ID, NIP, "kodPoczt", KodPoczt, Credit);
}
