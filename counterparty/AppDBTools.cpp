/*
 * Answers database questions about tank rows, documents and payment methods, and moves the payment
 * terminal settings from the registry table into PAYTERMCONFIGURATION. Methods that run SQL
 * resolve their optional session through one helper, which falls back to the main session. A
 * document's payment rows are copied into an in-memory table by column position with the version
 * added last, and the history writer later reads that last column back. The terminal migration
 * reads the registry values that a separate method deletes, so the deletion has to come second.
 */
#include "counterparty/AppDBTools.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/AppGlobals.h"
#include "common/RegAccess.h"
#include "common/dmMainODAC.h"
#include "counterparty/dmObliczenia.h"
#include "platform/ora/OraSQL.h"
#include "platform/win/Clock.h"

namespace {

// A given session wins over the main one. With neither the call raises, before any statement has
// run.
TOraSession* Use(TOraSession* given) {
  if (given) return given;
  if (dmMainODAC && dmMainODAC->OraSession) return dmMainODAC->OraSession;
  throw Exception("TAppDBTools: no session");
}

// A query of its own, opened with the given integer parameters.
ComponentPtr<TOraQuery> OpenQuery(TOraSession* session, const std::string& sql,
                                  std::initializer_list<std::pair<const char*, int64_t>> params) {
  auto q = CreateOwnerless<TOraQuery>();
  q->Session = Use(session);
  q->SQL = sql;
  for (const auto& [name, value] : params) q->ParamByName(name)->SetAsInteger(value);
  q->Open();
  return q;
}

// The answer is 0 when no row matches, so a caller cannot tell a missing row from a stored 0. When
// several rows match, only the first one fetched counts. The parameter name must be the
// placeholder used in the statement.
int32_t FirstInt(TOraSession* session, const std::string& sql, const char* param, int64_t value,
                 const char* field) {
  auto q = OpenQuery(session, sql, {{param, value}});
  return q->IsEmpty() ? 0 : q->FieldByName(field)->AsInteger();
}

// Rounded to four decimals, as each step of the fixed-point division is.
double Round4(double v) { return Currency::FromDouble(v).ToDouble(); }

// Divides until a single digit is left: 0 and 7 give 1, 10 gives 2 and 250 gives 3. The sign does
// not count as a digit.
int DecimalDigits(int64_t v) {
  int digits = 1;
  for (v = std::llabs(v); v >= 10; v /= 10) ++digits;
  return digits;
}

// Relative to the root of one workstation's registry view, so the same text serves every station.
const char* const kPaymentTerminalKey = "RESTService\\PaymentTerminal";

// The settings tree below every WORKSTATIONS key as upper-case paths
// ("/<STATION>/SIEC/TERMINALID"), and one column per terminal value.
const char* const kTerminalListSql =
    "WITH RECURSIVE WorkstTree (ID, PATH, DATAI, DATAS, DATAL) AS ("
    " SELECT R.ID, '/' || UPPER(R.NAME), R.DATAI, R.DATAS, R.DATAL FROM Rejestr R"
    " WHERE R.PARENTKEYID IN (SELECT W.ID FROM Rejestr W WHERE UPPER(W.NAME) = 'WORKSTATIONS' AND W.KEYTYPE = 'K')"
    " UNION ALL"
    " SELECT R.ID, T.PATH || '/' || UPPER(R.NAME), R.DATAI, R.DATAS, R.DATAL FROM Rejestr R"
    " JOIN WorkstTree T ON R.PARENTKEYID = T.ID)\n"
    "SELECT T.WorkstID, T.WorkstName, W.PayTermWorkerID, C.PayTermCancelEnabled, P.PayTermWithoutPrint,"
    " E.PayTermEnabled FROM\n"
    " (SELECT DATAI WorkstID, REPLACE(REPLACE(PATH, '/SIEC/TERMINALID', ''), '/', '') WorkstName FROM WorkstTree"
    " WHERE INSTR(PATH, 'TERMINALID') > 0) T\n"
    " JOIN (SELECT DATAS PayTermWorkerID, REPLACE(REPLACE(PATH,"
    " '/RESTSERVICE/PAYMENTTERMINAL/PAYMENTTERMINALWORKERID', ''), '/', '') WorkstName FROM WorkstTree"
    " WHERE PATH LIKE '%/RESTSERVICE/PAYMENTTERMINAL/PAYMENTTERMINALWORKERID') W ON W.WorkstName = T.WorkstName\n"
    " LEFT JOIN (SELECT DATAL PayTermCancelEnabled, REPLACE(REPLACE(PATH,"
    " '/RESTSERVICE/PAYMENTTERMINAL/PAYMENTTERMINALCANCELLATIONENABLED', ''), '/', '') WorkstName FROM WorkstTree"
    " WHERE PATH LIKE '%/RESTSERVICE/PAYMENTTERMINAL/PAYMENTTERMINALCANCELLATIONENABLED') C"
    " ON C.WorkstName = T.WorkstName\n"
    " LEFT JOIN (SELECT DATAL PayTermWithoutPrint, REPLACE(REPLACE(PATH,"
    " '/RESTSERVICE/PAYMENTTERMINAL/PAYMENTTERMINALWITHOUTPRINTER', ''), '/', '') WorkstName FROM WorkstTree"
    " WHERE PATH LIKE '%/RESTSERVICE/PAYMENTTERMINAL/PAYMENTTERMINALWITHOUTPRINTER') P"
    " ON P.WorkstName = T.WorkstName\n"
    " LEFT JOIN (SELECT DATAL PayTermEnabled, REPLACE(REPLACE(PATH,"
    " '/RESTSERVICE/PAYMENTTERMINAL/PAYMENTTERMINALENABLED', ''), '/', '') WorkstName FROM WorkstTree"
    " WHERE PATH LIKE '%/RESTSERVICE/PAYMENTTERMINAL/PAYMENTTERMINALENABLED') E"
    " ON E.WorkstName = T.WorkstName\n"
    "WHERE E.PayTermEnabled = 1";

}  // namespace

