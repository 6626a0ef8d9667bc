// One archiver of "COMPRESS.CFG": how to recognise its archives and the command templates
// that unpack file_id.diz and add files.
#pragma once

#include <string>

namespace quvix {

struct ArchiverRecord {
  std::string Name;
  int Offset = 0;         // position of Signature; negative counts from the end of the file
  std::string Signature;  // raw bytes; empty: never recognised by signature
  // printf templates: Extract has one "%s" (the archive) and names "file_id.diz"; Add has
  // "%s" for the archive and then the file to add. Empty: not given.
  std::string Extract;
  std::string Add;
};

}  // namespace quvix
