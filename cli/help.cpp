/*
 * Keeps the command line's help as raw string literals built into the program and hands them out
 * as views. tool_help picks a tool's text by its enumerator and goes back to general_help when
 * none matches. The views point at static storage, so a caller may hold them for the whole run and
 * has nothing to free. No text is put together at run time: the defaults, column headings and
 * setting keys quoted here are plain copies, so a change to any of them elsewhere has to be
 * repeated here by hand.
 */
#include "cli/help.h"

namespace zindrel::cli {

// Returns the same static text on every call. The literal becomes a string_view through the const
// char* constructor, which counts up to the first NUL, so the text must not hold one; the view's
// size leaves the terminator out.
std::string_view general_help() {
  // The zdl delimiter lets the text hold quotes, parentheses and backslashes unescaped; only a
  // closing parenthesis followed by zdl and a quote ends it. Everything between is printed as
  // typed, so code indentation or a comment placed inside would reach the user. The text starts
  // right after the opening parenthesis to avoid a blank first line, and ends in a line feed so
  // that what follows starts on a new line. Options that serve one tool begin their description
  // with its name. Status 130 follows the shell convention of 128 plus the signal number, 2 for
  // SIGINT.
  return R"zdl(Usage: zindrel-cli [--settings FILE] [--set KEY=VALUE]... TOOL [OPTION]... [PATH]...
       zindrel-cli [TOOL] --help

Runs one Zindrel tool over a corpus of text files and writes its rows: by default the
rows that "Save Output to Text File..." writes after the same run in the window, one
row a line, the shown columns separated by tabs, in the font_encoding of the settings.

Tools:
  concordance  every hit of the search term in its context (keyword-in-context lines)
  plot         where the hits fall: one row per file with hits and each hit's position
  fileview     one corpus file's text, line by line, with its hits marked by position
  clusters     the word sequences that hold the search term, with their frequencies
  ngrams       every word sequence of the chosen sizes, with its frequency
  collocates   the words found within a span around the hits, with their counts
  wordlist     every word of the corpus with its frequency
  keywords     the words unusually frequent against a reference corpus (--ref)
'zindrel-cli TOOL --help' tells what a tool computes, its columns and its settings.

Options:
  --settings FILE   read this settings file (as the window exports it) over the
                    built-in defaults; its FILE and REF lines are the default corpus
                    and reference corpus
  --set KEY=VALUE   replace one setting by its settings-file key (may repeat, applied
                    after --settings); the list keys FILE, REF, WORD, CONTEXT and
                    FILE_SEARCH add an entry to their list
  --term TERM       the search term (default: the search_term setting)
  --ref PATH        keywords: a reference corpus file or directory (may repeat;
                    default: the REF lines of the settings file)
  --sort            concordance: write the lines in the order of the KWIC sort
  --order ORDER     wordlist: freq (the default), word or word-end; the
                    show_words_invert setting inverts it
  --file N          fileview: show the N-th corpus file (default 1)
  --measures LIST   collocates: MI,T,LL,MI3,z,Dice,logDice; keywords:
                    LL,CHI,LogRatio,%DIFF,BIC,p (any of them, comma-separated): one
                    column per measure in the order given, the first one scoring
  --dispersion      wordlist: add the Range, Juilland's D and DP columns
  --format FORMAT   tsv (the default: the saved rows), csv (RFC 4180, in the
                    font_encoding) or jsonl (one JSON object a row, in UTF-8)
  --header          write the column headings first (tsv and csv)
  --output FILE     write to FILE instead of standard output; FILE is replaced only
                    when the run writes rows, and never holds part of a run
  -j N, --jobs N    count on N threads (default: every core); the rows are the same
                    on any number
  --help            show this text, or with a TOOL the tool's help

PATHs are corpus files or directories; a directory adds its files of type
file_menu_show_dir_type (default .txt), sorted by name. Without PATHs the FILE lines of
the settings file are the corpus.

On a terminal a progress bar on standard error shows the files done and the rows so far.
Ctrl-C stops the run at once; an --output file is then left as it was.

Exit status:
  0    rows were written
  1    nothing was found (no hits, an empty list), no corpus file could be read, or
       the run or the writing failed; standard error says which
  2    a usage or settings error: an unknown option, tool, setting or value, a
       settings file that cannot be read, a search term that cannot be used
  130  stopped with Ctrl-C
)zdl";
}