// Asks the dictionary view of the tables the session's own user holds, so a table of another
// schema is not found. Both sides are upper-cased, which makes the letter case of the arguments
// irrelevant.
bool TAppDBTools::CzyIstniejeKolumna(const std::string& Tabela, const std::string& Kolumna, TOraSession* OraSession) {
  auto q = CreateOwnerless<TOraQuery>();
  q->Session = Use(OraSession);
  q->SQL =
      "select count(*) as ilosc from user_tab_cols where upper(table_name) = upper(:Table_Name) "
      "and upper(column_name) = upper(:Column_Name)";
  q->ParamByName("Table_Name")->SetAsString(Tabela);
  q->ParamByName("Column_Name")->SetAsString(Kolumna);
  q->Open();
  // A count without grouping gives one row even when nothing matches, so no test for an empty
  // result is needed here.
  return q->FieldByName("ilosc")->AsInteger() > 0;
}

// Joins the two version numbers into one decimal, with MINVERSION behind the point: major 5 and
// minor 12 give 5.12. Trailing zeros carry no weight, so minors 1 and 10 both end as .1. An empty
// TABLESVER gives 0.
Currency TAppDBTools::GetDBVersion(TOraSession* OraSession) {
  auto q = OpenQuery(OraSession, "SELECT * FROM TABLESVER", {});
  if (q->IsEmpty()) return Currency();
  const int64_t minor = q->FieldByName("MINVERSION")->AsLargeInt();
  double fraction = static_cast<double>(minor);
  // One division by ten for each digit: 12 has two digits and goes to 1.2, then 0.12. Only four
  // decimals are kept, so a minor of five or more digits loses its last ones.
  for (int i = DecimalDigits(minor); i > 0; --i) fraction = Round4(fraction / 10);
  return Currency::FromInt(q->FieldByName("MAJVERSION")->AsLargeInt()) + Currency::FromDouble(fraction);
}

