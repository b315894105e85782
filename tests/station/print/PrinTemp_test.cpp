/*
 * Checks how tokens of a print template get their layout from a token file and deliver values
 * taken from a report object. A TFileTokensFactory parses the file into definitions, and
 * CreateFieldToken makes a token by name. Repeated GetString calls then hand out one value in
 * chunks, with false marking the last one, after which the next call fetches anew. Block tokens
 * ask the report whether to enter or repeat instead of giving text. The fake report keeps its
 * values by number, so a token named "5" reads texts[5].
 */
#include "station/print/PrinTemp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "station/print/PrintEngine.h"
#include "station/print/TempImg.h"
#include "tests/station/print/PrintTest.h"

namespace tarv::test {
namespace {

using namespace std::string_literals;

// Gives the report an engine to point at without printing anything; the page token test sets its
// PageNumber directly.
class NoEngine : public TPrintEngine {
 public:
  int32_t Render(uint16_t, TFileTemplateOutput*, void*) override { return 0; }
  void SetStatus(uint16_t) override {}
};

class TokenTest : public PrintTest {
 protected:
  ObjectPtr<TFileTokensFactory> Load(const std::string& bytes) {
    Template("T.TOK", bytes);
    // The factory and its tokens keep a pointer to report, so they must not outlive the fixture.
    return ObjectPtr<TFileTokensFactory>(new TFileTokensFactory(&report, PtFile("T.TOK")));
  }
  // Every chunk of the token's next value.
  static std::vector<std::string> Chunks(TFieldToken& token) {
    std::vector<std::string> chunks;
    std::string buf;
    uint16_t prefixLen = 0;
    bool more = true;
    while (more) {
      // The last chunk arrives together with false, so the buffer is stored before the loop
      // condition is looked at. The cap keeps a token that never finishes from hanging the test.
      more = token.GetString(buf, prefixLen);
      chunks.push_back(buf);
      if (chunks.size() > 100) break;
    }
    return chunks;
  }

