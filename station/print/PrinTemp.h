#pragma once
// Tokens and token sets: a token carries one field's value from the report
// object to the output, and a token set creates the token for a name found
// in a layout line, from the definitions of a token file "<Name>.TOK".
//
// Values are handed over as UTF-8 text (SetString) and kept, wrapped, as
// 8-bit code page 1250 bytes, like the layout lines they are printed into.
// A value is cut at 1024 characters, and its wrapped form at 1024 bytes;
// a token name is cut at 255 characters; every cut is logged in
// "WydrukiTemp.log".
//
// Token file lines (8-bit, first character decides):
//   "Title...            title line (up to the next ")
//   @NAME options        a field definition, the name up to the first space
// Options: ESC...ESC appends a control sequence to the prefix (an unclosed
// one takes the rest of the line); "/C" centres, "/R" aligns right, "/" and
// any other character aligns left; "[width,lines]" (no width digits: the
// name's length; no lines digits: 1). Without options: width = name length
// + 1, one line, left-aligned, no prefix. The first definition of a name
// wins. Numbers above 65535 count as 65535.
//
// Tokens and token sets are old-style objects: whoever creates one disposes
// of it (ObjectPtr). Thread use: they belong to one rendering.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Objects.h"

class TPrintTemplate;

inline constexpr size_t kMaxTokenName = 255;
inline constexpr size_t kMaxTokenValue = 1024;

// Alignments of a field.
inline constexpr uint8_t kAlignRight = 0;
inline constexpr uint8_t kAlignLeft = 1;
inline constexpr uint8_t kAlignCentre = 2;

// Pads Buf to Width: 0 right (spaces in front), 1 left (spaces after),
// 2 centre ((Width - length) div 2 in front, the rest after). A line of
// Width or more is left alone.
void AlignText(std::string& Buf, uint16_t Width, uint8_t Align);

class TTemplateToken : public TObject {
 public:
  // Init: copies the name (cut at 255 characters).
  TTemplateToken(const std::string& aName, TPrintTemplate* aTemplate);
  TTemplateToken(const TTemplateToken&) = delete;
  TTemplateToken& operator=(const TTemplateToken&) = delete;

  // The value of the token as UTF-8 text.
  virtual void SetString(const std::string& Value);
  // The next chunk of the value into Buf (8-bit): true when more chunks
  // follow. PrefixLen is the number of leading control bytes, which take no
  // print column.
  virtual bool GetString(std::string& Buf, uint16_t& PrefixLen);
  // Field tokens fetch their value (result false); block tokens ask
  // BeginBlock (true: skip the block).
  virtual bool Evaluate();
  // Block tokens ask NextRecord (true: finished); field tokens answer
  // whether Width equals LinesOut.
  virtual bool Advance();

  std::string Name;
  TPrintTemplate* Template;
  // A value is loaded and not yet delivered.
  bool HasValue = false;
};

class TFieldToken : public TTemplateToken {
 public:
  // Init; Prefix is copied (empty: no prefix).
  TFieldToken(const std::string& aName, TPrintTemplate* aTemplate, uint16_t aWidth, uint16_t aLines,
              uint16_t aPosition, uint8_t aAlign, const std::string& aPrefix);

  // Wraps the value into Buffer; an empty value only clears HasValue.
  // Errors are raised as "TFieldToken.SetString " + the message.
  void SetString(const std::string& Value) override;
  // Evaluates first when no value is loaded. Without a value: Buf empty,
  // false. Otherwise the prefix and the next Width characters (all that is
  // left when Width is 0 or no more remain); after the last chunk, or the
  // Lines-th, the value is dropped and false returned, so the next call
  // fetches a fresh value. Errors: "TFieldToken.GetString " + the message.
  bool GetString(std::string& Buf, uint16_t& PrefixLen) override;
  // Asks the report object's GetStringForToken; an error of any type raised
  // there goes to the print-error hook as "PrintTemplate.GetStringForToken
  // <code>" (as an Exception) and leaves the token without a value.
  bool Evaluate() override;
  bool Advance() override;

