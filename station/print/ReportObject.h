#pragma once
// The report-object protocol every text printout follows. A builder makes
// three objects for one printout ID: the report object (a TPrintTemplate
// descendant that answers the template's questions from the database), the
// template image ("<Name>.IMA") and the token set ("<Name>.TOK").
//
// The renderer calls, in this order: SetParams(Data), OpenData, then for each
// template line the tokens of the line (a field token calls
// GetStringForToken, a block token BeginBlock at its start and NextRecord at
// its end), then CloseData, and disposes of the object. Field codes that
// print sums are evaluated once each: some report objects add to their totals
// while they evaluate them. A printout's data module exists only between
// OpenData and CloseData.
//
// Thread use: one rendering at a time, on the caller's thread.
#include <cstdint>
#include <string>

#include "common/Objects.h"

class TPrintEngine;
class TFieldToken;
class TBlockToken;
class TTemplateImage;
class TTokensFactory;

class TPrintTemplate : public TObject {
 public:
  // Init: every field of a descendant starts at zero.
  TPrintTemplate(uint16_t aPrintTemplateID, TPrintEngine* aOwner)
      : PrintTemplateID(aPrintTemplateID), Owner(aOwner) {}
  TPrintTemplate(const TPrintTemplate&) = delete;
  TPrintTemplate& operator=(const TPrintTemplate&) = delete;

  // Once before the first line: data module, header queries, header values.
  virtual void OpenData() = 0;
  // Once after the last line: closes the data sets and frees the module.
  virtual void CloseData() = 0;
  // Computes the text of field code TokenCode(Token->Name) and hands it to
  // the token with SetString; a code not listed hands over an empty value.
  virtual void GetStringForToken(TFieldToken* Token) = 0;
  // Start of the block whose code is the token's name: true skips it, false
  // enters it with the first record current. Here: false.
  virtual bool BeginBlock(TBlockToken* Token);
  // End of one pass of a repeated block: true when the loop is finished,
  // false when another record is current and loaded.
  virtual bool NextRecord(TBlockToken* Token) = 0;
  // Copies the caller's data record into the object; false (and nothing
  // changed) for nullptr.
  virtual bool SetParams(void* Data) = 0;

  uint16_t PrintTemplateID;
  // The engine rendering this object; the page-number token reads it.
  TPrintEngine* Owner;
};

// A token name read as a decimal number; 0 when it is not one.
int32_t TokenCode(const std::string& Name);
// Whether TokenCode(Name) is Code.
bool IsTokenCode(const std::string& Name, int32_t Code);

// A builder: makes the three objects of printout PrintTemplateID and returns
// 0. A missing template file raises, and then no object is handed out.
using TPrintTempFunc = uint16_t (*)(uint16_t PrintTemplateID, ObjectPtr<TPrintTemplate>& nPrintTemplate,
                                    ObjectPtr<TTemplateImage>& nTemplateImage,
                                    ObjectPtr<TTokensFactory>& nTemplateControl);

// The builder recipe: with the report object a builder made for its ID,
// loads ImaName and TokName from the template folder (TemplateFiles.h) and
// hands the three objects out only when both loaded; otherwise raises and
// disposes of what it made. Returns 0.
uint16_t BuildPrintTemplate(ObjectPtr<TPrintTemplate> Report, const std::string& ImaName, const std::string& TokName,
                            ObjectPtr<TPrintTemplate>& nPrintTemplate, ObjectPtr<TTemplateImage>& nTemplateImage,
                            ObjectPtr<TTokensFactory>& nTemplateControl);
