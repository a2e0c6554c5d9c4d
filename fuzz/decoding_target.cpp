// File decoding with tag removal over the offered encodings, and the tokenizer.
#include <set>

#include "corpus/corpus.h"
#include "corpus/encoding.h"
#include "corpus/text.h"
#include "corpus/tokenizer.h"
#include "fuzz/targets.h"
#include "settings/settings.h"

namespace zindrel::fuzz {
namespace {

// Built on the first call and kept, so the returned reference stays valid. An encoding listed in
// several menus is taken once, at its first place. The order matters, because a fuzz input picks
// its encoding by position in this list.
const std::vector<std::string>& offered_encodings() {
  static const std::vector<std::string> names = [] {
    std::set<std::string> seen;
    std::vector<std::string> out;
    for (const EncodingMenu& menu : encoding_menus())
      for (const EncodingItem& item : menu.items)
        if (encoding_available(item.name) && seen.insert(item.name).second) out.push_back(item.name);
    return out;
  }();
  return names;
}

// Every code point of text is in the class (inside is true) or none is.
bool all_of_class(std::string_view text, const TokenClass& cls, bool inside) {
  // next_code_point moves i forward itself. An empty text passes for either value of inside, which
  // lets the empty first element of a split through.
  for (std::size_t i = 0; i < text.size();) {
    if (cls.contains(next_code_point(text, i)) != inside) return false;
  }
  return true;
}

}  // namespace

// Returns nothing when the checks hold, or when the input's size is out of range, and otherwise a
// message naming the rule that broke. The first byte picks the encoding, the second the options,
// and the rest is the file's content.
std::optional<std::string> file_decoding(std::string_view input) {
  if (input.size() < 2 || input.size() > 1 << 16) return std::nullopt;
  const auto& encodings = offered_encodings();
  const std::string& encoding = encodings[static_cast<unsigned char>(input[0]) % encodings.size()];
  // Bit 0 hides the tags, the next two bits pick the tag pair, and the upper five pick the class,
  // modulo 5. The value 13 hides tags, takes "<!--" with "-->" (6 % 4 = 2) and uses letters with
  // numbers (13 >> 3 = 1).
  const unsigned options = static_cast<unsigned char>(input[1]);
  static const std::pair<const char*, const char*> kTags[] = {{"<", ">"}, {"[[", "]]"}, {"<!--", "-->"}, {"", ">"}};
  static const char* const kClasses[] = {"\\p{L}", "\\p{L}\\p{N}", "a\\-z\\x{E9}", "^\\p{Z}", "\\p{Lu}\\p{Mn}"};
  Settings settings = default_settings();
  settings.set("font_encoding", encoding);
  settings.set("show_file_tags", options & 1 ? "0" : "1");
  settings.set("start_file_tag", kTags[(options >> 1) % 4].first);
  settings.set("end_file_tag", kTags[(options >> 1) % 4].second);
  auto cls = TokenClass::compile(kClasses[(options >> 3) % 5]);
  if (!cls) return "a fixed token class does not compile";

  const std::string text = file_text(std::string(input.substr(2)), settings);
  if (!is_valid_utf8(text)) return "the text of a file in " + encoding + " is not valid UTF-8";
  if (!is_valid_utf8(lower_case(text))) return "lower-casing gives ill-formed UTF-8";
  if (!is_valid_utf8(visible_text(text))) return "the visible form is ill-formed";
  // Only success is asked for here; the bytes are not compared with the input.
  if (!encode_string_to_whatever(text, encoding)) return "the text does not encode back into " + encoding;

  // The split alternates tokens (the first possibly empty) and separator runs and joins to
  // the text; its tokens are the word sequence.
  const std::vector<std::string_view> elements = split_tokens_and_separators(text, *cls);
  std::string joined;
  std::vector<std::string_view> tokens_of_split;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    joined += elements[i];
    const bool token = i % 2 == 0;
    if (elements[i].empty() && i != 0) return "an empty element after the first";
    if (!all_of_class(elements[i], *cls, token)) return "an element mixes token and separator characters";
    // The empty element 0 is left out, since the word sequence holds no empty words and is
    // compared with this list below.
    if (token && !elements[i].empty()) tokens_of_split.push_back(elements[i]);
  }
  if (joined != text) return "the split does not join to the text";
  const std::vector<std::string_view> words = zdl_tokenizer(text, *cls);
  if (words != tokens_of_split) return "the word sequence is not the split's tokens";
  for (std::string_view w : words)
    if (!is_valid_word(w, *cls)) return "a token is not a valid word";

  // The window and the locator agree with the whole split.
  TokenLocator locator(elements);
  SplitWindow window(text, *cls);
  // The step of 1 to 5 depends on p alone, so the same input visits the same offsets on each run.
  for (std::size_t p = 0; p <= text.size(); p += 1 + p % 5) {
    const std::size_t at = locator.index_at(p);
    if (window.index_at(p) != at) return "the window locates an offset elsewhere";
    if (at != token_index_at(elements, p)) return "the locator and the lookup disagree";
    window.release_before(at > 4 ? at - 4 : 0);
    // The index may lie past the last element when no token follows the offset. The window must
    // then say it has none, and the second half of the test avoids reading either side there.
    if (window.has(at) != (at < elements.size()) || (at < elements.size() && window[at] != elements[at]))
      return "the window holds another element";
  }
  return std::nullopt;
}

}  // namespace zindrel::fuzz