int32_t TAppDBTools::GetTypPozTow(int32_t PozTowID, TOraSession* OraSession) {
  return FirstInt(OraSession, "SELECT * FROM POZTOW WHERE ID = :PozTowID", "PozTowID", PozTowID, "TYPPOZTOW");
}

// Searches in the opposite direction to GetPozTrSprzFromTank, and in TANKARCH instead of
// TANKOWANIA: the POZTRSPRZID is given and the row's own ID comes back.
int32_t TAppDBTools::FindTankInArch(int32_t PozTransakcID, TOraSession* OraSession) {
  return FirstInt(OraSession, "SELECT * FROM TANKARCH WHERE POZTRSPRZID = :PozTransakcID", "PozTransakcID",
                  PozTransakcID, "ID");
}

int32_t TAppDBTools::GetPozTrSprzFromTank(int32_t TankID, TOraSession* OraSession) {
  return FirstInt(OraSession, "SELECT * FROM TANKOWANIA WHERE ID = :TankID", "TankID", TankID, "POZTRSPRZID");
}

// True means that the statement ran without raising. A TankID that matches no row changes nothing
// and still gives true.
bool TAppDBTools::SavePozTrSprzInTank(int32_t TankID, int32_t PozTransakcID, TOraSession* OraSession) {
  auto sql = CreateOwnerless<TOraSQL>();
  sql->Session = Use(OraSession);
  sql->AutoCommit = true;
  sql->SQL = "UPDATE TANKOWANIA SET POZTRSPRZID = :PozTransakcID WHERE ID = :TankID";
  sql->ParamByName("PozTransakcID")->SetAsInteger(PozTransakcID);
  sql->ParamByName("TankID")->SetAsInteger(TankID);
  sql->Execute();
  return true;
}

// Of several transactions for one document the newest by ISSUEDATE is used. All four outputs are
// set on both ways out, so no earlier content of the caller's variables survives.
void TAppDBTools::GetInfoFromPayTermTr(int32_t aDocID, int32_t aTableDok, int32_t& WorkstationID, int32_t& WorkerID,
                                       int32_t& TransactionType, Currency& Amount, TOraSession* OraSession) {
  auto q = OpenQuery(OraSession,
                     "SELECT * FROM PAYTERMTR WHERE DOCID = :DOCID AND TABLEDOK = :TABLEDOK ORDER BY ISSUEDATE DESC",
                     {{"DOCID", aDocID}, {"TABLEDOK", aTableDok}});
  if (q->IsEmpty()) {
    WorkstationID = WorkerID = TransactionType = 0;
    Amount = Currency();
    return;
  }
  TransactionType = q->FieldByName("TRANSACTIONTYPE")->AsInteger();
  WorkstationID = q->FieldByName("WORKSTATIONID")->AsInteger();
  WorkerID = q->FieldByName("WORKERID")->AsInteger();
  Amount = q->FieldByName("AMOUNT")->AsCurrency();
}

// When several methods share the type, the one with the lowest ID is taken. Without a match the
// outputs are 0 and an empty name.
void TAppDBTools::GetFormaPlatnosciFromType(int32_t aFormType, int32_t& FPID, std::string& FPName,
                                            TOraSession* OraSession) {
  auto q = OpenQuery(OraSession, "SELECT * FROM FORMPLAT WHERE TYP = :TYP ORDER BY ID", {{"TYP", aFormType}});
  FPID = q->IsEmpty() ? 0 : q->FieldByName("ID")->AsInteger();
  FPName = q->IsEmpty() ? std::string() : q->FieldByName("NAZWA")->AsString();
}