  // Loads an 8-bit value as SetString does a UTF-8 one.
  void SetString8(const std::string& Value);

  // The wrapped value while one is loaded.
  std::string Buffer;
  // Next undelivered position in Buffer; -1 when there is no value.
  int32_t Cursor = -1;
  std::string Prefix;
  uint16_t Width;
  uint16_t Lines;
  // Kept for the renderer; no token operation reads it.
  uint16_t Position;
  uint8_t Align;
  uint16_t LinesOut = 0;
};

// The page number ("PN", kind 1) and the page-count placeholder ("PC",
// kind 2): a run of character 254, Width long, that the output file
// replaces with the page count once the last page is known.
inline constexpr uint8_t kPageNumber = 1;
inline constexpr uint8_t kPageCount = 2;
inline constexpr char kPageCountChar = '\xFE';
inline constexpr uint16_t kPageCountWidth = 3;

class TPageToken : public TFieldToken {
 public:
  // A Width of 0 becomes 3, and so does a page-count Width below 3 (logged):
  // the placeholder is always delivered whole, in one chunk.
  TPageToken(const std::string& aName, TPrintTemplate* aTemplate, uint16_t aWidth, uint16_t aLines,
             uint16_t aPosition, uint8_t aAlign, const std::string& aPrefix, uint8_t aPageKind);
  bool Evaluate() override;

  uint8_t PageKind;
};

// Tokens kept in byte order of their names.
class TTokenCollection : public TSortedPtrCollection {
 public:
  using TSortedPtrCollection::TSortedPtrCollection;
  int Compare(const void* key1, const void* key2) override;
  const void* KeyOf(TObject* item) override;
};

class TBlockToken : public TTemplateToken {
 public:
  // Init: the collections and string lists are created empty.
  TBlockToken(const std::string& aName, uint16_t aPosition, TPrintTemplate* aTemplate);
  void Done() override;

  // Accepted and dropped.
  void SetString(const std::string& Value) override;
  bool Evaluate() override;
  bool Advance() override;

  uint16_t Position;
  // For the renderer; no block-token operation fills them.
  std::unique_ptr<TTokenCollection> FieldTokens;
  std::unique_ptr<TTokenCollection> BlockTokens;
  std::vector<std::string> BodyLines;
  std::vector<std::string> TailLines;
};

class TTokensFactory : public TObject {
 public:
  explicit TTokensFactory(TPrintTemplate* aTemplate) : Template(aTemplate) {}
  TTokensFactory(const TTokensFactory&) = delete;
  TTokensFactory& operator=(const TTokensFactory&) = delete;

  // A token without definition: a page token for exactly "PN" or "PC"
  // (width 3), else a field token of width 0; lines 0, right-aligned.
  virtual ObjectPtr<TFieldToken> CreateFieldToken(const std::string& Name, uint16_t Position);
  virtual ObjectPtr<TBlockToken> CreateBlockToken(const std::string& Name, uint16_t Position);

  TPrintTemplate* Template;
};
using PTokensFactory = TTokensFactory*;

class TFileTokensFactory : public TTokensFactory {
 public:
  // Init: loads TokFileName. Raises EInOutError "<message> - <file name>"
  // when it cannot be read.
  TFileTokensFactory(TPrintTemplate* aTemplate, const std::string& TokFileName);

  void Done() override;
  // The definition of Name when there is one, else the base token.
  ObjectPtr<TFieldToken> CreateFieldToken(const std::string& Name, uint16_t Position) override;

  std::string Title;
  std::unique_ptr<TTokenCollection> Definitions;

 private:
  void LoadTokenFile(const std::string& TokFileName);
  void ParseDefinition(const std::string& line, const std::string& fileName);
};
