// The words of the sysop's commands that move links' subscriptions (RESUBSCRIBE, RELINK): an
// area mask and addresses, each checked before anything is read or written, and the lookups by
// address that both make.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "quvix/config/config.h"
#include "quvix/foundation/address.h"

namespace quvix {

struct Context;

// The area mask in upper case, matched against tags as a "+" request's mask is (Subscribe):
// none for an empty mask and for one that is no area word ("/", control characters).
std::optional<std::string> CommandAreaMask(const std::string& text);

// True when the areas' tag is one that mask (from CommandAreaMask) selects.
bool AreaMaskMatches(const AreaRecord& area, const std::string& mask);

// True when an entry of an area's Link or ReadOnly list names the system at address (its four
// numbers).
bool EntryNames(const std::string& entry, const FidoAddress& address);

// True when an entry of list names the system at address.
bool ListNames(const std::vector<std::string>& list, const FidoAddress& address);

// The index of the first link of the table whose address names the system at address.
std::optional<size_t> FindLinkAt(const Config& config, const FidoAddress& address);

// A command refused for its words: the message on standard error and as a '!' log line.
// Returns false, the run's answer for a refused command.
bool RefuseCommand(Context& ctx, const std::string& message);

// The address word of a command, or none after RefuseCommand naming it and what it is for.
std::optional<FidoAddress> CommandAddress(Context& ctx, const std::string& text, const char* what);

}  // namespace quvix
