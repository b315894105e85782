// printpage: draws a printout file as the graphic print job does, into a PDF
// file, so that a person can look at a page. Without an input file it draws
// a sample page: fonts, Polish letters and both bar codes.
//
//   printpage OUTPUT.pdf [PRINTOUT.txt]
//
// A printout file is 8-bit text in code page 1250, lines ended by CR LF,
// symbols framed by ESC ("\x1b" "Emphasized" "\x1b"), pages broken by form feeds.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/print/Printers.h"
#include "platform/win/CodePage.h"
#include "station/print/tarvprint.h"

namespace {

std::string Symbol(const std::string& name) { return "\x1b" + name + "\x1b"; }

std::string SamplePage() {
  const std::string crlf = "\r\n";
  std::string page;
  page += Symbol("DWidth") + Symbol("Emphasized") + "T-ARV" + Symbol("DelEmphasized") + Symbol("DelDWidth") + crlf;
  page += crlf;
  page += tarv::win::Utf8ToCp1250("Zażółć gęślą jaźń. ZAŻÓŁĆ GĘŚLĄ JAŹŃ.") + crlf;
  page += Symbol("Condensed") + "Condensed: 134 znaki w wierszu" + Symbol("DelCondensed") + crlf;
  page += Symbol("Italic") + "Italic" + Symbol("DelItalic") + " " + Symbol("Underline") + "Underline" +
          Symbol("DelUnderline") + crlf;
  page += Symbol("FontArial") + "Arial" + Symbol("DelFontArial") + " " + Symbol("FontVerdana") + "Verdana" +
          Symbol("DelFontVerdana") + " " + Symbol("FontTahoma") + "Tahoma" + Symbol("DelFontTahoma") + crlf;
  page += crlf + "Code 39:" + crlf;
  page += Symbol("BarCode39") + "*T-ARV 123*" + Symbol("DelBarCode39") + crlf + crlf + crlf + crlf;
  page += "EAN-13:" + crlf;
  page += Symbol("BarCodeEAN13") + "590123412345" + Symbol("DelBarCodeEAN13") + crlf;
  page += "\f" + std::string("Strona 2") + crlf;
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: printpage OUTPUT.pdf [PRINTOUT.txt]\n");
    return 2;
  }
  const std::string output = argv[1];
  std::string input;
  bool erase = false;
  if (argc == 3) {
    input = argv[2];
  } else {
    input = output + ".txt";
    std::ofstream(input, std::ios::binary) << SamplePage();
    erase = true;
  }
  // The device printer appends; the page starts a new file.
  std::error_code ignored;
  std::filesystem::remove(output, ignored);
  tarv::print::DevicePrintEnv env;
  env.AddPrinter("PDF", output);
  tarv::print::ScopedPrintEnv scoped(env);
  {
    TPrintGraphTread job(0, TPrnAdvSett{0, 15, 15, 15, 15}, 1, erase, "printpage", input);
    job.Execute();
  }
  if (std::filesystem::file_size(output, ignored) == 0 || ignored) {
    std::fprintf(stderr, "printpage: nothing was printed to %s\n", output.c_str());
    return 1;
  }
  return 0;
}
