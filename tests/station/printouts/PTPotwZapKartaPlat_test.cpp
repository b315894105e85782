// Card-payment confirmations: the card number masked, no expiry date, and
// the blocks each terminal answer opens.
#include "station/printouts/PTPotwZapKartaPlat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/PrintFixture.h"

namespace tarv::test {
namespace {

// Holds one accepted payment in dane, with card, terminal and authorisation data filled in. Tests
// change single fields of it and render again; gtest builds a new fixture for each test, so such
// changes don't leak into the next one.
class PotwZapKartaPlatTest : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    if (HasFatalFailure()) return;
    for (const char* base : {"PotwZapKartaPlat", "MCXPotwZapKartaPlat", "MCXPotwZapKartaPlatF"})
      TemplatesFrom(TARV_TEMPLATES_DIR, base);
    PTPotwZapKartaPlatInitialization();
    dane.Ajent = "Stacja Paliw Nr 7@ul. Polna 1";
    dane.NrKolejnyWydruku = 1234;
    dane.DataAutoryzacji = EncodeDateTime(2025, 2, 28, 18, 45, 12, 0);
    dane.KasaNr = "01";
    dane.KasjerNr = "007";
    dane.NrTransWsys = 56789;
    dane.Kwota = Currency::FromRaw(12345600);
    dane.kpNazwaKarty = "VISA";
    dane.kpNrKarty = "4111 1111 1111 1234";
    dane.kpMiesWaznosci = "12";
    dane.kpRokWaznosci = "27";
    dane.kpTerminalID = "T0001";
    dane.kpMerchantID = "M000000001";
    dane.kpKodAutoryzacji = "123456";
    dane.MCX_AuthCodeSource = "H";
    dane.MCX_EMV_AppIdentifier_AID = "A0000000031010";
  }

  // Renders and joins the lines, each ended by a newline. Callers can therefore look for
  // "\nWORD\n" to match a whole line, though not the first line of the printout, which has no
  // newline before it.
  std::string Text(uint16_t id, TPSPotwZapKartaPlat& d) {
    const RenderedPrintout out = Render(id, &d);
    EXPECT_EQ(out.result, 0);
    std::string text;
    for (const std::string& l : out.lines) text += l + "\n";
    return text;
  }

  TPSPotwZapKartaPlat dane;
};

TEST_F(PotwZapKartaPlatTest, CardNumbersAreMaskedButTheirLastFourDigits) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The last four digits stay and each digit before them becomes a star, while separators keep
  // their places and don't count: "12-3" has three digits and is left alone, "12345" has five and
  // loses one. A number with mask characters passes unchanged when few digits show, as with the
  // ten of "411111******1234". The fifteen digits of "4111*11111111234" are too many, so eleven
  // are starred beside the star already there.
  const Case cases[] = {
      {"4111 1111 1111 1234", "**** **** **** 1234"},
      {"4111111111111234", "************1234"},
      // Whatever else the number holds, its digits are masked in place.
      {"4111-1111-1111-1111", "****-****-****-1111"},
      {"4111111111111234\r", "************1234\r"},
      {"\t4111111111111234", "\t************1234"},
      {"4111.1111/1111_1234 ", "****.****/****_1234 "},
      {"12345", "*2345"},
      {"1234", "1234"},
      {"12-3", "12-3"},
      {"123", "123"},
      {"", ""},
      // Masked by the terminal: as it came.
      {"4111 **** **** 1234", "4111 **** **** 1234"},
      {"411111******1234", "411111******1234"},
      {"XXXXXXXXXXXX1234", "XXXXXXXXXXXX1234"},
      {"xxxx-xxxx-xxxx-1234", "xxxx-xxxx-xxxx-1234"},
      // A mask character does not make a number with more digits shown masked.
      {"4111111111111234x", "************1234x"},
      {"4111*11111111234", "************1234"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskedCardNumber(c.in), c.out) << c.in;
}

TEST_F(PotwZapKartaPlatTest, EveryLayoutPrintsTheConfirmationWithoutTheFullNumberOrExpiry) {
  const struct {
    uint16_t id;
    const char* golden;
  } layouts[] = {{106, "PotwZapKartaPlat.txt"}, {189, "MCXPotwZapKartaPlat.txt"}, {206, "MCXPotwZapKartaPlatF.txt"}};
  for (const auto& l : layouts) {
    const RenderedPrintout out = Render(l.id, &dane);
    EXPECT_EQ(out.result, 0);
    ExpectGolden(out, std::filesystem::path(TARV_GOLDEN_DIR) / l.golden);
    std::string text;
    for (const std::string& line : out.lines) text += line + "\n";
    // The card number in dane starts with 4111, so finding that group would mean the unmasked
    // number got through. In the same way, 12/27 is built from the expiry month and year set in
    // SetUp.
    EXPECT_EQ(text.find("4111"), std::string::npos) << text;
    EXPECT_EQ(text.find("12/27"), std::string::npos) << text;
  }
}