namespace {

// The padding rule fixes the place of the hit: with no_of_chars 50, a hit that starts 10
// characters into the file gets 40 spaces before those 10, so it still begins after 50 characters.
// A five-letter hit then makes a line of 50 + 5 + 50 = 105 characters. With show_conc_hide_kwic 1
// the hit gives way to seven asterisks whatever its length. The meaning of the Hit column depends
// on --sort: without it the number tells the order of finding, with it the rank. The plot,
// fileview, clusters and collocates texts refer to the search settings described here, so a change
// to those settings touches them too.
constexpr std::string_view kConcordanceHelp = R"zdl(Usage: zindrel-cli [OPTION]... concordance --term TERM [--sort] [PATH]...

Finds every hit of the search term in every corpus file and writes one row a hit: its
number, its keyword-in-context (KWIC) line and its file. A KWIC line is no_of_chars
characters before the hit, the hit and no_of_chars characters after it, padded with
spaces at the ends of the file, line feeds shown as spaces, so that every hit stands at
the same place. Without --sort the rows come in the order the hits were found, file by
file; with --sort in the order of the KWIC sort, numbered by their rank.

Columns, in this order (each one shown while its setting is 1, as by default):
  Hit    the hit number, or the rank after --sort      show_conc_line_nos
  KWIC   the KWIC line                                 show_conc_kwic
  File   the file's name (its full path with show_full_path 1)   show_conc_file

Settings that change it (--set KEY=VALUE):
  no_of_chars        characters of context on each side, 0 to 1000 (default 50)
  words_flag         1: the term matches whole words only (default 1)
  case_flag          1: upper and lower case differ (default 0)
  regex_flag         1: the term is a regular expression (default 0); otherwise the
                     wildcard marks apply (zero_or_more_chars_wildcard "*" ...)
  show_conc_hide_kwic  1: "*******" stands in place of each hit
  arrange1_position, arrange2_position, arrange3_position
                     --sort: the word positions of the three sort levels, counted from
                     the hit (0 the hit's word, 1 the word after it, -1 the one before;
                     default 0)
  show_conc_case     --sort: 1 sorts upper and lower case apart
  show_conc_arrange_chars  --sort: 1 sorts by characters instead of words
  use_file_search, FILE_SEARCH   search for a list of terms instead of --term
  use_context_search, CONTEXT, context_search_min_horizon, context_search_max_horizon
                     keep only the hits with a context word within the horizon
)zdl";

// Positions are fractions of the file's length taken at the end of the hit: in a file of 2000
// characters a hit that ends at 500 stands at 0.25, and one that ends with the file at 1.
// Tab-separated rows differ in width, since each hit adds a column: a file with 3 hits has 4 + 3 =
// 7. That is why Positions must stay the last column, and why jsonl gathers it into one list.
// Files without hits are left out, so the File No. values may have gaps; they number the corpus,
// not the rows.
constexpr std::string_view kPlotHelp = R"zdl(Usage: zindrel-cli [OPTION]... plot --term TERM [PATH]...

Where the hits of the search term fall in each file, as the Concordance Plot shows them:
one row for every file that has hits (the files without hits have none), in corpus
order. A hit's position is where it ends, relative to the file's length: 0 the file's
start, 1 its end (the place of the hit's mark on the file's bar).

Columns, in this order:
  File No.                the file's number in the corpus (1 for the first PATH)
  File                    the file's name (its full path with show_full_path 1)
  File Length (in chars)  the length of the file's text in characters
  No. of Hits             the file's hits
  Positions               each hit's position, one column a hit, in text order
                          (in jsonl one list)

Settings that change it: those of the concordance's search (words_flag, case_flag,
regex_flag, the wildcard marks, use_file_search, use_context_search; see
'zindrel-cli concordance --help'); show_file_tags 1 measures the text without its tags.
)zdl";

// START counts from 0 and END is one past the last character, so END minus START is the length of
// the hit on that line. In the line "the cat sat" a first hit on "cat" reads 1:4-7, and in jsonl
// it has hit 1, start 4 and end 7. A hit that crosses a line feed appears under the same number on
// each line it touches, so counting the entries of the Hits column can give more than the number
// of hits.
constexpr std::string_view kFileviewHelp = R"zdl(Usage: zindrel-cli [OPTION]... fileview [--term TERM] [--file N] [PATH]...

One corpus file's text as File View shows it, one row a line of the text, with the hits
of the search term marked by position. Without a term the text is written with no hit.
The file is the N-th of the corpus (--file N, default 1).

Columns, in this order:
  Line   the line number, from 1
  Hits   the hits on the line, each as NUMBER:START-END: the hit's number in the file
         and its first and past-the-last character, counted from 0 at the line's start;
         a hit across a line feed is marked on each of its lines (in jsonl a list of
         objects {"hit", "start", "end"})
  Text   the line's text (the file's text as read: tags removed with show_file_tags 1)

