// Reads a file as text, line by line: LF ends a line, a CR before it is dropped, a Ctrl-Z
// byte ends the file. Lines longer than the room given are cut there and the rest comes as
// the next line (Next), or is skipped (NextCut, which also ends a line at a lone CR). Streams
// through a small buffer; never holds more than one line.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "quvix/platform/disk.h"

namespace quvix {

class LineReader {
 public:
  // kText: the rules above. kRaw, for files of the program's own whose writer escapes every
  // control byte: only LF ends a line, and a CR or a Ctrl-Z is a byte of the line like any other
  // (so a stray one neither hides the rest of the file nor changes a line once another follows).
  enum class Format { kText, kRaw };

  explicit LineReader(std::unique_ptr<InputFile> file, Format format = Format::kText);
  // Reads text held in memory by the caller (it must outlive the reader), with exactly the
  // rules of a file: the pure parsers of files read through this.
  explicit LineReader(std::string_view text);
  // Reads the next line into *line (without its end). room 0 means no limit. Returns false at
  // the end of the file; a last line without a line end is still returned.
  bool Next(std::string* line, size_t room = 0);
  // Reads the next line for a reader that must never see a piece of one line as a line of
  // its own: LF, CR LF and a lone CR each end a line, the first `room` characters are kept
  // and the rest of a longer line is skipped up to its end. Returns false at the end of the
  // file. Not to be mixed with Next on one reader.
  bool NextCut(std::string* line, size_t room);
  // True once a read error was met (the reader then behaves as at the end of the file).
  bool failed() const { return failed_; }

 private:
  bool Fill();
  void SplitAt(std::string* line, size_t room);
  std::unique_ptr<InputFile> file_;
  std::string buf_;        // what the file's last read filled
  std::string_view data_;  // the bytes being read: part of buf_, or the caller's text
  std::string carry_;      // the start of the next line, cut off a full one
  size_t pos_ = 0;
  bool lf_ends_nothing_ = false;  // NextCut: the last line ended at a CR; an LF next is its end
  bool eof_ = false;
  bool failed_ = false;
  bool text_ = true;
};

}  // namespace quvix
