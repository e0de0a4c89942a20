// The character order of the word lists.
//
// Dictionary order (DictCompare) sorts every word list and drives every
// lookup: a letter with an accent (Windows set, 0xC0..0xFF) counts as its
// plain letter, then every byte is ORed with 32 (which lower-cases A..Z and
// the accented capitals) and the bytes compare as signed 8-bit values; when
// one text is a prefix of the other, the shorter comes first. The letters
// without a plain base (Æ Ð × Ø Ý Þ ß æ ð ÷ ø ý þ ÿ) keep their code.
//
// All three functions return <0, 0 or >0 like strcmp.
#pragma once

#include <cstddef>
#include <string_view>

namespace tazlon::spell {

// Accent-folded, case-folded comparison with the length rule.
int DictCompare(std::string_view a, std::string_view b);

// The same folding over exactly `count` characters. A text shorter than
// `count` ends there: its end sorts before any character, as it does in
// DictCompare, so both orders agree.
int DictComparePrefix(std::string_view a, std::string_view b, std::size_t count);

// Case folding only (the OR with 32, no accent folding), with the length rule:
// "Résumé" equals "rÉsumÉ" but not "resume".
int CaseFoldCompare(std::string_view a, std::string_view b);

// The byte after the dictionary folding (accent stripped, ORed with 32), as the
// signed value it compares with.
signed char DictFold(unsigned char byte);

// True for a capital letter of the Windows set (A..Z, À..Þ without ×, Š Œ Ž Ÿ).
bool IsCapital(unsigned char byte);

}  // namespace tazlon::spell