Settings that change it: those of the concordance's search (words_flag, case_flag,
regex_flag, the wildcard marks, use_file_search, use_context_search; see
'zindrel-cli concordance --help').
)zdl";

// The number in parentheses after a column's setting is its default, so Prob stays hidden until
// its setting is 1, which "Sort by Prob" needs as well. Prob compares a cluster only with those
// that share its first word: if "of the" occurs 30 times and all clusters starting with "of" occur
// 40 times together, it is 30 / 40 = 0.75. Columns and most settings are the same as in the ngrams
// text, so the two have to be kept in step.
constexpr std::string_view kClustersHelp = R"zdl(Usage: zindrel-cli [OPTION]... clusters --term TERM [PATH]...

Counts the clusters of the search term: the word sequences of min_clusters_size to
max_clusters_size words, within a line, that hold a hit. One row a cluster, in the order
of clusters_ord_type.

Columns, in this order (each one shown while its setting is 1):
  Rank      the row's place in the order                 show_clusters_rank (1)
  Freq      how often the cluster occurs                 show_clusters_freq (1)
  Prob      its frequency over that of all clusters with the same first word
                                                         show_clusters_probs (0)
  Cluster   the cluster's text                           show_clusters_cluster (1)

Settings that change it (--set KEY=VALUE):
  min_clusters_size, max_clusters_size   the sizes, in words, 1 to 100 (default 2 and 2)
  clusters_min_freq         clusters less frequent than this are left out (default 1)
  clusters_display_term_on_left   1: only clusters that start with the hit's word
  clusters_display_term_on_right  1: only clusters that end with the hit's word
  show_clusters_convert_case      1: treat all data as lowercase
  clusters_ord_type         "Sort by Freq" (default), "Sort by Prob" (needs
                            show_clusters_probs 1), "Sort by Word", "Sort by Word End"
  clusters_display_invert   1 inverts the order
  show_clusters_case        1: the order treats case
  words_flag, case_flag, regex_flag and the other settings of the concordance's search
)zdl";

// Uses the setting keys of the clusters tool, and the heading stays Cluster, because an n-gram run
// is a clusters run with ngrams_flag 1. Sequences do not cross a line feed: a line of 5 words with
// sizes 2 to 3 gives 4 pairs and 3 triples, 7 in all, while a line of one word gives none. There
// is no term, so the token settings take the place of the search settings at the end of the list.
constexpr std::string_view kNgramsHelp = R"zdl(Usage: zindrel-cli [OPTION]... ngrams [PATH]...

Counts every word sequence (n-gram) of min_clusters_size to max_clusters_size words
within a line of the corpus: the clusters tool with ngrams_flag 1, without a search term.
One row an n-gram, in the order of clusters_ord_type.

Columns, in this order (each one shown while its setting is 1):
  Rank      the row's place in the order                 show_clusters_rank (1)
  Freq      how often the n-gram occurs                  show_clusters_freq (1)
  Prob      its frequency over that of all n-grams with the same first word
                                                         show_clusters_probs (0)
  Cluster   the n-gram's words                           show_clusters_cluster (1)

Settings that change it (--set KEY=VALUE):
  min_clusters_size, max_clusters_size   the sizes, in words, 1 to 100 (default 2 and 2)
  clusters_min_freq         n-grams less frequent than this are left out (default 1)
  show_clusters_convert_case      1: treat all data as lowercase
  clusters_ord_type         "Sort by Freq" (default), "Sort by Prob" (needs
                            show_clusters_probs 1), "Sort by Word", "Sort by Word End"
  clusters_display_invert   1 inverts the order
  show_clusters_case        1: the order treats case
  token_def and the token class settings (Letter, Number ...) make the words
)zdl";

// For O = 8, N = 10000, f(n) = 20 and f(c) = 50, E is 20 * 50 / 10000 = 0.1. MI is then log2(80) =
// 6.32193, T 7.9 / sqrt(8) = 2.79307, Dice 16 / 70 = 0.22857 and logDice 11.87072. With S = 40 the
// cells of LL are 8, 32, 42 and 9918, which add up to N again. O is Freq(L) + Freq(R), not Freq,
// because a span that takes in position 0 also counts the hit's own word. The values -1 and -2 are
// markers for cases without a score, not results of the formulas.
constexpr std::string_view kCollocatesHelp = R"zdl(Usage: zindrel-cli [OPTION]... collocates --term TERM [PATH]...

Counts the collocates of the search term: the words found at the word positions of the
span around every hit (from min_collocates_size to max_collocates_size, 0 the hit's word,
negative to its left). One row a collocate, in the order of collocates_ord_type.

