// FILELIST: the list of the files of the station's file areas, written through a template of
// the sysop's design. The template's header names the output file ("ExportFile"), whether it is
// replaced or extended ("Mode Rewrite", the default, or "Mode Append") and which areas are
// listed ("Areas" masks; every area without one). Then come the text sections: an optional head
// after "<Head>", printed once; the area block between "<Begin>" and "<End>", printed once per
// area, with the file block between "<BeginFiles>" and "<EndFiles>" inside it, printed once per
// file of the area; and the tail after "<End>", printed once with the totals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quvix {

struct Context;

// The template as read: its header settings and its sections (lines as written).
struct FileListTemplate {
  std::string output = "Null";
  bool rewrite = true;
  std::vector<std::string> masks;  // "Areas" values; empty lists every area
  std::vector<std::string> head;
  std::vector<std::string> area_head;  // after <Begin>, before <BeginFiles>
  std::vector<std::string> file;       // between <BeginFiles> and <EndFiles>
  std::vector<std::string> area_tail;  // after <EndFiles>, before <End>
  std::vector<std::string> tail;       // after <End>
};

// Reads the template at path. A header line that is no keyword, a bad Mode, a marker out of
// place or a missing one is fatal under name (the template as the command was given it), with
// the line number where there is one.
FileListTemplate ReadFileListTemplate(Context& ctx, const std::string& path,
                                      const std::string& name);

// What a run listed.
struct FileListTotals {
  uint64_t files = 0;
  uint64_t bytes = 0;
  uint64_t areas = 0;
};

// The command. A relative template name (and output file) is taken from the program's directory.
// A missing template is fatal ("qxFileList"). Passthrough areas hold no files and are never
// listed. Every regular file of an area's directory is listed in name order, except its
// description file, the autohatch's lists of the area and hidden names (the partial copies of a
// move in progress), with its entry of the description file. A relative area path is taken from
// the program's directory. An output that is the template itself (the disk finds names in any
// letter case) is fatal. Mode Rewrite publishes the new list by a rename of a complete
// temporary file beside it, so a reader sees the old list or the new one, never a part. An output
// file that cannot be written is logged with '!' and shown on the console. A template named *.htm
// or *.html writes the values it fills in HTML-escaped.
FileListTotals FileList(Context& ctx, const std::string& template_name);

}  // namespace quvix
