#pragma once
// Row records the table-access objects fill and the record objects and
// printouts read: one counterparty, one user, one sales-document header,
// and the description of the logged-in user.
//
// The three row records are plain fixed-size blocks with their historic
// sizes (760, 876 and 648 bytes), which the record objects report as their
// record size; a zero-filled block is a valid empty record. Short strings
// hold 8-bit text (code page 1250) with a length byte; a text field is a
// 32-bit handle of a text kept in a process-wide pool, so the block stays
// plain (zero: the empty text).
//
// Thread use: records are values. The text pool is thread-safe.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/Types_.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/CodePage.h"

// A length-prefixed 8-bit string of up to N characters.
template <size_t N>
struct TShortString {
  static_assert(N >= 1 && N <= 255);
  uint8_t Len = 0;
  char Chars[N] = {};

  static constexpr size_t Capacity() { return N; }
  // The text as UTF-8.
  std::string Get() const {
    return tarv::win::Cp1250ToUtf8(std::string_view(Chars, Len < N ? Len : N));
  }
  // Stores UTF-8 text in the code page, cut to N characters.
  void Set(std::string_view utf8) {
    const std::string bytes = tarv::win::Utf8ToCp1250(utf8);
    Len = static_cast<uint8_t>(bytes.size() < N ? bytes.size() : N);
    std::memcpy(Chars, bytes.data(), Len);
    std::memset(Chars + Len, 0, N - Len);
  }
  bool Empty() const { return Len == 0; }
};

// A text field of a row record (see the header comment).
class TRecText {
 public:
  std::string Get() const;
  void Set(std::string_view text);
  bool Empty() const { return handle_ == 0; }

 private:
  uint32_t handle_ = 0;
};

struct TRecKontrahent {
  int32_t ID;
  bool Aktywny;
  TShortString<120> Nazwa;
  TShortString<40> NazwaSkr;
  TShortString<20> KodKresk;
  TShortString<20> Logo;
  TShortString<20> NIP;
  TShortString<20> REGON;
  TShortString<40> Miejscowosc;
  TShortString<6> KodPoczt;
  TShortString<52> UlicaNumer;
  int32_t BankID;
  TShortString<31> Konto;
  int16_t TerminPl;
  int32_t FormaPl;
  TShortString<31> OdbiorcaDok;
  int32_t Obrot;
  int16_t RabatMa;
  TRabat RabatPaliwo;
  TRabat RabatArtykul;
  TRabat RabatUsluga;
  bool RabatDaje;
  int16_t Skonto;
  int32_t PlatnikId;
  int16_t Rodzaj;
  int16_t TypDostawcy;
  int16_t TypOdbiorcy;
  int16_t Stan;
  int16_t Ocena;
  int16_t GrupaABC;
  TData OstatniaTrans;
  TDateTime OstatniaModyfik;
  TData OstatniaOferta;
  int32_t UzytkownikId;
  int32_t MemoId;
  int16_t StanWprowadzenia;
  TData DataFaktAjent;
  int16_t OkresFaktAjent;
  TData DataFaktQMV;
  int16_t OkresFaktQMV;
  int16_t TypDokWy;
  int32_t TypKontrah;
  int32_t GK_ID;
  TShortString<15> NrTel1;
  TShortString<15> NrTel2;
  TShortString<15> NrTel3;
  TShortString<27> Poczta;
  TDateTime Data;
  int32_t Opcje;
  int32_t MagazynPaliwa;
  TRecText Info;
  TShortString<103> Email;
  int32_t Firma;
  TRecText KodKraju;
  TDateTime KodKrajuDataWer;
  bool Zweryfikowano;
};