Columns, in this order (each one shown while its setting is 1):
  Rank       the row's place in the order                show_collocates_rank (1)
  Freq       its count over the whole span               show_collocates_freq (1)
  Freq(L)    its count to the left of the hit            show_collocates_freql (1)
  Freq(R)    its count to the right of the hit           show_collocates_freqr (1)
  Prob       the statistic (show_collocates_dist_stat_type) against the word list
                                                         show_collocates_dist (0)
  Collocate  the word                                    show_collocates_collocate (1)
No statistic column is written by default: --set show_collocates_dist=1 computes the
statistic and shows it (then the word list of the corpus is counted in the same run).

--measures LIST writes one column per measure in place of Prob, in the order given and
headed by the names below; the first one is the statistic (what "Sort by Stat" orders by).
O is the collocate's count beside the node (Freq(L) + Freq(R)), N the sum of the word
list, f(n) and f(c) the word-list frequencies of node and collocate, E = f(n) f(c) / N:
  MI       log2(O / E)                  T        (O - E) / sqrt(O)
  MI3      log2(O^3 / E)                z        (O - E) / sqrt(E)
  Dice     2 O / (f(n) + f(c))          logDice  14 + log2(2 O / (f(n) + f(c)))
  LL       log-likelihood G2 of the table of the spans against the rest of the corpus,
           with S the number of words the spans looked at beside the node: the cells
           O and S - O (the spans), f(c) - O and N - S - f(c) + O (the rest); a cell
           below 0 (spans that overlap count a word once for each) is taken as 0.
           G2 is never negative.
Every measure writes -1 for a collocate never counted beside the node (O = 0) and -2
when it or the node is missing from the word list. The node as its own collocate is
scored like any other word (f(c) = f(n)). Values have five decimals.

Settings that change it (--set KEY=VALUE):
  min_collocates_size, max_collocates_size   the span, -1000 to 1000 (default -1 and 1:
                            one word on either side)
  collocates_min_freq       collocates counted fewer times are left out (default 1)
  show_collocates_dist      1: compute and show the statistic
  show_collocates_dist_stat_type   MI (default), T-Score, Log-Likelihood, MI3, Z-Score,
                            Dice or logDice
  show_collocates_convert_case     1: treat all data as lowercase
  collocates_ord_type       "Sort by Freq" (default), "Sort by Freq(L)", "Sort by
                            Freq(R)", "Sort by Stat" (needs show_collocates_dist 1),
                            "Sort by Word", "Sort by Word End"
  collocates_display_invert 1 inverts the order
  show_collocates_case      1: the order treats case
  words_flag, case_flag, regex_flag and the other settings of the concordance's search
)zdl";

// Take two files of 100 words each, with a word 3 times in one and once in the other. Range is 2.
// The relative frequencies 0.03 and 0.01 have mean 0.02 and sd 0.01, so D is 1 - 0.5 / sqrt(1) =
// 0.5. DP is 0.5 * (|0.75 - 0.5| + |0.25 - 0.5|) = 0.25. The two scales run opposite ways: an even
// spread brings D to 1 but DP to 0. With one file sqrt(n - 1) would be 0, so D is left empty.
// Lemma forms are tab-separated, which makes the width of a saved row vary; jsonl puts them in one
// object.
constexpr std::string_view kWordlistHelp = R"zdl(Usage: zindrel-cli [OPTION]... wordlist [--order freq|word|word-end] [PATH]...

Counts every word (token) of the corpus. One row a word: by frequency, highest first
(--order freq, the default, equal frequencies by word), by word (--order word), or by the
word read from its end (--order word-end); show_words_invert 1 inverts the order.

Columns, in this order (each one shown while its setting is 1, as by default):
  Rank     the row's place in the order                   show_words_rank
  Freq     the word's frequency                           show_words_freq
  Word     the word ("Lemma" when a lemma list is used)   show_words_word
  Lemmas Word Form(s)  with a lemma list: each form of the lemma and its frequency,
           tab-separated (in jsonl an object); otherwise one space   show_words_lemmas

