#pragma once
// A print engine for tests: renders a registered printout through the
// report-object protocol into a real output file, so every printout is
// tested the way the station program prints it.
//
// Layout syntax (template lines are 8-bit):
//   "@{CODE ..."   a line beginning so starts block CODE (not printed)
//   "@}CODE ..."   ends it (blocks nest; the end matches its start's code)
//   "@NAME"        anywhere else: a field, NAME being letters, digits and
//                  '_'; an "@" before any other character stays as it is
// A field is replaced by the chunks of the token the token set creates for
// it (once per place in the template, so a field inside a repeated block
// fetches a fresh value on each pass). When a value has more chunks, further
// lines follow with each such field's next chunk at the field's column
// (control prefix bytes take no column).
// A block is skipped when its token's Evaluate says so and repeated while
// its Advance says false.
// With PageLength > 0, a page ends after that many lines: the footer (when
// WithFooter, PageFooterText with its @PN and @PC) and then FormFeedSeq; the
// last page gets the footer too. At the end the file is closed and every
// page-count placeholder printed is replaced by the number of pages.
//
// Render returns 0, or 1 when no builder is registered for the ID, or the
// builder's own non-zero result. Errors of the builder and of the report
// object's SetParams/OpenData/CloseData pass through to the caller.
#include <cstdint>
#include <string>
#include <vector>

#include "station/print/PrintEngine.h"

namespace tarv::test {

class TestRenderer : public TPrintEngine {
 public:
  int32_t Render(uint16_t PrintTemplateID, TFileTemplateOutput* Output, void* Data) override;
  void SetStatus(uint16_t Status) override { statuses.push_back(Status); }

  bool WithFooter = false;
  std::vector<uint16_t> statuses;
};

inline constexpr int32_t kNoBuilder = 1;

// Renders printout id with data into file (through a TFileTemplateOutput of
// its own) and returns Render's result.
int32_t RenderToFile(TestRenderer& engine, uint16_t id, void* data, const std::string& file);

}  // namespace tarv::test
