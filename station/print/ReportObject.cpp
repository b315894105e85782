/*
 * Turns token names into numeric field codes and assembles the three objects of one printout.
 */
#include "station/print/ReportObject.h"

#include <limits>

#include "station/print/PrinTemp.h"
#include "station/print/TempImg.h"
#include "station/print/TemplateFiles.h"

bool TPrintTemplate::BeginBlock(TBlockToken*) { return false; }

int32_t TokenCode(const std::string& Name) {
  size_t i = 0;
  bool negative = false;
  if (i < Name.size() && (Name[i] == '-' || Name[i] == '+')) negative = Name[i++] == '-';
  if (i == Name.size()) return 0;
  int64_t value = 0;
  for (; i < Name.size(); ++i) {
    if (Name[i] < '0' || Name[i] > '9') return 0;
    value = value * 10 + (Name[i] - '0');
    // Checked after each digit, so the 64-bit value cannot overflow; a minus allows one more, so
    // "-2147483648" parses while "2147483648" gives 0.
    if (value > std::numeric_limits<int32_t>::max() + int64_t{negative}) return 0;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// Text that is no number also reads as 0, so Code 0 matches "abc" as well as "0".
bool IsTokenCode(const std::string& Name, int32_t Code) { return TokenCode(Name) == Code; }

uint16_t BuildPrintTemplate(ObjectPtr<TPrintTemplate> Report, const std::string& ImaName, const std::string& TokName,
                            ObjectPtr<TPrintTemplate>& nPrintTemplate, ObjectPtr<TTemplateImage>& nTemplateImage,
                            ObjectPtr<TTokensFactory>& nTemplateControl) {
  // Both loads go into locals first: if either raises, the output parameters keep what they held.
  // Report.get() has to be taken before Report is moved away.
  ObjectPtr<TTemplateImage> image(new TTemplateImage(TemplateFileName(ImaName)));
  ObjectPtr<TTokensFactory> tokens(new TFileTokensFactory(Report.get(), TemplateFileName(TokName)));
  nPrintTemplate = std::move(Report);
  nTemplateImage = std::move(image);
  nTemplateControl = std::move(tokens);
  return 0;
}