--dispersion adds three columns before Word, with the corpus files as the parts (a
part's size: its number of words before the range filter; s_i its share of all words;
v_i the word's frequency in part i, f their sum):
  Range         the number of files the word occurs in
  Juilland's D  1 - (sd / mean) / sqrt(n - 1) of the word's relative frequencies
                v_i / size_i over the n files with words (sd divided by n); from 0
                (all in one file) to 1 (evenly spread); empty for fewer than 2 files
  DP            0.5 * the sum of |v_i / f - s_i|: 0 when spread as the files' sizes

Settings that change it (--set KEY=VALUE):
  show_words_convert_case  1: treat all data as lowercase
  show_words_case          1: the order treats case
  show_words_invert        1 inverts the order
  wordlist_range_type      All (default), Specific (only the WORD words) or Stoplist
                           (all but the WORD words); WORD=... adds a word
  wordlist_use_lemma_list, wordlist_lemma_list_file   1 and a lemma file: count the
                           forms under their lemmas
  token_def and the token class settings (Letter, Number ...) make the words
)zdl";

// Take a = 30 and b = 10 with c = d = 1000: N is 2000 and E1 = E2 = 20, so LL is 2 (30 ln 1.5 + 10
// ln 0.5) = 10.465. LogRatio is log2(3) = 1.585, %DIFF 200 and BIC 10.465 - ln(2000) = 2.864. With
// b = 0 the ratio would divide by zero; taking 0.5 instead gives log2(0.03 / 0.0005) = 5.907. A
// small p means a strong keyword, so its order runs against the other measures. Ranks start at 1
// again for the negative keywords, so a rank alone does not identify a row when both sets are
// written.
constexpr std::string_view kKeywordsHelp = R"zdl(Usage: zindrel-cli [OPTION]... keywords --ref PATH... [PATH]...

Compares the word list of the corpus with that of a reference corpus (--ref, or the REF
lines of the settings file) and writes the words unusually frequent in the corpus, by
keyness (log-likelihood or chi-squared), cut by keywords_threshold. One row a keyword;
with show_neg_keywords_type 1 the unusually infrequent ones follow, ranked from 1 again.

Columns, in this order (each one shown while its setting is 1, as by default):
  Rank             the row's place in the order           show_keywords_rank
  Freq             the word's frequency in the corpus     show_keywords_freq
  Keyness (LL)     its keyness, three decimals ("Keyness (CHI)" with keyword_method
                   CHI)                                   show_keywords_dist
  Keyword          the word                               show_keywords_keyword
In jsonl each row also says "negative": true for the infrequent ones.

--measures LIST writes one Keyness column per measure, in the order given; the first one
is keyword_method, by which the keywords are ordered and cut. With a the word's frequency
in the corpus, b in the reference corpus, c and d their sizes, N = c + d:
  LL        log-likelihood, 2 (a ln(a / E1) + b ln(b / E2)), E1 = c (a + b) / N, E2 =
            d (a + b) / N, the b term 0 when b = 0; CHI  chi-squared of the same cells
  LogRatio  log2((a / c) / (b / d)), a zero frequency taken as 0.5; negative for the
            infrequent words
  %DIFF     100 (a / c - b / d) / (b / d), a zero b taken as 0.5
  BIC       LL - ln(N)
  p         the p-value of LL (chi-squared, one degree of freedom), written as 2.287e-04
Within each set the strongest come first: the largest LL, CHI or BIC, the largest Log
Ratio or %DIFF of the frequent words and the most negative of the infrequent ones, the
smallest p.

Settings that change it (--set KEY=VALUE):
  keyword_method         LL (default), CHI, LogRatio, %DIFF, BIC or p
  keywords_threshold     AVE (default: the keywords of at least the average keyness),
                         ALL, or a number N (the N of highest keyness)
  show_neg_keywords_type 1: the negative keywords too
  keyword_ord_type       "Sort by Keyness" (default), "Sort by Freq", "Sort by
                         Keyword", "Sort by Keyword End"
  keyword_display_invert 1 inverts the order
  show_keywords_case     1: the order and the cut treat case
  show_keywords_convert_case  1: the reference corpus is lower-cased
  and the word-list settings (show_words_convert_case, wordlist_range_type ...), which
  make the corpus's word list
)zdl";

}  // namespace

// Maps each tool to its own text without copying it. The switch has no default label, so a
// compiler that checks enum switches can warn when a new Tool gets no case here.
std::string_view tool_help(Tool tool) {
  switch (tool) {
    case Tool::concordance: return kConcordanceHelp;
    case Tool::plot: return kPlotHelp;
    case Tool::fileview: return kFileviewHelp;
    case Tool::clusters: return kClustersHelp;
    case Tool::ngrams: return kNgramsHelp;
    case Tool::collocates: return kCollocatesHelp;
    case Tool::wordlist: return kWordlistHelp;
    case Tool::keywords: return kKeywordsHelp;
  }
  // Reached only when no case matched, such as for a value cast from an integer; without it the
  // function would run off its end, which is undefined behaviour.
  return general_help();
}

}  // namespace zindrel::cli
