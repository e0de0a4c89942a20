// Matching one stored message (its 128-byte QWK header block, then its
// text), as the packet's search and the folders' search both do: a voice or
// music part behind its marker is coded as text that is never shown, so it
// is never searched (its letters would match by chance).
//
// The folder walk itself belongs to the folder engine (folder/folder_browse.h,
// FolderSearch::Next and FolderFindAll); it is handed FindInStoredMessage
// with the pattern as its matcher.
#pragma once

#include <string_view>

#include "search/packet_search.h"

namespace tazlon {

// The part of a stored message that is searched: all of it up to the first
// sound marker in its text.
std::string_view SearchableMessage(std::string_view message);

// The first match of `pattern` in the searchable part of `message`, counted
// from the start of its header block, or -1.
long FindInStoredMessage(const SearchPattern& pattern, std::string_view message);

// The same for a message whose text may be UTF-8 (a folder record's UTF-8
// bit): a UTF-8 message is compared letter by letter, as the packet's search
// compares a current board's UTF-8 message ("é" typed finds "é" and, without
// Match case, "É"). `length` gets the match's length in bytes.
long FindInStoredMessage(const SearchPattern& pattern, std::string_view message, bool utf8,
                         int& length);

}  // namespace tazlon