namespace {

// Appends every row of source to dest by column position; extra, when
// given, fills the one column after the copied ones. A row that cannot be
// stored is dropped.
void AppendRows(TDataSet& source, TVirtualTable& dest, const OraValue* extra) {
  // Rewinds first, so rows the caller has already stepped over are copied too.
  source.First();
  while (!source.Eof()) {
    try {
      dest.Append();
      // Columns are matched by position and names are not compared, so dest must begin with the
      // source's columns in the same order.
      for (int i = 0; i < source.FieldCount(); ++i) dest.Fields()[i]->SetValue(source.Fields()[i]->Value());
      // Positions start at 0: with five copied columns, 0 to 4, the extra value goes to column 5.
      if (extra) dest.Fields()[source.FieldCount()]->SetValue(*extra);
      dest.Post();
    } catch (const std::exception&) {
      // Ends the insert begun by Append. The handler sits inside the loop, so the copy goes on
      // with the next row.
      dest.Cancel();
    }
    source.Next();
  }
  dest.First();
}

// A table that already exists keeps its columns and rows, which lets a caller collect several
// results in one table as long as they share one column layout. The version column is named after
// the first source column: ID would give IDVersion.
void MakeVariantTable(TDataSet& source, ComponentPtr<TVirtualTable>& dest, bool versionColumn) {
  if (dest) return;
  dest = CreateOwnerless<TVirtualTable>();
  for (int i = 0; i < source.FieldCount(); ++i) dest->AddField(source.Fields()[i]->FieldName(), TFieldType::ftUnknown);
  if (versionColumn && source.FieldCount() > 0)
    dest->AddField(source.Fields()[0]->FieldName() + "Version", TFieldType::ftUnknown);
}

}  // namespace

// Rows are added to whatever vtDane already holds, each stamped with DokVersion. Calling it again
// with the same table and another version therefore gathers both states of a document for
// SaveFormaPlatnosciHistoryFromDok.
void TAppDBTools::GetFormaPlatnosciFromDok(int32_t DokID, int32_t DokTyp, int32_t DokVersion,
                                           ComponentPtr<TVirtualTable>& vtDane, TOraSession* OraSession) {
  // FPLDOK is searched by document number and table code together, so the type has to belong to
  // the document: 12 and 31 select kTableDokParagon, any other type kTableDokFaktura.
  const int32_t tableDok = DokTyp == 12 || DokTyp == 31 ? kTableDokParagon : kTableDokFaktura;
  auto q = OpenQuery(OraSession, "SELECT * FROM FPLDOK WHERE DOKID = :DokID AND TABLEDOK = :TableDok",
                     {{"DokID", DokID}, {"TableDok", tableDok}});
  MakeVariantTable(*q, vtDane, true);
  if (!vtDane->Active()) vtDane->Open();
  const OraValue version = OraValue::Int(DokVersion);
  AppendRows(*q, *vtDane, &version);
}

