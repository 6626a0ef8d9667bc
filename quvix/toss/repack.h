// The two toss steps that run outside archivers of "COMPRESS.CFG" through the shell, in the
// directory of the received file (dir, the inbound, absolute and ending in "/"): repacking a
// received file into another archive by the REPACK blocks, and extracting file_id.diz as the file's
// description.
//
// A received file name is always put into a command line single-quoted for the shell, and
// the templates' "%s" places are filled by plain text replacement (never used as a printf
// format), so nothing a TIC says can change what a command does.
#pragma once

#include <string>
#include <vector>

#include "quvix/config/area_record.h"
#include "quvix/config/link_record.h"
#include "quvix/foundation/crc.h"
#include "quvix/run/context.h"
#include "quvix/tic/tic_record.h"

namespace quvix {

// Room of the extracted description: lines beyond it are dropped.
inline constexpr size_t kDizLinesRoom = 60;
// Room of one line read from file_id.diz; the rest of a longer line is the next line.
inline constexpr size_t kDizLineRoom = 899;

inline constexpr char kDizFileName[] = "file_id.diz";

// The extension of a file name: the text after its last dot; a name without a dot comes back
// unchanged. Logs 'K' " (GetExtension)".
std::string GetExtension(Log& log, const std::string& name);

// text in single quotes for /bin/sh, each ' written as '\''.
std::string ShellQuote(const std::string& text);

// A command template with its "%s" places filled in order by the given values (already
// quoted); further "%s" stay as written.
std::string FillTemplate(const std::string& templ, const std::vector<std::string>& values);

// Repacks tic->file by the first REPACK block for its extension whose archiver exists. On
// success the received file is gone, tic->file is base + "." + archiver name, tic->crc the
// new file's CRC-32 (eight upper-case hex digits) and tic->size its size, so the TICs sent with it
// describe the file they go with. On failure everything stays as it was. area and link (the toss's
// current area and sending link, either may be null) fill the macros of the block's DIZTEMPLATE
// when it adds a file_id.diz.
void RepackFile(Context& ctx, const std::string& dir, TicRecord* tic,
                const AreaRecord* area = nullptr, const LinkRecord* link = nullptr);

// Recognises the archiver of tic.file by its signature and runs its EXTRACT command; the lines
// of the file_id.diz it leaves are appended to *diz_lines (at most kDizLinesRoom) and the
// file is deleted. A digest of tic.file (from the CRC test, the file unchanged since) spares
// reading the file again.
void ExtractDiz(Context& ctx, const std::string& dir, const TicRecord& tic,
                std::vector<std::string>* diz_lines, const FileDigest* digest = nullptr);

}  // namespace quvix
