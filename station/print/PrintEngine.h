#pragma once
// The print engine: the station program's renderer that walks a printout's
// template through its report object into an output file. This system only
// defines what it is given and what the report objects and page tokens read
// from it; PrintEngine is assigned by whoever supplies a renderer (the
// station program, or a test) and stays nullptr inside the plug-ins.
//
// Render is given the printout ID, the output object (bound to its file, not
// yet opened) and the caller's data record. It finds the builder in
// PrintTempList, calls SetParams(Data) and OpenData, opens the output with
// WriteBegin, walks the image lines, fills every "@name" from the token the
// token set creates for it, treats block tokens through Evaluate (skip when
// true) and Advance (repeat while false), keeps PageNumber, breaks pages
// after PageLength lines with FormFeedSeq, closes the file with CloseFile,
// fixes the page count with SetPageCountInfo, calls CloseData and disposes of
// everything the builder made. It returns 0 when the file is complete.
//
// Thread use: one rendering at a time, on the caller's thread.
#include <cstdint>
#include <string>

class TFileTemplateOutput;

class TPrintEngine {
 public:
  TPrintEngine() = default;
  virtual ~TPrintEngine() = default;
  TPrintEngine(const TPrintEngine&) = delete;
  TPrintEngine& operator=(const TPrintEngine&) = delete;

  // 0 when the file is complete, any other code otherwise.
  virtual int32_t Render(uint16_t PrintTemplateID, TFileTemplateOutput* Output, void* Data) = 0;
  // A printout's own status (3: nothing in the period, 9: a document
  // without lines).
  virtual void SetStatus(uint16_t Status) = 0;

  // Lines per page, 0 = no paging.
  uint16_t PageLength = 0;
  // Sent to start a new page.
  std::string FormFeedSeq = "\f";
  // The output of the rendering under way; not owned.
  TFileTemplateOutput* Output = nullptr;
  // The page being written, from 1.
  int32_t PageNumber = 0;
};

extern TPrintEngine* PrintEngine;