// Writes one FPLOPERACJE row for each row of the table filled by GetFormaPlatnosciFromDok. A null,
// closed or empty table writes nothing and needs no session.
void TAppDBTools::SaveFormaPlatnosciHistoryFromDok(int32_t DokID, int32_t DokTyp, TVirtualTable* vtDane,
                                                   TOraSession* OraSession) {
  if (!vtDane || !vtDane->Active() || vtDane->IsEmpty()) return;
  TOraSession* session = Use(OraSession);
  // Taken once before the loop, so all rows written by one call carry the same time.
  const TDateTime now = Now();
  auto ins = CreateOwnerless<TOraSQL>();
  ins->Session = session;
  ins->AutoCommit = true;
  ins->SQL =
      "INSERT INTO FPLOPERACJE (ID, TABLEDOK, DOKID, DOKTYPE, DOKNUMER, FORMAPLID, FORMAPLNAZWA, FORMAPLTERMIN, "
      "FORMAPLKWOTA, FORMAPLVERSION, DATA, DATADOK, UZYTKOWNIKID, UZYTKOWNIKNAZWA, STANOWISKOID) VALUES (0, "
      ":TABLEDOK, :DOKID, :DOKTYPE, :DOKNUMER, :FORMAPLID, :FORMAPLNAZWA, :FORMAPLTERMIN, :FORMAPLKWOTA, "
      ":FORMAPLVERSION, :DATA, :DATADOK, :UZYTKOWNIKID, :UZYTKOWNIKNAZWA, :STANOWISKOID) RETURNING ID INTO :ID";
  const std::string numer = ObliczGetNrDok(DokID, DokTyp, session);
  const TDateTime dataDok = ObliczGetDataDokumentu(DokID, DokTyp, session);
  vtDane->First();
  while (!vtDane->Eof()) {
    const int32_t formaId = vtDane->FieldByName("FORMAPLID")->AsInteger();
    int32_t typ = 0, indPlat = 0;
    std::string nazwa;
    // The name is copied into the history row, so renaming the payment method later does not alter
    // what was recorded. The type and the third output are not stored.
    ObliczGetFormPlatTypNazwa(formaId, typ, nazwa, indPlat, session);
    ins->ParamByName("TABLEDOK")->SetAsInteger(kTableDokHistoria);
    ins->ParamByName("DOKID")->SetAsInteger(DokID);
    ins->ParamByName("DOKTYPE")->SetAsInteger(DokTyp);
    ins->ParamByName("DOKNUMER")->SetAsString(numer);
    ins->ParamByName("FORMAPLID")->SetAsInteger(formaId);
    ins->ParamByName("FORMAPLNAZWA")->SetAsString(nazwa);
    ins->ParamByName("FORMAPLTERMIN")->SetValue(vtDane->FieldByName("TERMINPL")->Value());
    ins->ParamByName("FORMAPLKWOTA")->SetValue(vtDane->FieldByName("KWOTA")->Value());
    // Read by position because the column's name depends on the first column of FPLDOK. This works
    // only while the version stays the last column.
    ins->ParamByName("FORMAPLVERSION")->SetValue(vtDane->Fields()[vtDane->FieldCount() - 1]->Value());
    ins->ParamByName("DATA")->SetAsDateTime(now);
    ins->ParamByName("DATADOK")->SetAsDateTime(dataDok);
    ins->ParamByName("UZYTKOWNIKID")->SetAsInteger(CurrentUserDesc.ID);
    // Trim removes the joining space when either name is empty.
    ins->ParamByName("UZYTKOWNIKNAZWA")->SetAsString(Trim(CurrentUserDesc.Nazwisko + " " + CurrentUserDesc.Imie));
    // The plug-ins carry no workstation number of the station program.
    ins->ParamByName("STANOWISKOID")->SetAsInteger(0);
    ins->Execute();
    vtDane->Next();
  }
}

void TAppDBTools::GetDataFromTableToVirtual(ComponentPtr<TOraQuery> aSourceTable,
                                            ComponentPtr<TVirtualTable>& aDestTable, TOraSession* OraSession) {
  (void)OraSession;
  // A source that is already open is not queried again; the rows it holds are the ones copied.
  if (!aSourceTable->Active()) aSourceTable->Open();
  MakeVariantTable(*aSourceTable, aDestTable, false);
  if (!aDestTable->Active()) aDestTable->Open();
  AppendRows(*aSourceTable, *aDestTable, nullptr);
}

// Only prepares the query; opening it is left to the caller. A query passed in is reused, with its
// session and text replaced.
void TAppDBTools::GetPaymentTerminalsForWorkstations(ComponentPtr<TOraQuery>& aPayTermQuery, TOraSession* OraSession) {
  if (!aPayTermQuery) aPayTermQuery = CreateOwnerless<TOraQuery>();
  aPayTermQuery->Session = Use(OraSession);
  // The statement builds paths such as /ST1/SIEC/TERMINALID, then cuts the known ending and the
  // slashes to get ST1, the name on which the settings are joined. A station needs a terminal
  // number, a worker entry and an enabled flag of 1 to be listed, while the cancel and print
  // settings may be null.
  aPayTermQuery->SQL = kTerminalListSql;
}