  // Must come before report, which takes its address on construction and is destroyed first.
  NoEngine engine;
  FakeReport report{7, &engine};
};

TEST_F(TokenTest, TokenFileOptions) {
  // The first number in brackets is the width even after a leading comma, so [,3] gives width 3
  // and one line; x separates the numbers as well as a comma. Numbers above 65535 stop at that
  // value. Text between escape characters goes into the prefix, and after an unclosed escape the
  // rest of the line does too, including what looks like a size or an alignment.
  struct Case {
    std::string line;
    std::string name;
    uint16_t width;
    uint16_t lines;
    uint8_t align;
    std::string prefix;
  } cases[] = {
      {"@Kwota [12,1] /R", "Kwota", 12, 1, kAlignRight, ""},
      {"@Kwota", "Kwota", 6, 1, kAlignLeft, ""},
      {"@Kwota [,3]", "Kwota", 3, 1, kAlignLeft, ""},
      {"@Kwota [ 8 x 4 ] /C", "Kwota", 8, 4, kAlignCentre, ""},
      {"@Kwota []", "Kwota", 5, 1, kAlignLeft, ""},
      {"@Kwota [7", "Kwota", 7, 1, kAlignLeft, ""},
      {"@Kwota /x /", "Kwota", 6, 1, kAlignLeft, ""},
      {"@Kwota /R /c", "Kwota", 6, 1, kAlignLeft, ""},
      {"@Nazwa \x1B" "E\x1B", "Nazwa", 6, 1, kAlignLeft, "\x1B" "E\x1B"},
      {"@Nazwa \x1B" "E\x1B [4,2] \x1B" "F", "Nazwa", 4, 2, kAlignLeft, "\x1B" "E\x1B\x1B" "F"},
      {"@Nazwa \x1B" "[9,9]/R", "Nazwa", 6, 1, kAlignLeft, "\x1B" "[9,9]/R"},
      {"@Big [99999,70000]", "Big", 65535, 65535, kAlignLeft, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto tokens = Load(c.line + "\r\n");
    ObjectPtr<TFieldToken> token = tokens->CreateFieldToken(c.name, 17);
    EXPECT_EQ(token->Width, c.width);
    EXPECT_EQ(token->Lines, c.lines);
    EXPECT_EQ(token->Align, c.align);
    EXPECT_EQ(token->Prefix, c.prefix);
    EXPECT_EQ(token->Position, 17);
    EXPECT_EQ(token->Template, &report);
  }
}

TEST_F(TokenTest, TitleFirstDefinitionAndIgnoredLines) {
  // The last title wins, but for fields the first definition wins, so A keeps width 3. The final
  // line does not begin with @ and defines nothing.
  auto tokens = Load("\"Raport \"kasowy\r\n# comment\r\n\r\n@A [3]\r\n@A [9]\r\n\"Drugi\r\n x@B\r\n");
  EXPECT_EQ(tokens->Title, "Drugi");
  EXPECT_EQ(tokens->Definitions->Count(), 1);
  EXPECT_EQ(tokens->CreateFieldToken("A", 0)->Width, 3);
  // Unknown names get the base token: no wrapping, right-aligned.
  ObjectPtr<TFieldToken> other = tokens->CreateFieldToken("B", 0);
  EXPECT_EQ(other->Width, 0);
  EXPECT_EQ(other->Lines, 0);
  EXPECT_EQ(other->Align, kAlignRight);
  EXPECT_EQ(dynamic_cast<TPageToken*>(other.get()), nullptr);
}

TEST_F(TokenTest, MissingTokenFileRaisesWithItsName) {
  // Caught by hand instead of with EXPECT_THROW, because the message must also name the file that
  // could not be opened.
  try {
    TFileTokensFactory tokens(&report, PtFile("NONE.TOK"));
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_NE(e.Message().find(" - " + PtFile("NONE.TOK")), std::string::npos) << e.Message();
  }
}

TEST_F(TokenTest, WrappingIntoLines) {
  // With width 10, "abc de" takes 6 and " fghi" would make 11, so the line breaks there and is
  // padded to 10. An @ forces a break, a word longer than the width is cut, and width 0 turns
  // wrapping off. Centring puts the odd blank on the right: "ab" in 7 gets 2 before and 3 after.
  // In width 2000 it gets 999 blanks before it, and the limit of 1024 leaves room for 23 after it.
  struct Case {
    std::string value;
    uint16_t width;
    uint8_t align;
    std::vector<std::string> chunks;
  } cases[] = {
      {"abc de fghi j klm", 10, kAlignLeft, {"abc de    ", "fghi j klm"}},
      {"abc@de", 10, kAlignLeft, {"abc       ", "de        "}},
      {"abcdefghijklmnopqrstuvwxy", 10, kAlignLeft, {"abcdefghij", "klmnopqrst", "uvwxy     "}},
      {"ab", 6, kAlignRight, {"    ab"}},
      {"ab", 7, kAlignCentre, {"  ab   "}},
      {"no wrapping at all", 0, kAlignLeft, {"no wrapping at all"}},
      {"a  b", 3, kAlignLeft, {"a b"}},
      {"ąę", 2, kAlignLeft, {"\xB9\xEA"}},
      // The widest field: every forced line would be 65535 wide, the value
      // keeps its first 1024 bytes.
      {[] {
         // Padded in full, these 512 lines would need over 33 million bytes, so the limit has to
         // apply while the value is being built up or sooner.
         std::string v;
         for (int i = 0; i < 512; ++i) v += "a@";
         return v;
       }(),
       65535, kAlignLeft, {"a" + std::string(1023, ' ')}},
      {"ab", 65535, kAlignRight, {std::string(1024, ' ')}},
      {"ab", 65535, kAlignCentre, {std::string(1024, ' ')}},
      {"ab", 2000, kAlignCentre, {std::string(999, ' ') + "ab" + std::string(23, ' ')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The line limit of 99 is above what these values need, so only the wrapping decides the
    // number of chunks.
    TFieldToken token("1", &report, c.width, 99, 0, c.align, "");
    report.texts[1] = c.value;
    EXPECT_EQ(Chunks(token), c.chunks);
  }
}

TEST_F(TokenTest, ChunksStopAfterLinesAndTheNextCallFetchesAFreshValue) {
  // Two lines are allowed, so "ccc" is never delivered. The prefix comes with each chunk on top of
  // the width, and prefixLen tells how many leading bytes belong to it: 3 here, before 3 bytes of
  // text.
  TFieldToken token("5", &report, 3, 2, 0, kAlignLeft, "\x1B" "E\x1B");
  report.texts[5] = "aaa bbb ccc";
  std::string buf;
  uint16_t prefixLen = 0;
  EXPECT_TRUE(token.GetString(buf, prefixLen));
  EXPECT_EQ(buf, "\x1B" "E\x1B" "aaa");
  EXPECT_EQ(prefixLen, 3);
  EXPECT_FALSE(token.Advance());
  EXPECT_FALSE(token.GetString(buf, prefixLen));
  EXPECT_EQ(buf, "\x1B" "E\x1B" "bbb");
  EXPECT_FALSE(token.HasValue);
  // Changing the text between calls shows that a finished value is not reused. The two recorded
  // Get calls for three GetString calls show that the second chunk came from the value already
  // held.
  report.texts[5] = "zz";
  EXPECT_FALSE(token.GetString(buf, prefixLen));
  EXPECT_EQ(buf, "\x1B" "E\x1B" "zz ");
  EXPECT_EQ(report.calls, (std::vector<std::string>{"Get 5", "Get 5"}));
  // An empty value: nothing at all, not even the prefix.
  report.texts[5] = "";
  EXPECT_FALSE(token.GetString(buf, prefixLen));
  EXPECT_EQ(buf, "");
  EXPECT_EQ(prefixLen, 0);
}

TEST_F(TokenTest, PageTokens) {
  engine.PageNumber = 12;
  TTokensFactory plain(&report);
  ObjectPtr<TFieldToken> pn = plain.CreateFieldToken("PN", 0);
  ASSERT_NE(dynamic_cast<TPageToken*>(pn.get()), nullptr);
  // Without a definition the page number is right-aligned in 3 places.
  EXPECT_EQ(Chunks(*pn), std::vector<std::string>{" 12"});

  // A page-count field narrower than its placeholder still delivers the
  // placeholder in one piece, or the output file could not find it.
  for (const char* definition : {"@PC [1,2]\r\n", "@PC [2,2]\r\n", "@PC [2]\r\n"}) {
    auto narrow = Load(definition);
    EXPECT_EQ(Chunks(*narrow->CreateFieldToken("PC", 0)), std::vector<std::string>{std::string(3, kPageCountChar)})
        << definition;
  }
  EXPECT_NE(PrintLog().find("Token PC: szerokosc 2 zwiekszona do 3"), std::string::npos);
  auto tokens = Load("@PN [5,1] /R\r\n");
  EXPECT_EQ(Chunks(*tokens->CreateFieldToken("PN", 0)), std::vector<std::string>{"   12"});
  // A field wider than the minimum is filled with the placeholder over its whole width, while
  // width 0 is raised to 3.
  TPageToken wide("PC", &report, 5, 1, 0, kAlignLeft, "", kPageCount);
  EXPECT_EQ(Chunks(wide), std::vector<std::string>{std::string(5, kPageCountChar)});
  TPageToken zero("PC", &report, 0, 1, 0, kAlignLeft, "", kPageCount);
  EXPECT_EQ(zero.Width, 3);
}

void Remember(const std::string& text, const Exception& error);
// Shared by all cases, since the hook has no other place to leave its texts; it has to be emptied
// before each one.
std::vector<std::string> heard;
void Remember(const std::string& text, const Exception& error) {
  heard.push_back(text + ": " + error.ClassName() + ": " + error.Message());
}

TEST_F(TokenTest, AnErrorInGetStringForTokenGoesToTheHookAndPrintingGoesOn) {
  PrintErrorHook = Remember;
  // Whatever a report object's code throws, the field stays empty, the hook
  // hears of it as the system's own error, and the next value is computed.
  struct Case {
    const char* what;
    std::function<void()> raise;
    std::string expected;  // "<class>: <message>"
  };
  // The system's own exceptions keep their class name. Standard ones are reported as Exception
  // with their what() text, and a thrown value of another type has no text to give, so a fixed one
  // is used.
  const std::vector<Case> cases = {
      {"own", [] { throw Exception("no data"); }, "Exception: no data"},
      {"own descendant", [] { throw EConvertError("'x' is not a number"); }, "EConvertError: 'x' is not a number"},
      {"out_of_range", [] { throw std::out_of_range("vector::at"); }, "Exception: vector::at"},
      {"runtime_error", [] { throw std::runtime_error("bug"); }, "Exception: bug"},
      {"bad_alloc", [] { throw std::bad_alloc(); }, "Exception: std::bad_alloc"},
      {"not an exception", [] { throw 42; }, "Exception: Unknown error"},
  };
  for (const Case& c : cases) {
    heard.clear();
    report.texts[320] = "kept";
    // The lambda holds c by reference, so it must be removed before the loop moves on.
    report.onGet = [&c](int32_t code) {
      if (code == 320) c.raise();
    };
    TFieldToken token("320", &report, 0, 1, 0, kAlignLeft, "");
    // Starts non-empty, so the check for an empty result proves that GetString cleared it.
    std::string buf = "x";
    uint16_t prefixLen = 9;
    EXPECT_FALSE(token.GetString(buf, prefixLen)) << c.what;
    EXPECT_EQ(buf, "") << c.what;
    EXPECT_FALSE(token.HasValue) << c.what;
    EXPECT_EQ(heard, std::vector<std::string>{"PrintTemplate.GetStringForToken 320: " + c.expected}) << c.what;

    // The same token is used again to show that a failed fetch leaves no state behind that blocks
    // the next one.
    report.onGet = nullptr;
    EXPECT_FALSE(token.GetString(buf, prefixLen)) << c.what;
    EXPECT_EQ(buf, "kept") << c.what;
  }
}

TEST_F(TokenTest, LimitsCutAndLog) {
  // Two limits are at work: a raw value is cut to 1024 as it is set, and a short value can still
  // pass that size through padding, as "short" does in width 2000. A name of 300 characters is cut
  // to 255, can be looked up by the cut form, and its size option still counts.
  TFieldToken token("1", &report, 0, 1, 0, kAlignLeft, "");
  report.texts[1] = std::string(1500, 'v');
  EXPECT_EQ(Chunks(token), std::vector<std::string>{std::string(1024, 'v')});
  TFieldToken wide("2", &report, 2000, 1, 0, kAlignLeft, "");
  report.texts[2] = "short";
  EXPECT_EQ(Chunks(wide)[0].size(), 1024u);
  auto tokens = Load("@" + std::string(300, 'N') + " [4]\r\n");
  ObjectPtr<TFieldToken> cut = tokens->CreateFieldToken(std::string(255, 'N'), 0);
  EXPECT_EQ(cut->Width, 4);
  EXPECT_EQ(cut->Name.size(), 255u);
  const std::string log = PrintLog();
  EXPECT_NE(log.find("TFieldToken.SetString 1: value cut to 1024 characters"), std::string::npos) << log;
  EXPECT_NE(log.find("TFieldToken.SetString 2: wrapped value cut to 1024 bytes"), std::string::npos);
  EXPECT_NE(log.find("Token name cut to 255 characters - " + PtFile("T.TOK")), std::string::npos);
}

TEST_F(TokenTest, BlockTokensAskTheReportObject) {
  TTokensFactory plain(&report);
  ObjectPtr<TBlockToken> block = plain.CreateBlockToken("700", 4);
  // Evaluate and Advance return true when the block is over. With two passes, Evaluate enters the
  // first, one Advance starts the second and the next one ends it; with zero passes Evaluate
  // returns true at once.
  report.passes[700] = 2;
  EXPECT_FALSE(block->Evaluate());
  EXPECT_FALSE(block->Advance());
  EXPECT_TRUE(block->Advance());
  ObjectPtr<TBlockToken> unknown = plain.CreateBlockToken("55", 4);
  EXPECT_FALSE(unknown->Evaluate());  // the base BeginBlock enters
  report.passes[9] = 0;
  EXPECT_TRUE(plain.CreateBlockToken("9", 0)->Evaluate());
  // A block accepts a text but does nothing with it, and asking it for one raises an error.
  block->SetString("dropped");
  std::string buf;
  uint16_t prefixLen = 0;
  EXPECT_THROW(block->GetString(buf, prefixLen), ERunError);
}

TEST_F(TokenTest, JunkTokenFilesLoadWithoutOverrun) {
  // The s suffix keeps the zero byte inside the last input; built from a plain literal, the string
  // would end there. The others bring empty names, numbers of 50 digits and a prefix of more than
  // 65535 bytes.
  const std::vector<std::string> inputs = {
      "@\r\n@ \r\n@\x1B\r\n\"\r\n"s,
      std::string("@A [") + std::string(50, '9') + "," + std::string(50, '9'),
      std::string("@B \x1B") + std::string(70000, 'e'),
      "@C /\r\n@D [\r\n@E ]]]]\r\n@F \0 [3]\r\n"s,
  };
  for (const std::string& input : inputs) {
    auto tokens = Load(input);
    // Nothing is compared here: the test passes if every definition that was accepted can be
    // created and read to its end without a crash or an exception.
    for (int32_t i = 0; i < tokens->Definitions->Count(); ++i) {
      auto* def = static_cast<TFieldToken*>(tokens->Definitions->At(i));
      ObjectPtr<TFieldToken> token = tokens->CreateFieldToken(def->Name, 0);
      report.texts[0] = "some value to wrap";
      Chunks(*token);
    }
  }
}

}  // namespace
}  // namespace tarv::test
