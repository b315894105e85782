#pragma once
// Printout 200: the cash transfer between tills ("PrzesMK.IMA" and
// "PrzesMK.TOK" in the template folder). Its data record begins with the
// transfer's ID (32 bits). Every block is entered and runs once.
//
// Field codes: 10 agent header, 13 the documents' town, 14 today
// "YYYY.MM.DD", 20 the transfer's date, 30/40 source and target till names,
// 50 title and number, 60 amount ",0.00" + " zł", 70 amount in words, 80
// the user's name; any other a single blank.
//
// The unit's load step registers the builder under ID 200.
#include <cstdint>
#include <string>

#include "platform/ora/OraQuery.h"
#include "platform/vcl/Classes.h"
#include "station/business/PrzesMK.h"
#include "station/print/ReportObject.h"

class TdmPrzesMK : public TDataModule {
 public:
  // oqKasa on aSession: the database the transfer was read from.
  TdmPrzesMK(TComponent* AOwner, TOraSession* aSession);

  TOraQuery* oqKasa;

  // The till's name; empty when there is none.
  std::string NazwaKasy(int32_t aID);
};

class TPrzesMKTemplate : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;

  bool SetParams(void* Data) override;
  void OpenData() override;
  void CloseData() override;
  bool BeginBlock(TBlockToken* Token) override;
  bool NextRecord(TBlockToken* Token) override;
  void GetStringForToken(TFieldToken* Token) override;

  int32_t PrzesMKID = 0;
  ComponentPtr<TePrzesMK> ePrzesMK;
  ComponentPtr<TdmPrzesMK> dmPrzesMK;
};

uint16_t BuildPrzesMK(uint16_t PrintTemplateID, ObjectPtr<TPrintTemplate>& nPrintTemplate,
                      ObjectPtr<TTemplateImage>& nTemplateImage, ObjectPtr<TTokensFactory>& nTemplateControl);

void PTPrzesMKInitialization();
void PTPrzesMKFinalization();