// Gives the finishing time on success, also when there was nothing to move, and 0 when a database
// error inside the transaction was rolled back. An error before the transaction starts is raised
// to the caller.
TDateTime TAppDBTools::MigratePaymentTerminalsRegistrySettings(TOraSession* OraSession) {
  TOraSession* session = Use(OraSession);
  ComponentPtr<TOraQuery> list;
  GetPaymentTerminalsForWorkstations(list, session);
  list->Open();
  // Returning here keeps the present PAYTERMCONFIGURATION rows, since the delete is not reached.
  if (list->IsEmpty()) return Now();
  int32_t formId = 0;
  std::string formName;
  // Type 4 is the one ReplacePaymentMethodsWithTerminals joins to the configuration rows.
  GetFormaPlatnosciFromType(4, formId, formName, session);
  // The old configuration goes only together with the new one: a failing
  // insert must not leave the station without terminals.
  session->StartTransaction();
  try {
    session->ExecSQL("DELETE FROM PAYTERMCONFIGURATION", {}, true);
    auto ins = CreateOwnerless<TOraSQL>();
    ins->Session = session;
    ins->AutoCommit = true;
    ins->SQL =
        "INSERT INTO PAYTERMCONFIGURATION (ID, ACTIVE, TERMINALNAME, USETERMINALNAME, PAYMENTMETHODID, "
        "WORKSTATIONID, WORKERID, CANCELENABLED, WITHOUTPRINT) VALUES (0, :ACTIVE, :TERMINALNAME, 1, "
        ":PAYMENTMETHODID, :WORKSTATIONID, :WORKERID, :CANCELENABLED, :WITHOUTPRINT)";
    for (list->First(); !list->Eof(); list->Next()) {
      const std::string name = list->FieldByName("WorkstName")->AsString();
      // The statement returns names in upper case, so an exact comparison is enough. The skipped
      // station still counts when the list is tested for being empty.
      if (name == "PELV") continue;
      ins->ParamByName("ACTIVE")->SetValue(list->FieldByName("PayTermEnabled")->Value());
      // A method named Karta and station ST1 give "Karta ST1". USETERMINALNAME is inserted as 1,
      // so the payment list shows this text instead of the method's name.
      ins->ParamByName("TERMINALNAME")->SetAsString(formName + " " + name);
      ins->ParamByName("PAYMENTMETHODID")->SetAsInteger(formId);
      ins->ParamByName("WORKSTATIONID")->SetValue(list->FieldByName("WorkstID")->Value());
      ins->ParamByName("WORKERID")->SetValue(list->FieldByName("PayTermWorkerID")->Value());
      ins->ParamByName("CANCELENABLED")->SetValue(list->FieldByName("PayTermCancelEnabled")->Value());
      ins->ParamByName("WITHOUTPRINT")->SetValue(list->FieldByName("PayTermWithoutPrint")->Value());
      ins->Execute();
    }
    session->Commit();
  } catch (const EOraError&) {
    session->Rollback();
    return 0;
  }
  return Now();
}

// Call it after the migration, which finds its stations through these values. The result is the
// time the last station was handled, whether or not it held any of them, and 0 when there are no
// workstations.
TDateTime TAppDBTools::DeletePaymentTerminalsRegistrySettings(TOraSession* OraSession) {
  TOraSession* session = Use(OraSession);
  auto global = CreateGlobalRegAccess();
  global->SetDBSession(session);
  TDateTime last = 0;
  for (const std::string& name : global->GetWorkstationNames()) {
    auto local = CreateLocalRegAccess(name);
    local->SetDBSession(session);
    // The terminal number under SIEC, which the migration also reads, is not in this list and
    // stays in the registry.
    for (const char* value : {"PaymentTerminalEnabled", "PaymentTerminalCancellationEnabled",
                              "PaymentTerminalWithoutPrinter", "PaymentTerminalWorkerId"})
      local->DelValue(kPaymentTerminalKey, value);
    last = Now();
  }
  return last;
}

