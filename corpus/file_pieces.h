// Reading a large file in pieces, for a count that need not hold it whole (the word list).
// Each piece ends just after a blank, a tab or a line feed, or at the file's end: no token
// runs across such a cut (those characters must be outside the token class), lower-casing
// never looks across one, and in an encoding whose ASCII bytes always stand for themselves
// a decoder leaves such a byte in its first state. So each piece, decoded and lower-cased on
// its own, is exactly the stretch of the whole file's text that it covers, and the pieces'
// tokens are the whole file's tokens. Pieces are cut where their byte offsets say, so the
// pieces of one file can be read and counted on different threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_io.h"
#include "common/result.h"
#include "corpus/tokenizer.h"
#include "settings/settings.h"

namespace zindrel {

// The size a piece aims at; a file larger than this is read in pieces.
std::size_t file_piece_bytes();
// 0 restores the default (tests make pieces small).
void set_file_piece_bytes(std::size_t bytes);

// Whether files read with these settings can be cut into pieces as above: tags are shown
// (tags removed from the raw bytes may reach across any cut), the encoding's ASCII bytes
// stand for themselves, and blank, tab and line feed separate tokens.
bool reads_in_pieces(const Settings& settings, const TokenClass& cls);

// One stretch of a file: bytes [begin, end).
struct FilePiece {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// Whether a piece may begin or end at byte p of bytes held in memory: at either end, or
// just after a blank, a tab or a line feed.
bool is_piece_cut(std::string_view bytes, std::size_t p);

// The pieces of a regular file larger than one piece, in order, covering it; nothing for a
// file that is smaller, is not a regular file or cannot be opened (it is read whole).
std::vector<FilePiece> cut_file_into_pieces(const std::string& path, std::size_t piece_bytes);
// The same for a file open already, by the size it had when it was opened.
std::vector<FilePiece> cut_file_into_pieces(const InputFile& file, std::size_t piece_bytes);

// The bytes of one piece, into bytes (whose room is used again); the error is the system's
// error text (InputFile's, when the file no longer opens).
Status read_file_piece(const std::string& path, const FilePiece& piece, std::string& bytes);
Status read_file_piece(const InputFile& file, const FilePiece& piece, std::string& bytes);

// What fileread makes of a piece's bytes (no tags to remove): the decoded text.
std::string piece_text(std::string raw, const Settings& settings);

}  // namespace zindrel
