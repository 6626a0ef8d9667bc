// Subscribing and unsubscribing the requesting link (run.request_link, as run.request_addr) to
// the areas whose tags match a request word, with one answer line for each area and a log line
// for each refusal. Changes stay in the area table until the run saves it.
#pragma once

#include <string>

#include "quvix/manager/manager_run.h"

namespace quvix {

struct Context;

// Subscribe: for each area whose tag matches word (MatchMask, case-sensitive; the word arrives
// in upper case): already connected, not the link's group, not enough security, a full
// subscriber list, or connected. A word that matches no area and is a plain tag may be passed
// on to an uplink (ForwardRequest); otherwise the answer says the area does not exist.
void Subscribe(Context& ctx, ManagerRun& run, const std::string& word);

// Unscribe: removes the link from each matching area it is subscribed to, except from an area
// whose only subscriber it is (an area file block needs a Link).
void Unscribe(Context& ctx, ManagerRun& run, const std::string& word);

// True when one of the link's groups equals group, ignoring case.
bool HasGroup(const LinkRecord& link, const std::string& group);

// True when a request word may name an area at all: no "/" and no control characters.
bool IsTagWord(const std::string& word);

}  // namespace quvix