struct TRecUzytkownik {
  int32_t ID;
  bool Aktywny;
  TShortString<100> LogName;
  TShortString<20> Imie;
  TShortString<32> Nazwisko;
  int32_t ActorID;
  TData DataDef;
  TData DataUsun;
  TData DataHasla;
  TShortString<100> Haslo;
  TShortString<40> Miejscowosc;
  TShortString<6> KodPoczt;
  TShortString<50> UlicaNumer;
  TShortString<20> Telefon;
  TShortString<11> Pesel;
  TShortString<22> NIP;
  TTabelaUprawnien Uprawnienia;
  TRecText NrKasjera;
  TShortString<15> KontoGotowka;
  TShortString<15> KontoKredyt;
  int32_t KasaID;
};

struct TRecNaglDokRozch {
  int32_t ID;
  int16_t TypDok;
  TRecText NrDok;
  TData Data;
  TCzas Czas;
  int32_t KontrahID;
  TShortString<123> KontrahNazwa;
  int32_t PlatnikId;
  TShortString<20> NIP;
  TShortString<20> REGON;
  TShortString<40> Miejscowosc;
  TShortString<6> KodPoczt;
  TShortString<53> UlicaNumer;
  TRecText KodKraju;
  int32_t KontrahTP;
  int32_t KontrahJST;
  TRecText PlatnikNazwa;
  TRecText PlatnikNIP;
  TRecText PlatnikRegon;
  TRecText PlatnikMiejscowosc;
  TRecText PlatnikKodPoczt;
  TRecText PlatnikUlicaNumer;
  TRecText PlatnikKodKraju;
  TRecText PlatnikPoczta;
  int32_t PlatnikTP;
  int32_t PlatnikJST;
  int32_t KSEF;
  int32_t FormaPl;
  int16_t TerminPl;
  TShortString<33> OdbiorcaDok;
  int32_t UzytkownikId;
  int16_t DotyczyTypDok;
  int32_t DotyczyDokID;
  int32_t ResztaDoZaplaty;
  int32_t StanDokumentu;
  int32_t IdKierowca;
  int32_t IdAuto;
  TShortString<20> NrKartaKierowca;
  TShortString<22> NrKartaAuto;
  int32_t KontoID;
  int32_t RazemWartosc;
  int32_t RazemVAT;
  int32_t RazemRabat;
  int32_t OdsetkiProcent;
  int32_t OdsetkiWartosc;
  TData DataSprzedazy;
  TCzas CzasSprzedazy;
  int32_t DodID;
  int32_t LicznikKM;
  TShortString<7> TypTransakcji;
  int32_t NrTransakcji;
  TShortString<18> NumerRej;
  TShortString<10> MPK;
  TShortString<15> RodzKoszt;
  TShortString<15> KodKoszt;
  TShortString<25> Poczta;
  int32_t PrevID;
  int32_t KasaID;
  int32_t WalutaRazemWartosc;
  int32_t WalutaID;
  Currency WalutaKurs;
  TData WalutaDzien;
  int32_t WalutaOn;
  int32_t SplitPayment;
  int32_t OddzialMagazynID;
};

// The record objects allocate these as zero-filled blocks and copy them
// byte for byte.
static_assert(sizeof(TRecKontrahent) == 760);
static_assert(sizeof(TRecUzytkownik) == 876);
static_assert(sizeof(TRecNaglDokRozch) == 648);
static_assert(std::is_trivially_copyable_v<TRecKontrahent> && std::is_trivially_copyable_v<TRecUzytkownik> &&
              std::is_trivially_copyable_v<TRecNaglDokRozch>);
static_assert(offsetof(TRecKontrahent, ID) == 0 && offsetof(TRecUzytkownik, ID) == 0 &&
              offsetof(TRecNaglDokRozch, ID) == 0);

// The logged-in user of the station program.
struct TRecUzytkownikDesc {
  int32_t ID = 0;
  std::string Nazwisko;
  std::string Imie;
  std::string NrKasjera;
  std::string Identyfikator;
  std::string LangCode;
  std::string KodKarty;
  std::string Haslo;
  int32_t ActorID = 0;
};
