/*
 * Turns named template tokens into text that fits fixed columns. A factory builds field, page and
 * block tokens, taking width, line count, alignment and prefix from a token file when it defines
 * the name. A field without a value has its template supply one through Evaluate; SetString8 wraps
 * it at once into lines padded to the same width, and GetString hands them out one slice per call.
 * The last slice clears the value, so the next call evaluates afresh. Blocks leave starting and
 * stepping through records to the template. Text is held in code page 1250, one byte a character,
 * so byte counts serve as column counts.
 */
#include "station/print/PrinTemp.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/vcl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "station/print/PrintEngine.h"
#include "station/print/PrintTempList.h"
#include "station/print/ReportObject.h"
#include "station/print/TempImg.h"

namespace {

// GetString reports the prefix length in a uint16_t, so a longer prefix could not be told apart
// from the text after it.
constexpr size_t kMaxPrefix = std::numeric_limits<uint16_t>::max();

// Names are held in code page 1250, so the log needs them converted to UTF-8.
std::string CutName(const std::string& name) {
  if (name.size() <= kMaxTokenName) return name;
  WriteTemplateLog("Token name cut to " + std::to_string(kMaxTokenName) + " characters: " +
                   tarv::win::Cp1250ToUtf8(name.substr(0, kMaxTokenName)));
  return name.substr(0, kMaxTokenName);
}

// The words of a value: a word ends at a space, at "@" (a forced line
// break after it) or at the end; spaces after a word are skipped.
struct Word {
  std::string text;
  bool lineBreak = false;
};

// Leading spaces give one empty word first, and "a@@b" gives "a" with a break, an empty word with
// a break, then "b", which is how a blank line gets printed. A trailing "@" adds no further word.
std::vector<Word> SplitWords(const std::string& value) {
  std::vector<Word> words;
  size_t i = 0;
  while (i < value.size()) {
    size_t end = value.find_first_of(" @", i);
    if (end == std::string::npos) end = value.size();
    Word word{value.substr(i, end - i), end < value.size() && value[end] == '@'};
    i = end;
    if (word.lineBreak) ++i;
    while (i < value.size() && value[i] == ' ') ++i;
    words.push_back(std::move(word));
  }
  return words;
}

// The value wrapped into lines of width, cut at limit bytes; cut tells
// whether anything was left out. Only what fits is ever built, so a very wide
// field costs no more than its value.
std::string Wrap(const std::string& value, uint16_t width, uint8_t align, size_t limit, bool& cut) {
  // Needs a width above zero, or the loop could never shorten a word. With width 5, "ab cdefghi@j"
  // becomes "ab   ", "cdefg", "hi   " and "j    " in one string without separators; GetString
  // relies on each line being exactly width bytes to cut them apart again.
  std::string out;
  std::string line;
  bool emitted = false;
  cut = false;
  auto emit = [&] {
    // An odd padding leaves its extra space behind the text when centring. Front spaces, text and
    // back spaces each take from the same remaining room, so out never grows past limit and the
    // subtraction from limit cannot wrap round.
    const size_t padding = line.size() < width ? width - line.size() : 0;
    const size_t front = align == kAlignRight ? padding : align == kAlignCentre ? padding / 2 : 0;
    size_t room = limit - out.size();
    if (line.size() + padding > room) cut = true;
    size_t n = std::min(front, room);
    out.append(n, ' ');
    room -= n;
    n = std::min(line.size(), room);
    out.append(line, 0, n);
    room -= n;
    out.append(std::min(padding - front, room), ' ');
    line.clear();
    emitted = true;
  };
  for (Word word : SplitWords(value)) {
    for (;;) {
      // Checked before each placement, so words still waiting when the room is used up are
      // reported as cut.
      if (out.size() >= limit) {
        cut = true;
        return out;
      }
      size_t separator = line.empty() ? 0 : 1;
      if (line.size() + separator + word.text.size() <= width) {
        if (separator) line += ' ';
        line += word.text;
        if (word.lineBreak) emit();
        break;
      }
      // The word is wider than a whole line: its first width bytes fill a line and the rest goes
      // round again. When the line already holds text, that text is emitted first and the word is
      // retried on an empty line.
      if (line.empty()) {
        line = word.text.substr(0, width);
        word.text.erase(0, width);
        emit();
        continue;
      }
      emit();
    }
  }
  // A value made only of spaces never emits inside the loop, so this gives it one blank line of
  // full width instead of an empty result.
  if (!line.empty() || !emitted) emit();
  return out;
}

// Digits from i on as a number saturated at 65535; i moves past them.
uint16_t ReadNumber(const std::string& s, size_t& i) {
  // Saturating at every digit keeps the product small enough for 32 bits however long the number
  // is: "70000" reaches 7000, then 70000, and is held at 65535.
  uint32_t value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(s[i] - '0'), 65535);
  return static_cast<uint16_t>(value);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Pads only; text already as wide as Width or wider is left whole. Centring "ab" in 5 puts one
// space in front and two behind.
void AlignText(std::string& Buf, uint16_t Width, uint8_t Align) {
  if (Buf.size() >= Width) return;
  size_t missing = Width - Buf.size();
  switch (Align) {
    case kAlignRight:
      Buf.insert(0, missing, ' ');
      break;
    case kAlignCentre:
      Buf.insert(0, missing / 2, ' ');
      Buf.append(missing - missing / 2, ' ');
      break;
    default:
      Buf.append(missing, ' ');
      break;
  }
}

// ------------------------------------------------------------------- tokens

TTemplateToken::TTemplateToken(const std::string& aName, TPrintTemplate* aTemplate)
    : Name(CutName(aName)), Template(aTemplate) {}

// The base token has no behaviour of its own for these four; derived tokens supply what they use.
void TTemplateToken::SetString(const std::string&) { Abstract(); }
bool TTemplateToken::GetString(std::string&, uint16_t&) { Abstract(); }
bool TTemplateToken::Evaluate() { Abstract(); }
bool TTemplateToken::Advance() { Abstract(); }

TFieldToken::TFieldToken(const std::string& aName, TPrintTemplate* aTemplate, uint16_t aWidth, uint16_t aLines,
                         uint16_t aPosition, uint8_t aAlign, const std::string& aPrefix)
    : TTemplateToken(aName, aTemplate),
      Prefix(aPrefix.substr(0, kMaxPrefix)),
      Width(aWidth),
      Lines(aLines),
      Position(aPosition),
      Align(aAlign) {}

// Takes UTF-8 and converts before measuring, since a Polish letter is two bytes in UTF-8 and would
// upset the widths. Text already in code page 1250 goes straight to SetString8.
void TFieldToken::SetString(const std::string& Value) {
  if (Value.empty()) {
    HasValue = false;
    return;
  }
  std::string value;
  try {
    value = tarv::win::Utf8ToCp1250(Value);
  } catch (const Exception& e) {
    throw Exception("TFieldToken.SetString " + e.Message());
  }
  SetString8(value);
}

void TFieldToken::SetString8(const std::string& Value) {
  // An empty value only drops the flag; Buffer and Cursor keep their state, and the next GetString
  // calls Evaluate again.
  if (Value.empty()) {
    HasValue = false;
    return;
  }
  try {
    std::string value = Value;
    if (value.size() > kMaxTokenValue) {
      WriteTemplateLog("TFieldToken.SetString " + tarv::win::Cp1250ToUtf8(Name) + ": value cut to " +
                       std::to_string(kMaxTokenValue) + " characters");
      value.resize(kMaxTokenValue);
    }
    bool cut = false;
    // Width 0 means the value goes out as it is, in one piece: no padding, and "@" stays in the
    // text as an ordinary character.
    std::string wrapped = Width == 0 ? value : Wrap(value, Width, Align, kMaxTokenValue, cut);
    if (cut || wrapped.size() > kMaxTokenValue) {
      WriteTemplateLog("TFieldToken.SetString " + tarv::win::Cp1250ToUtf8(Name) + ": wrapped value cut to " +
                       std::to_string(kMaxTokenValue) + " bytes");
      wrapped.resize(kMaxTokenValue);
    }
    // The state changes only once the wrapped text is ready, so a failure above leaves the
    // previous value and its cursor in place.
    Buffer = std::move(wrapped);
    HasValue = true;
    Cursor = 0;
    LinesOut = 0;
  } catch (const Exception& e) {
    throw Exception("TFieldToken.SetString " + e.Message());
  }
}

// Returns true while more lines are waiting. False can still come with the last line in Buf, so
// the caller must use Buf before acting on the result. PrefixLen tells how many leading bytes are
// prefix and lie outside the field's width.
bool TFieldToken::GetString(std::string& Buf, uint16_t& PrefixLen) {
  try {
    // Evaluate's result is ignored: what it did shows in Cursor, which is negative when there is
    // nothing to print. Then Buf stays empty, without even the prefix.
    if (!HasValue) Evaluate();
    PrefixLen = 0;
    Buf.clear();
    if (Cursor < 0) return false;
    Buf = Prefix;
    PrefixLen = static_cast<uint16_t>(Prefix.size());
    auto cursor = static_cast<size_t>(Cursor);
    size_t remaining = Buffer.size() - cursor;
    bool last = false;
    // Strictly greater, so a final slice of exactly Width bytes counts as last. With Width 5 and
    // 10 bytes buffered, the first call returns true and the second returns false with the
    // remaining 5.
    if (Width > 0 && remaining > Width) {
      Buf.append(Buffer, cursor, Width);
      Cursor += Width;
    } else {
      Buf.append(Buffer, cursor, remaining);
      Cursor = static_cast<int32_t>(Buffer.size());
      last = true;
    }
    ++LinesOut;
    if (LinesOut == Lines) last = true;
    if (!last) return true;
    Buffer.clear();
    Cursor = -1;
    HasValue = false;
    return false;
  } catch (const Exception& e) {
    throw Exception("TFieldToken.GetString " + e.Message());
  }
}

namespace {

// Reports the exception being handled, of whatever type, as the system's
// own; the hook keeps a class name of the system's own types.
void ReportCurrentError(const std::string& Text) {
  // Works only while a handler is running: a bare throw with no exception in flight ends the
  // program.
  try {
    throw;
  } catch (const Exception& e) {
    ReportPrintError(Text, e);
  } catch (const std::exception& e) {
    ReportPrintError(Text, Exception(e.what()));
  } catch (...) {
    ReportPrintError(Text, Exception("Unknown error"));
  }
}

}  // namespace

// The return value carries nothing; the outcome is left in HasValue, Buffer and Cursor for
// GetString to read.
bool TFieldToken::Evaluate() {
  if (Template == nullptr) return false;
  try {
    Template->GetStringForToken(this);
  } catch (...) {
    // Whatever a report object's own code throws, one field stays empty and
    // the printout goes on.
    ReportCurrentError("PrintTemplate.GetStringForToken " + std::to_string(TokenCode(Name)));
    // Marks the field as exhausted, so the GetString now in progress returns empty text. HasValue
    // stays false, so a later call tries the template again.
    Buffer.clear();
    Cursor = -1;
    HasValue = false;
  }
  return false;
}

bool TFieldToken::Advance() { return Width == LinesOut; }

TPageToken::TPageToken(const std::string& aName, TPrintTemplate* aTemplate, uint16_t aWidth, uint16_t aLines,
                       uint16_t aPosition, uint8_t aAlign, const std::string& aPrefix, uint8_t aPageKind)
    : TFieldToken(aName, aTemplate, aWidth, aLines, aPosition, aAlign, aPrefix), PageKind(aPageKind) {
  // The output file finds the placeholder only as one run: a narrower
  // page-count field would split it over two chunks.
  if (Width == 0 || (PageKind == kPageCount && Width < kPageCountWidth)) {
    // Width 0 means no width was given and is replaced silently; only a width that was set but is
    // too narrow gets logged.
    if (Width != 0)
      WriteTemplateLog("Token " + tarv::win::Cp1250ToUtf8(Name) + ": szerokosc " + std::to_string(Width) +
                       " zwiekszona do " + std::to_string(kPageCountWidth));
    Width = kPageCountWidth;
  }
}

// The page number is read from the engine at the moment of evaluation, or is 0 without an engine.
// The page count is printed as a run of placeholder characters filling the whole Width, so it
// leaves GetString as a single slice.
bool TPageToken::Evaluate() {
  if (PageKind == kPageNumber) {
    TPrintEngine* engine = Template != nullptr ? Template->Owner : nullptr;
    SetString8(std::to_string(engine != nullptr ? engine->PageNumber : 0));
  } else if (PageKind == kPageCount) {
    SetString8(std::string(Width, kPageCountChar));
  }
  return false;
}

// Both keys must point to std::string, as KeyOf returns and Search is given; the void pointers
// hide any other type from the compiler. The comparison is bytewise, so names differing in case
// are different tokens.
int TTokenCollection::Compare(const void* key1, const void* key2) {
  return static_cast<const std::string*>(key1)->compare(*static_cast<const std::string*>(key2));
}

const void* TTokenCollection::KeyOf(TObject* item) { return &static_cast<TTemplateToken*>(item)->Name; }

TBlockToken::TBlockToken(const std::string& aName, uint16_t aPosition, TPrintTemplate* aTemplate)
    : TTemplateToken(aName, aTemplate),
      Position(aPosition),
      FieldTokens(std::make_unique<TTokenCollection>(20, 5)),
      BlockTokens(std::make_unique<TTokenCollection>(5, 2)) {}

void TBlockToken::Done() {
  if (FieldTokens) FieldTokens->Done();
  if (BlockTokens) BlockTokens->Done();
  FieldTokens.reset();
  BlockTokens.reset();
  BodyLines.clear();
  TailLines.clear();
  TTemplateToken::Done();
}

// A block has no text of its own, so a value given to it is dropped.
void TBlockToken::SetString(const std::string&) {}

bool TBlockToken::Evaluate() { return Template != nullptr && Template->BeginBlock(this); }

bool TBlockToken::Advance() { return Template == nullptr || Template->NextRecord(this); }

// --------------------------------------------------------------- token sets

ObjectPtr<TFieldToken> TTokensFactory::CreateFieldToken(const std::string& Name, uint16_t Position) {
  // These two names are reserved for page number and page count. Any other name without a
  // definition gets width 0 and no line cap, so its value is printed whole.
  if (Name == "PN" || Name == "PC")
    return ObjectPtr<TFieldToken>(
        new TPageToken(Name, Template, 3, 0, Position, kAlignRight, "", Name == "PN" ? kPageNumber : kPageCount));
  return ObjectPtr<TFieldToken>(new TFieldToken(Name, Template, 0, 0, Position, kAlignRight, ""));
}

ObjectPtr<TBlockToken> TTokensFactory::CreateBlockToken(const std::string& Name, uint16_t Position) {
  return ObjectPtr<TBlockToken>(new TBlockToken(Name, Position, Template));
}

TFileTokensFactory::TFileTokensFactory(TPrintTemplate* aTemplate, const std::string& TokFileName)
    : TTokensFactory(aTemplate) {
  LoadTokenFile(TokFileName);
}

void TFileTokensFactory::Done() {
  if (Definitions) Definitions->Done();
  Definitions.reset();
  TTokensFactory::Done();
}

ObjectPtr<TFieldToken> TFileTokensFactory::CreateFieldToken(const std::string& Name, uint16_t Position) {
  int32_t index = 0;
  // Stored names were cut to the same length, so a longer name has to be cut before the search to
  // find its definition.
  std::string key = Name.substr(0, kMaxTokenName);
  if (!Definitions || !Definitions->Search(&key, index)) return TTokensFactory::CreateFieldToken(Name, Position);
  auto* def = static_cast<TFieldToken*>(Definitions->At(index));
  // The definition serves as a pattern: the new token copies its layout and takes only Position
  // from the place in the template. Page tokens need their own class here too, or a definition for
  // "PN" or "PC" would turn them into ordinary fields.
  if (Name == "PN" || Name == "PC")
    return ObjectPtr<TFieldToken>(new TPageToken(Name, def->Template, def->Width, def->Lines, Position, def->Align,
                                                 def->Prefix, Name == "PN" ? kPageNumber : kPageCount));
  return ObjectPtr<TFieldToken>(
      new TFieldToken(Name, def->Template, def->Width, def->Lines, Position, def->Align, def->Prefix));
}

// A line starting with a quote sets Title, the last such line winning, and one starting with "@"
// defines a token; other lines are ignored. Text from a zero byte on is dropped.
void TFileTokensFactory::LoadTokenFile(const std::string& TokFileName) {
  Definitions = std::make_unique<TTokenCollection>(20, 20);
  std::vector<std::string> lines;
  try {
    lines = ReadTextFileLines(TokFileName);
  } catch (const EInOutError&) {
    // Passed on unchanged and caught before the general handler, which would replace it with a
    // plain Exception and lose its type.
    throw;
  } catch (const Exception& e) {
    throw Exception(e.Message() + " - " + TokFileName);
  }
  for (std::string& line : lines) {
    line = line.substr(0, line.find('\0'));
    if (line.empty()) continue;
    if (line[0] == '"') {
      size_t close = line.find('"', 1);
      Title = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else if (line[0] == '@') {
      ParseDefinition(line, TokFileName);
    }
  }
}

// For "@CENA [8,2]/R" the name is CENA, the width 8, at most 2 lines are printed, and the text is
// aligned right. Options may come in any order, and characters that start none are skipped.
void TFileTokensFactory::ParseDefinition(const std::string& line, const std::string& fileName) {
  size_t space = line.find(' ', 1);
  std::string name = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
  if (name.size() > kMaxTokenName) {
    WriteTemplateLog("Token name cut to " + std::to_string(kMaxTokenName) + " characters - " + fileName);
    name.resize(kMaxTokenName);
  }
  const std::string options = space == std::string::npos ? std::string() : line.substr(space);

  // The default width is that of the token as written, "@" included: 5 for "@CENA".
  auto width = static_cast<uint16_t>(name.size() + 1);
  uint16_t lines = 1;
  uint8_t align = kAlignLeft;
  std::string prefix;
  size_t i = 0;
  while (i < options.size()) {
    char c = options[i];
    if (c == '\x1b') {
      // A run between two ESC bytes joins the prefix with both of them, and several runs add up in
      // order. Taking the run whole keeps a "/" or "[" inside it from being read as an option;
      // without a closing ESC it takes the rest of the line.
      size_t close = options.find('\x1b', i + 1);
      size_t end = close == std::string::npos ? options.size() : close + 1;
      prefix.append(options, i, end - i);
      i = end;
    } else if (c == '/') {
      if (i + 1 < options.size()) {
        char letter = options[i + 1];
        // Letters other than C and R mean left.
        align = letter == 'C' ? kAlignCentre : letter == 'R' ? kAlignRight : kAlignLeft;
      }
      i += 2;
    } else if (c == '[') {
      ++i;
      while (i < options.size() && !IsDigit(options[i])) ++i;
      width = i < options.size() ? ReadNumber(options, i) : static_cast<uint16_t>(name.size());
      while (i < options.size() && options[i] != ']' && !IsDigit(options[i])) ++i;
      // The line count is optional: "[12]" stops at the bracket and gives width 12 with 1 line.
      lines = i < options.size() && IsDigit(options[i]) ? ReadNumber(options, i) : 1;
      size_t close = options.find(']', i);
      i = close == std::string::npos ? options.size() : close + 1;
    } else {
      ++i;
    }
  }
  if (prefix.size() > kMaxPrefix) {
    WriteTemplateLog("Token prefix of " + tarv::win::Cp1250ToUtf8(name) + " cut to " + std::to_string(kMaxPrefix) +
                     " bytes - " + fileName);
    prefix.resize(kMaxPrefix);
  }
  // Position is 0 because a definition is never printed itself. If Insert refuses a repeated name,
  // the pointer still owns the new token and frees it on return.
  ObjectPtr<TFieldToken> definition(new TFieldToken(name, Template, width, lines, 0, align, prefix));
  // The first definition of a name wins.
  if (Definitions->Insert(definition.get())) definition.release();
}