TEST_F(PotwZapKartaPlatTest, TheTerminalsAnswerOpensItsOwnBlock) {
  struct Case {
    TPTPotwSprzed_InfoTyp info;
    const char* entered;
  };
  // Pairs each answer with the one block it opens. ptpsit_PinOK has an empty text, which equals no
  // entry of the block list, so that answer must open none of the seven.
  const Case cases[] = {{ptpsit_none, "ZAAKCEPTOWANA"},       {ptpsit_TrAnulowana, "ANULOWANA"},
                        {ptpsit_Odmowa, "ODMOWA"},            {ptpsit_Rezygnacja, "REZYGNACJA"},
                        {ptpsit_TrOdrzucona, "ODRZUCONA"},    {ptpsit_KartaNiewazna, "KARTA NIEWAZNA"},
                        {ptpsit_zlyNumerPIN, "ZLY PIN"},      {ptpsit_PinOK, ""}};
  const char* all[] = {"ZAAKCEPTOWANA", "ANULOWANA", "ODMOWA", "REZYGNACJA", "ODRZUCONA", "KARTA NIEWAZNA", "ZLY PIN"};
  for (const Case& c : cases) {
    dane.InfoNapis = c.info;
    const std::string text = Text(106, dane);
    for (const char* block : all) {
      const bool want = std::string(block) == c.entered;
      // Checks both ways, so a block printed for the wrong answer fails just as a missing one
      // does. The newlines on both sides keep a word inside a longer line from counting as a
      // block.
      EXPECT_EQ(text.find(std::string("\n") + block + "\n") != std::string::npos, want)
          << "answer " << int(c.info) << ", block " << block;
    }
  }
}

TEST_F(PotwZapKartaPlatTest, OptionalBlocksFollowTheirValues) {
  // Starts from a default record instead of dane, so that apart from the date and code set here
  // the optional blocks see only default values.
  TPSPotwZapKartaPlat bare;
  bare.DataAutoryzacji = EncodeDate(1999, 12, 31);
  // A code that is not a number keeps the "Kod > 0" block shut, whereas the 123456 in dane opens
  // it further down.
  bare.kpKodAutoryzacji = "ABC";
  // The record carries no Ajent of its own, so the name expected below has to come from this
  // global.
  SetGlobal("AJENT", "Nazwa", "Ajent Sp. z o.o.");
  const std::string none = Text(106, bare);
  for (const char* absent : {"PIN OK", "AUTORYZACJA RECZNA", "Host:", "Nr trans. w systemie", "Bilet", "Kopia",
                             "Kod > 0", "Rachunek", "ATC", "TC ", "nigdy"})
    EXPECT_EQ(none.find(absent), std::string::npos) << absent << "\n" << none;
  EXPECT_NE(none.find("zawsze"), std::string::npos);
  EXPECT_NE(none.find("Ajent Sp. z o.o."), std::string::npos) << none;
  // An authorisation before 2000 prints today's date instead.
  EXPECT_NE(none.find("\n2025.03.01 \n"), std::string::npos) << none;

  // Turns on what SetUp left at its default. The system transaction number and the numeric code
  // are already in dane, so their blocks are expected without being set here.
  dane.kpPinBylWymagany = true;
  dane.AutoryzacjaReczna = true;
  dane.HostMsg = "APPROVED";
  dane.MCX_TicketTrNumber = "TK1";
  dane.MCX_RachunekDlaKlienta = true;
  dane.MCX_EMVcardTransCount_ACT = "0042";
  dane.MCX_EMVtranCryptogram_TC = "ABCDEF";
  const std::string all = Text(106, dane);
  for (const char* present : {"PIN OK", "AUTORYZACJA RECZNA", "Host: APPROVED", "Nr trans. w systemie", "Bilet TK1",
                              "Kopia", "Kod > 0", "Rachunek dla klienta", "ATC 0042", "TC ABCDEF"})
    EXPECT_NE(all.find(present), std::string::npos) << present << "\n" << all;
}

}  // namespace
}  // namespace tarv::test
