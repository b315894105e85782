/*
 * Prints the delivery report straight from two queries that belong to the caller. SetParams opens
 * them and moves to the first row, BeginBlock leaves out a section without rows, NextRecord moves
 * the cursor, and GetStringForToken reads the current row through a table that ties field codes to
 * columns. The report object owns nothing: at the end it drops its pointer and leaves the queries
 * to their owner.
 */
#include "station/printouts/PTRapDostawaAutomat.h"

#include "platform/win/Clock.h"
#include "station/print/DocumentTexts.h"
#include "station/print/PrinTemp.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintFields.h"
#include "station/print/PrintTempList.h"

namespace {

uint16_t BuildDostPaliwaAutomat(uint16_t PrintTemplateID, ObjectPtr<TPrintTemplate>& nPrintTemplate,
               ObjectPtr<TTemplateImage>& nTemplateImage, ObjectPtr<TTokensFactory>& nTemplateControl) {
  return BuildPrintTemplate(
      ObjectPtr<TPrintTemplate>(new TDostPaliwaAutomatTemplate(PrintTemplateID, PrintEngine)),
      "DostPaliwaAutomat.IMA", "DostPaliwaAutomat.TOK", nPrintTemplate, nTemplateImage, nTemplateControl);
}

// Selects both the field accessor and the format: plain text, an amount, or a date with its time.
enum class Kind { Text, Number, DateTime };
struct Column {
  int32_t code;
  bool perTank;  // oqRapDostawy, else oqDostZsond
  const char* name;
  Kind kind;
};

// Code 160, for example, reads DOSTAWACALOKOWITA15STWJSPRZ of the current oqRapDostawy row as an
// amount. The names must match the result columns letter for letter, including the different
// spellings in codes 160 and 200; a name that isn't found prints an empty field. A new field needs
// only a new row here.
constexpr Column kColumns[] = {
    {30, true, "DATAOD", Kind::DateTime},
    {31, true, "DATADO", Kind::DateTime},
    {100, true, "ZB_NAZWA", Kind::Text},
    {110, true, "TEMPERATURA_OD", Kind::Number},
    {120, true, "TEMPERATURA_DO", Kind::Number},
    {130, true, "TCVOLUME_OD", Kind::Number},
    {140, true, "WYDANEPALIWO15ST", Kind::Number},
    {150, true, "TCVOLUME_DO", Kind::Number},
    {160, true, "DOSTAWACALOKOWITA15STWJSPRZ", Kind::Number},
    {170, true, "VOLUME_OD", Kind::Number},
    {180, true, "WYDANEPALIWO", Kind::Number},
    {190, true, "VOLUME_DO", Kind::Number},
    {200, true, "DOSTAWACALKOWITAWJSPRZ", Kind::Number},
    {300, false, "NAZWA", Kind::Text},
    {310, false, "STARTTCVOLUME", Kind::Number},
    {320, false, "ENDTCVOLUME", Kind::Number},
    {330, false, "DOSTWGSONDY15ST", Kind::Number},
    {340, false, "STARTVOLUME", Kind::Number},
    {350, false, "ENDVOLUME", Kind::Number},
    {360, false, "DOSTWGSONDY", Kind::Number},
    {370, false, "STARTDATA", Kind::DateTime},
    {380, false, "ENDDATA", Kind::DateTime},
    {390, false, "STARTTEMP", Kind::Number},
    {400, false, "ENDTEMP", Kind::Number},
};

TOraQuery* NewReadOnlyQuery(TComponent* owner, const char* name) {
  auto* q = new TOraQuery(owner);
  q->SetName(name);
  q->ReadOnly = true;
  return q;
}

}  // namespace

// The queries are made without any SQL text; whoever creates the module has to supply it before
// printing.
TdmRapDostawaAutomat::TdmRapDostawaAutomat(TComponent* AOwner) : TDataModule(AOwner) {
  SetName("dmRapDostawaAutomat");
  oqRapDostawy = NewReadOnlyQuery(this, "oqRapDostawy");
  oqDostZsond = NewReadOnlyQuery(this, "oqDostZsond");
}

// Has to succeed before any other call, since the blocks and fields reach the queries through dm.
bool TDostPaliwaAutomatTemplate::SetParams(void* Data) {
  if (!Data) return false;
  dm = static_cast<TdmRapDostawaAutomat*>(Data);
  for (TOraQuery* q : {dm->oqRapDostawy, dm->oqDostZsond}) {
    q->Open();
    // Needed when a query was already open: an earlier printout would have left it at its end, and
    // every block would look empty.
    q->First();
  }
  return true;
}

// Block 120 is tested here but not moved in NextRecord, so it runs once, and only when there are
// probe deliveries. The rows themselves are stepped by block 110.
bool TDostPaliwaAutomatTemplate::BeginBlock(TBlockToken* Token) {
  switch (TokenCode(Token->Name)) {
    case 100: return dm->oqRapDostawy->Eof();
    case 120: return dm->oqDostZsond->Eof();
    default: return false;
  }
}

// Returns true to end the block. The cursor moves before the test, so the block ends right after
// its last row has been printed.
bool TDostPaliwaAutomatTemplate::NextRecord(TBlockToken* Token) {
  TOraQuery* q = nullptr;
  switch (TokenCode(Token->Name)) {
    case 100: q = dm->oqRapDostawy; break;
    case 110: q = dm->oqDostZsond; break;
    default: return true;
  }
  q->Next();
  return q->Eof();
}

void TDostPaliwaAutomatTemplate::GetStringForToken(TFieldToken* Token) {
  std::string value;
  try {
    const int32_t code = TokenCode(Token->Name);
    if (code == 10) {
      value = GetAjentDane(0);
    } else if (code == 13) {
      value = GetDokumentyMiasto() + " " + FmtData(Now());
    } else {
      // A code that is not in the table leaves the value empty.
      for (const Column& c : kColumns) {
        if (c.code != code) continue;
        TField* f = (c.perTank ? dm->oqRapDostawy : dm->oqDostZsond)->FieldByName(c.name);
        switch (c.kind) {
          case Kind::Text: value = f->AsString(); break;
          // Temperatures take this path too, so they are printed in the amount format like the
          // volumes.
          case Kind::Number: value = FmtKwota(f->AsCurrency()); break;
          case Kind::DateTime: value = FmtDataCzas(f->AsDateTime()); break;
        }
        break;
      }
    }
  } catch (...) {
    value.clear();
  }
  Token->SetString(value);
}

void PTRapDostawaAutomatInitialization() { RegisterPrintTemp(kPrintDostPaliwaAutomat, BuildDostPaliwaAutomat); }

void PTRapDostawaAutomatFinalization() {}