// Only builds the text. The first half lists active methods of other types, the second one row for
// each active configuration of a type 4 method, so a method with three terminals appears three
// times and one without terminals not at all.
void TAppDBTools::ReplacePaymentMethodsWithTerminals(TSQLText& SQLScript, bool OnlyPayTerminals,
                                                     int32_t WorkstationID, int32_t ShowOnlyPaymentMethods) {
  SQLScript.Clear();
  SQLScript.Add("SELECT * FROM (");
  // UNION ALL pairs columns by position, so both halves must list the same columns in the same
  // order. The constants fill the terminal columns that an ordinary method lacks.
  SQLScript.Add(
      " SELECT F.ID, F.AKTYWNY, F.NAZWA, F.TYP, F.TYPPAR, F.OPERATOR, F.KODPLAT, F.FISKALIZOWAC, F.INDPLAT, "
      "F.CENTRALAID, F.DATA, 0 ACTIVE, 0 CONFIGID, 0 PAYMENTMETHODID, 0 WORKSTATIONID, '' WORKERID, "
      "0 CANCELENABLED, 0 WITHOUTPRINT, 0 USETERMINALNAME, '' TERMINALNAME, '' PAYMENTMETHODNAME");
  SQLScript.Add(" FROM FORMPLAT F WHERE F.AKTYWNY = 1 AND F.TYP <> 4");
  SQLScript.Add(" UNION ALL");
  SQLScript.Add(
      " SELECT F.ID, F.AKTYWNY, CASE WHEN C.USETERMINALNAME = 1 THEN C.TERMINALNAME ELSE F.NAZWA END NAZWA, F.TYP, "
      "F.TYPPAR, F.OPERATOR, F.KODPLAT, F.FISKALIZOWAC, F.INDPLAT, F.CENTRALAID, F.DATA, C.ACTIVE, C.ID CONFIGID, "
      "C.PAYMENTMETHODID, C.WORKSTATIONID, C.WORKERID, C.CANCELENABLED, C.WITHOUTPRINT, C.USETERMINALNAME, "
      "C.TERMINALNAME, F.NAZWA PAYMENTMETHODNAME");
  SQLScript.Add(" FROM PAYTERMCONFIGURATION C JOIN FORMPLAT F ON F.ID = C.PAYMENTMETHODID AND F.TYP = 4");
  SQLScript.Add(" WHERE C.ACTIVE = 1");
  // The condition is true for every row, so each optional filter below can start with AND,
  // whichever of them are present.
  SQLScript.Add(") WHERE 1 = 1");
  if (OnlyPayTerminals) SQLScript.Add("   AND TYP = 4");
  // Ordinary methods carry 0 as their workstation and so pass this filter. For station 7, rows
  // with 7 or 0 remain and a terminal of station 8 drops out.
  if (WorkstationID != 0)
    SQLScript.Add("   AND (WORKSTATIONID = " + std::to_string(WorkstationID) + " OR WORKSTATIONID = 0)");
  // The ID is that of the payment method, not of the configuration, so all terminals of the chosen
  // method that passed the other filters remain.
  if (ShowOnlyPaymentMethods != 0) SQLScript.Add("   AND ID = " + std::to_string(ShowOnlyPaymentMethods));
  // NAZWA is the displayed name here, so terminals shown under their own name are sorted by it
  // among the other methods.
  SQLScript.Add(" ORDER BY NAZWA, TYP");
}

bool TAppDBTools::CopyRecord(TDataSet* tblFrom, TDataSet* tblTo, int32_t StartIndex) {
  (void)tblTo;
  (void)StartIndex;
  tblFrom->Close();
  tblFrom->Open();
  return false;
}
