#pragma once
// The export of the loyalty-card personalisation requests the station has
// collected (table PersVJQ) for the card programme, run by the station
// program as part of its day report. Each request type goes to its own
// numbered file: "P" to <station>A<nnn>.VJQ, "R" to <station>C<nnn>.VJQ.
//
// File: a header line "CF,<number 6>,<lines>,<1|3>,<ddmmyyyy>", one line of
// 22 comma-separated fields per request, every line ended by CR LF, in code
// page 852 (Polish letters as the card programme's reader expects), then the
// check line: GS (code 29) and the check value as 4 upper-case hex digits,
// without a line end. A comma or a control byte (below 32, and 127) inside a
// value becomes a blank, so that it can neither shift the fields after it
// nor split the record or pass for the check line.
//
// Check value, constants shared with the card programme's reader:
// CRC-16/XMODEM (polynomial 0x1021, start 0, not reflected, no final xor;
// "123456789" gives 0x31C3), one table step per byte:
//   crc = (crc << 8) ^ table[((crc >> 8) ^ byte) & 0xFF]
// over the file text as saved, header included, followed by the day index:
// (whole days from 2000-01-01 to the export date - 1) mod 100, right-aligned
// in two characters.
//
// A type's export reads its requests, marks exactly those rows (one that
// another export marked meanwhile stops it), saves the file under a
// temporary name renamed into place, stores the file number and commits,
// all in one transaction. A failure before the commit rolls back and removes
// the file, so the requests go into the next file; a crash between the
// rename and the commit leaves the file, the rows unmarked and the number
// unchanged, so the next export replaces that file with one that holds them
// again. No request is marked without being in a saved file.
//
// Inside the plug-ins only the class factory is registered (at load); the
// station program calls the export.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ora/OraQuery.h"
#include "platform/ora/OraSQL.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/ComObj.h"

class TdmPersExp : public TDataModule {
 public:
  explicit TdmPersExp(TComponent* owner);

  TOraQuery* squGetPersData;
  TOraSQL* OraSQL;

  // Exports both request types. Errors (an empty SAPDir, raised before
  // anything is read or marked; file or database errors) leave it; what was
  // committed before stays.
  void Eksportuj();

  // Runs after a type's requests were read and before they are written.
  std::function<void()> OnRequestsRead;

 private:
  // Exports the requests of typ into <letter> file fileNumber; false
  // when there were none (no file, the number stays).
  bool ExportType(const std::string& typ, char letter, char typeDigit, int32_t fileNumber);
  // The record line of the query's current row, in code page 852.
  std::string RecordLine() const;

  std::string ExportDir;
  int32_t NrStacji = 0;
  int32_t NrPlikuA = 0;
  int32_t NrPlikuC = 0;
  TDateTime DataExp = 0;
  std::vector<std::string> slExport;
};

// The check value of text (no day index).
uint16_t PersCheckValue(std::string_view text);
// The two-character day index of an export date.
std::string PersDayIndex(TDateTime exportDate);
// GS and the check value of text and the day index of exportDate.
std::string PersCheckLine(std::string_view text, TDateTime exportDate);

// The day report's export interface.
class IDayReportExport {
 public:
  virtual ~IDayReportExport() = default;
  virtual void DayReportExport() = 0;
};
inline constexpr const char* kDayReportExportIID = "{18583A95-B360-45D3-99E3-F811EAD3F5D9}";

class TExportPersonalization : public TComObject, public IDayReportExport {
 public:
  // A TdmPersExp owned by the application object runs Eksportuj and is
  // freed whatever happens; an error leaves the method.
  void DayReportExport() override;
};

inline constexpr const char* kExportPersonalizationClassID = "{35682318-B39A-4E24-884A-DDDDB585485D}";

// Registration at load and release at unload (the unit load sequence).
void PersExpInitialization();
void PersExpFinalization();
