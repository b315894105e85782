#pragma once
// Card-payment confirmations (printouts 106 "PotwZapKartaPlat", 189
// "MCXPotwZapKartaPlat" and 206 "MCXPotwZapKartaPlatF"): one report object
// prints the terminal's answer the caller hands over; nothing is read from
// the database.
//
// The card number is printed masked but for its last four digits (a number
// that arrives masked is printed as it came) and the card's expiry date is
// never printed: a confirmation is handed to the customer and kept on paper.
#include <cstdint>
#include <string>

#include "platform/vcl/SysUtils.h"
#include "station/print/ReportObject.h"

enum TPTPotwSprzed_InfoTyp : uint8_t {
  ptpsit_none,
  ptpsit_TrAnulowana,
  ptpsit_Odmowa,
  ptpsit_Rezygnacja,
  ptpsit_TrOdrzucona,
  ptpsit_PinOK,
  ptpsit_KartaNiewazna,
  ptpsit_zlyNumerPIN
};

struct TPSPotwZapKartaPlat {
  std::string Ajent;
  int32_t NrKolejnyWydruku = 0;
  TDateTime DataAutoryzacji = 0;
  std::string KasaNr;
  std::string KasjerNr;
  int32_t NrTransWsys = 0;
  Currency Kwota;
  std::string kpNazwaKarty;
  std::string kpNrKarty;
  std::string kpMiesWaznosci;
  std::string kpRokWaznosci;
  std::string kpTerminalID;
  std::string kpMerchantID;
  bool kpPinBylWymagany = false;
  bool AutoryzacjaReczna = false;
  std::string kpKodAutoryzacji;
  std::string kpNrTransWTerm_SaleIdNumber;
  TPTPotwSprzed_InfoTyp InfoNapis = ptpsit_none;
  std::string HostMsg;
  bool MCX_RachunekDlaKlienta = false;
  std::string MCX_EMVcardTransCount_ACT;
  std::string MCX_EMVtranCryptogram_TC;
  std::string MCX_EMV_AppIdentifier_AID;
  std::string MCX_TransReferenceNumber;
  std::string MCX_EncryptedPANnumber;
  std::string MCX_AuthMsgNo;
  std::string MCX_TicketTrNumber;
  std::string MCX_AuthCodeSource;
};

// The card number as a confirmation prints it: every digit but the last
// four replaced by '*', whatever else the number holds (blanks, hyphens,
// control characters stay in place). A number that holds a mask character
// ('*', 'X' or 'x') and shows no more than ten digits (the first six and the
// last four) was masked by the terminal and is returned as it is.
std::string MaskedCardNumber(const std::string& NrKarty);

class TPotwZapKartaPlatTemplate : public TPrintTemplate {
 public:
  using TPrintTemplate::TPrintTemplate;

  bool SetParams(void* Data) override;
  void OpenData() override {}
  void CloseData() override {}
  void GetStringForToken(TFieldToken* Token) override;
  bool BeginBlock(TBlockToken* Token) override;
  bool NextRecord(TBlockToken*) override { return true; }

  TPSPotwZapKartaPlat Dane;
};

// Unit load: registers printouts 106, 189 and 206.
void PTPotwZapKartaPlatInitialization();
