// zindrel-cli end to end: each case runs the built binary on small corpora written to a
// temporary directory and checks its exit status, the exact output bytes and the messages.
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/console.h"
#include "common/bench_support.h"
#include "common/test_support.h"

extern char** environ;

namespace {

const std::string kBinary = ZINDREL_BINARY_DIR "/zindrel-cli";

struct CliResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

using zindrel::test_support::slurp;

class CliTest : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.path(name); }
  std::string write(const std::string& name, const std::string& bytes) { return dir_.write(name, bytes); }

  // Runs the binary with the job options first, then args.
  CliResult run_jobs(const std::vector<std::string>& args, std::vector<std::string> jobs) {
    jobs.insert(jobs.end(), args.begin(), args.end());
    return run(jobs);
  }

  std::vector<std::string> many_words_corpus();
  void expect_blocks_on_threads_as_on_one(const std::vector<std::string>& args);

  // Runs the binary with stdout and stderr sent to files (so neither is a terminal).
  // stdout_to, when given, is opened as standard output instead (a device such as
  // /dev/full); out is then left empty.
  // program, when given, is started instead of the binary (a shell that limits it).
  CliResult run(const std::vector<std::string>& args, const std::string& stdout_to = "",
                const std::string& program = kBinary) {
    std::string out = stdout_to.empty() ? path(".stdout") : stdout_to, err = path(".stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    CliResult result;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << program;
      return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (stdout_to.empty()) result.out = slurp(out);
    result.err = slurp(err);
    return result;
  }

  zindrel::test_support::TempDir dir_;
};

// Sets UTF-8 text for every case unless it says otherwise.
std::vector<std::string> utf8(std::vector<std::string> args) {
  args.insert(args.begin(), {"--set", "font_encoding=utf8"});
  return args;
}

// Usage and settings errors: one line naming the option or setting and the value, the
// pointer to the help, nothing on standard output, exit 2.
TEST_F(CliTest, UsageAndSettingsErrorsExitTwo) {
  std::string file = write("a.txt", "a b\n");
  std::filesystem::create_directories(path("d"));
  struct Case {
    std::vector<std::string> args;
    std::string line;  // the first line of standard error
  };
  const std::vector<Case> cases = {
      {{}, "zindrel-cli: no tool given"},
      {{"frobnicate", file}, "zindrel-cli: unknown tool \"frobnicate\""},
      {{"wordlist", "--bogus", file}, "zindrel-cli: unknown option --bogus"},
      {{"wordlist", "-x", file}, "zindrel-cli: unknown option -x"},
      {{"concordance", file, "--term"}, "zindrel-cli: --term needs a value"},
      {{"--set", "noequals", "wordlist", file}, "zindrel-cli: --set needs KEY=VALUE, not \"noequals\""},
      {{"--set", "no_such_key=1", "wordlist", file},
       "zindrel-cli: unknown setting key \"no_such_key\" in --set no_such_key=1"},
      {{"--settings", path("missing.zdl"), "wordlist", file},
       "zindrel-cli: cannot use the settings file: Can't open " + path("missing.zdl") +
           ". No such file or directory"},
      {{"wordlist", "--sort", file}, "zindrel-cli: --sort applies to the concordance tool only"},
      {{"wordlist", "--ref", file, file}, "zindrel-cli: --ref applies to the keywords tool only"},
      {{"concordance", "--order", "word", file}, "zindrel-cli: --order applies to the wordlist tool only"},
      {{"wordlist", "--file", "1", file}, "zindrel-cli: --file applies to the fileview tool only"},
      {{"wordlist", "--format", "xml", file}, "zindrel-cli: --format takes tsv, csv or jsonl, not \"xml\""},
      {{"wordlist", "--order", "size", file}, "zindrel-cli: --order takes freq, word or word-end, not \"size\""},
      {{"fileview", "--file", "two", file},
       "zindrel-cli: --file takes a file number (1 for the first corpus file), not \"two\""},
      {{"fileview", "--file", "0", file},
       "zindrel-cli: --file takes a file number (1 for the first corpus file), not \"0\""},
      {{"fileview", "--file", "2", file}, "zindrel-cli: --file 2: the corpus has 1 file"},
      {{"wordlist", "--format", "jsonl", "--header", file},
       "zindrel-cli: --header does not go with --format jsonl, whose fields are named in every row"},
      {{"--set", "no_of_chars=abc", "concordance", "--term", "a", file},
       "zindrel-cli: --set no_of_chars=abc: no_of_chars takes a whole number from 0 to 1000"},
      {{"--set", "no_of_chars=4611686018427387904", "concordance", "--term", "a", file},
       "zindrel-cli: --set no_of_chars=4611686018427387904: no_of_chars takes a whole number from 0 to 1000"},
      {{"--set", "zoom_scale=3", "plot", "--term", "a", file},
       "zindrel-cli: --set zoom_scale=3: zoom_scale takes one of 1, 2, 4 ... 1024"},
      {{"--set", "show_conc_kwic=yes", "concordance", "--term", "a", file},
       "zindrel-cli: --set show_conc_kwic=yes: show_conc_kwic takes 0 or 1"},
      {{"--set", "keyword_method=XX", "keywords", "--ref", file, file},
       "zindrel-cli: --set keyword_method=XX: keyword_method takes \"LL\", \"CHI\", \"LogRatio\", \"%DIFF\", \"BIC\" or \"p\""},
      {{"--set", "keywords_threshold=most", "keywords", "--ref", file, file},
       "zindrel-cli: --set keywords_threshold=most: keywords_threshold takes AVE, ALL or a number of keywords (1 or "
       "more)"},
      {{"-j", "0", "wordlist", file}, "zindrel-cli: -j takes a number of jobs from 1 to 1024, not \"0\""},
      {{"-jmany", "wordlist", file}, "zindrel-cli: -j takes a number of jobs from 1 to 1024, not \"many\""},
      {{"wordlist", file, "-j"}, "zindrel-cli: -j needs a number of jobs"},
      {{"--jobs=2000", "wordlist", file}, "zindrel-cli: --jobs takes a number of jobs from 1 to 1024, not \"2000\""},
      {{"wordlist"}, "zindrel-cli: no corpus files: give PATHs or FILE lines in the settings file"},
      {{"concordance", file}, "zindrel-cli: no search term: give --term TERM or set search_term"},
      {{"plot", file}, "zindrel-cli: no search term: give --term TERM or set search_term"},
      {{"keywords", file}, "zindrel-cli: No reference corpus: give one with --ref or REF lines in the settings file."},
      {{"--set", "regex_flag=1", "concordance", "--term", "(", file},
       "zindrel-cli: The search term \"(\" is not a valid regular expression."},
      {{"--set", "regex_flag=1", "fileview", "--term", "(", file},
       "zindrel-cli: The search term \"(\" is not a valid regular expression."},
      {{"--set", "regex_flag=0", "concordance", "--term", std::string(131000, 'a'), file},
       "zindrel-cli: The search term is too long: its pattern is larger than a search can take."},
      {{"--set", "clusters_ord_type=Sort by Prob", "clusters", "--term", "a", file},
       "zindrel-cli: clusters_ord_type \"Sort by Prob\" needs the Prob column: add --set show_clusters_probs=1."},
      {{"--set", "collocates_ord_type=Sort by Stat", "collocates", "--term", "a", file},
       "zindrel-cli: collocates_ord_type \"Sort by Stat\" needs the statistic: add --set show_collocates_dist=1."},
      {{"--set", "font_encoding=no-such-encoding", "wordlist", path("never-read.txt")},
       "Unknown encoding \"no-such-encoding\": no converter for it is available."},
      {{"--set", "wordlist_use_lemma_list=1", "--set", "wordlist_lemma_list_file=" + path("d"), "wordlist", file},
       "Cannot open file " + path("d")},
      {{"--set", "one_char_wildcard=*", "concordance", "--term", "a", file},
       "Two or more of the wildcard entries are the same!"},
      {{"--set", "show_file_tags=0", "--set", "start_file_tag=", "wordlist", file},
       "The file tag start and end entries must not be empty while tags are hidden!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 100));
    auto r = run(c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    const std::string tail = "Try 'zindrel-cli --help'.\n";
    ASSERT_GE(r.err.size(), tail.size()) << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.line) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
  }
}

TEST_F(CliTest, HelpPrintsUsageAndSucceeds) {
  auto r = run({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.rfind("Usage: zindrel-cli [--settings FILE] [--set KEY=VALUE]... TOOL", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
  // Every tool with its line, and every option.
  for (const char* part : {"  concordance  ", "  plot  ", "  fileview  ", "  clusters  ", "  ngrams  ",
                           "  collocates  ", "  wordlist  ", "  keywords  ", "--settings FILE", "--set KEY=VALUE",
                           "--term TERM", "--ref PATH", "--sort", "--order ORDER", "--file N", "--format FORMAT",
                           "--header", "--output FILE", "Exit status:"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
}

// A tool's help: what it computes, its columns in the order written, and its settings.
TEST_F(CliTest, ToolHelpNamesColumnsAndSettings) {
  struct Case {
    std::string tool;
    std::vector<std::string> in_order;  // columns, then settings, as they stand in the text
  };
  const std::vector<Case> cases = {
      {"concordance", {"Hit ", "KWIC ", "File ", "no_of_chars", "words_flag", "case_flag", "regex_flag"}},
      {"plot", {"File No.", "File ", "File Length (in chars)", "No. of Hits", "Positions"}},
      {"fileview", {"--file N", "Line ", "Hits ", "Text "}},
      {"clusters", {"Rank ", "Freq ", "Prob ", "Cluster ", "min_clusters_size, max_clusters_size",
                    "clusters_min_freq", "show_clusters_convert_case"}},
      {"ngrams", {"Rank ", "Freq ", "Prob ", "Cluster ", "min_clusters_size, max_clusters_size"}},
      {"collocates", {"Rank ", "Freq ", "Freq(L)", "Freq(R)", "Prob ", "Collocate ",
                      "--set show_collocates_dist=1", "min_collocates_size, max_collocates_size",
                      "collocates_min_freq", "show_collocates_dist_stat_type", "show_collocates_convert_case"}},
      {"wordlist", {"Rank ", "Freq ", "Word ", "Lemmas Word Form(s)", "show_words_convert_case",
                    "wordlist_range_type"}},
      {"keywords", {"Rank ", "Freq ", "Keyness (LL)", "Keyword ", "keyword_method", "keywords_threshold"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    auto r = run({c.tool, "--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Usage: zindrel-cli [OPTION]... " + c.tool, 0), 0u) << r.out;
    std::size_t at = 0;
    for (const std::string& part : c.in_order) {
      const std::size_t found = r.out.find(part, at);
      EXPECT_NE(found, std::string::npos) << part;
      if (found != std::string::npos) at = found + part.size();
    }
  }
}

// Nothing found, nothing readable, or a run that breaks off: one line on standard error,
// no row, exit 1.
TEST_F(CliTest, NothingFoundOrReadExitsOne) {
  std::string file = write("a.txt", "the cat\n");
  std::string empty = write("empty.txt", "");
  std::string runaway = write("r.txt", std::string(40, 'a') + " c\n");
  std::filesystem::create_directories(path("empty"));
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string err;  // the whole of standard error
  };
  const std::vector<Case> cases = {
      {"no hits", {"concordance", "--term", "zebra", file}, "zindrel-cli: no hits of the search term \"zebra\".\n"},
      {"no hits to plot", {"plot", "--term", "zebra", file}, "zindrel-cli: no hits of the search term \"zebra\".\n"},
      {"no clusters", {"clusters", "--term", "zebra", file},
       "zindrel-cli: no clusters of the search term \"zebra\".\n"},
      {"no n-grams", {"--set", "min_clusters_size=5", "--set", "max_clusters_size=5", "ngrams", file},
       "zindrel-cli: no n-grams found.\n"},
      {"no collocates", {"collocates", "--term", "zebra", file},
       "zindrel-cli: no collocates of the search term \"zebra\".\n"},
      {"empty word list", {"--set", "wordlist_range_type=Specific", "--set", "WORD=zebra", "wordlist", file},
       "zindrel-cli: the word list is empty: no word was found.\n"},
      {"empty file to view", {"fileview", empty}, "zindrel-cli: the file " + empty + " holds no text.\n"},
      {"runaway regex",
       {"--set", "regex_flag=1", "--set", "words_flag=0", "concordance", "--term", "(a+)+c", runaway},
       "The search was stopped: the search term needs too much backtracking on this text.\n"},
      {"empty directory", {"wordlist", path("empty")},
       "Directory " + path("empty") + " contains no files of type \".txt\" that can be processed.\n"
       "zindrel-cli: none of the corpus files could be read; nothing is written.\n"},
      {"unreadable file to view", {"fileview", path("gone.txt")},
       "Cannot open file " + path("gone.txt") + "\n"
       "zindrel-cli: none of the corpus files could be read; nothing is written.\n"},
      {"no reference file", {"keywords", "--ref", path("gone.txt"), file},
       "Cannot open file " + path("gone.txt") + "\n"
       "The reference corpus holds no words, so no keyness can be computed.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run(c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(CliTest, UnknownEncodingIsRefusedBeforeAnyFileIsRead) {
  auto r = run({"--set", "font_encoding=no-such-encoding", "wordlist", path("never-read.txt")});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("no-such-encoding"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Cannot open file"), std::string::npos);
}

// The rows each tool writes, byte for byte, for small corpora whose results are known.
TEST_F(CliTest, EachToolWritesItsSavedRows) {
  std::string words = write("w.txt", "The the THE cat\ncat, dog.\n");
  std::string one = write("one.txt", "the cat sat on the mat");
  std::string sortable = write("s.txt", "the cat\nthe dog\nthe bee\n");
  std::string clusters = write("c.txt", "the cat, sat on the mat.\n");
  std::string ngrams = write("n.txt", "The cat sat.\n");
  std::string ends = write("e.txt", "seen played walked\n");
  std::string abc = write("abc.txt", "d c b c\n");
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"word list", {"wordlist", words}, "1\t2\tcat\t \n2\t1\tdog\t \n3\t1\tTHE\t \n4\t1\tThe\t \n5\t1\tthe\t \n"},
      {"word list lower-cased",
       {"--set", "show_words_convert_case=1", "wordlist", words},
       "1\t3\tthe\t \n2\t2\tcat\t \n3\t1\tdog\t \n"},
      {"word list of the range words given by --set",
       {"--set", "wordlist_range_type=Specific", "--set", "WORD=cat", "--set", "WORD=dog", "wordlist", words},
       "1\t2\tcat\t \n2\t1\tdog\t \n"},
      {"word list without frequency pane",
       {"--set", "show_words_freq=0", "wordlist", words},
       "1\tcat\t \n2\tdog\t \n3\tTHE\t \n4\tThe\t \n5\tthe\t \n"},
      {"concordance",
       {"--set", "no_of_chars=5", "concordance", "--term", "the", one},
       "1\t     the cat \tone.txt\n2\tt on the mat \tone.txt\n"},
      {"sorted concordance",
       {"--set", "no_of_chars=4", "--set", "arrange1_position=1", "concordance", "--term", "the", "--sort", sortable},
       "1\tdog the bee\ts.txt\n2\t    the cat\ts.txt\n3\tcat the dog\ts.txt\n"},
      {"clusters",
       {"--set", "max_clusters_size=3", "clusters", "--term", "the", clusters},
       "1\t1\ton the\n2\t1\ton the mat\n3\t1\tsat on the\n4\t1\tthe cat\n5\t1\tthe cat, sat\n6\t1\tthe mat\n"},
      {"clusters on left",
       {"--set", "max_clusters_size=3", "--set", "clusters_display_term_on_left=1", "clusters", "--term", "the",
        clusters},
       "1\t1\tthe cat\n2\t1\tthe cat, sat\n3\t1\tthe mat\n"},
      {"n-grams", {"--set", "max_clusters_size=3", "ngrams", ngrams}, "1\t1\tcat sat\n2\t1\tThe cat\n3\t1\tThe cat sat\n"},
      {"word list by word", {"wordlist", "--order", "word", abc}, "1\t1\tb\t \n2\t2\tc\t \n3\t1\td\t \n"},
      {"word list by word, inverted", {"--set", "show_words_invert=1", "wordlist", "--order", "word", abc},
       "1\t1\td\t \n2\t2\tc\t \n3\t1\tb\t \n"},
      {"word list by word end", {"wordlist", "--order", "word-end", ends},
       "1\t1\twalked\t \n2\t1\tplayed\t \n3\t1\tseen\t \n"},
      {"word list by frequency, inverted", {"--set", "show_words_invert=1", "wordlist", "--order", "freq", abc},
       "1\t1\tb\t \n2\t1\td\t \n3\t2\tc\t \n"},
      {"plot", {"plot", "--term", "the", one, sortable}, "1\tone.txt\t22\t2\t0.136364\t0.818182\n"
                                                     "2\ts.txt\t24\t3\t0.125000\t0.458333\t0.791667\n"},
      {"file view", {"fileview", "--term", "the", "--file", "2", one, sortable},
       "1\t1:0-3\tthe cat\n2\t2:0-3\tthe dog\n3\t3:0-3\tthe bee\n"},
      {"file view without a term", {"fileview", one}, "1\t\tthe cat sat on the mat\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run(utf8(c.args));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// Every tool writes the same rows and messages on one thread as on several (-j N, --jobs N,
// and every core by default), over many small files with unreadable ones among them.
TEST_F(CliTest, EveryToolWritesTheSameRowsOnOneThreadAsOnSeveral) {
  const std::vector<std::string> corpus = zindrel::test_support::write_mixed_corpus(dir_, 70);
  const std::vector<std::string> reference = zindrel::test_support::write_mixed_corpus(dir_, 30, 5);
  struct Case {
    std::string name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"word list", {"wordlist"}},
      {"word list lower-cased", {"--set", "show_words_convert_case=1", "wordlist"}},
      {"word list with dispersion", {"wordlist", "--dispersion"}},
      {"keywords", {"--set", "keywords_threshold=ALL", "--set", "show_neg_keywords_type=1", "keywords", "--ref",
                    reference[2], "--ref", reference[9], "--ref", reference[20]}},
      {"n-grams", {"--set", "min_clusters_size=1", "--set", "max_clusters_size=4", "ngrams"}},
      {"n-grams with probabilities", {"--set", "show_clusters_probs=1", "--set", "max_clusters_size=3", "ngrams"}},
      {"clusters", {"--set", "max_clusters_size=4", "--set", "show_clusters_probs=1", "clusters", "--term", "the"}},
      {"collocates", {"--set", "min_collocates_size=-3", "--set", "max_collocates_size=2", "--set",
                      "show_collocates_dist=1", "collocates", "--term", "the"}},
      {"collocates lower-cased", {"--set", "show_collocates_convert_case=1", "--set", "show_collocates_dist=1",
                                  "--set", "show_collocates_dist_stat_type=T-Score", "collocates", "--term", "s*"}},
      {"concordance", {"--set", "no_of_chars=12", "concordance", "--term", "the"}},
      {"sorted concordance", {"--set", "arrange1_position=1", "concordance", "--sort", "--term", "the"}},
      {"plot", {"plot", "--term", "sea"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = utf8(c.args);
    args.insert(args.end(), corpus.begin(), corpus.end());
    const CliResult one = run_jobs(args, {"-j", "1"});
    EXPECT_EQ(one.exit_code, 0) << one.err;
    EXPECT_NE(one.out, "");
    EXPECT_NE(one.err.find("Cannot open file"), std::string::npos);
    for (const auto& jobs : std::vector<std::vector<std::string>>{{"-j5"}, {"--jobs", "16"}, {}}) {
      const CliResult many = run_jobs(args, jobs);
      EXPECT_EQ(many.exit_code, one.exit_code);
      EXPECT_EQ(many.out, one.out);
      EXPECT_EQ(many.err, one.err);
    }
  }
}

// A word list of thousands of words is written on several threads a block of rows at a
// time: the same bytes as on one thread, in every format, with headings, hidden panes,
// dispersion columns and lemma forms (whose cells hold tabs).
// Three files of 14,000 words each from a vocabulary of 11,000, every ninth followed by
// "went goes going": lists of many thousand rows.
std::vector<std::string> CliTest::many_words_corpus() {
  std::vector<std::string> corpus;
  for (int f = 0; f < 3; ++f) {
    std::string text;
    for (int i = 0; i < 14000; ++i) {
      std::string word;
      for (int v = (i * 7 + f * 3) % 11000 + 1; v > 0; v /= 26) word += static_cast<char>('a' + v % 26);
      if (i % 5 == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      text += word + (i % 9 == 0 ? " went goes going\n" : " ");
    }
    corpus.push_back(write("many" + std::to_string(f) + ".txt", text));
  }
  return corpus;
}

// Runs args on one thread, which writes more than 9,000 lines, and on 3 and 8 threads, which
// write the same bytes and messages.
void CliTest::expect_blocks_on_threads_as_on_one(const std::vector<std::string>& args) {
  const CliResult one = run_jobs(args, {"-j", "1"});
  ASSERT_EQ(one.exit_code, 0) << one.err;
  ASSERT_GT(std::count(one.out.begin(), one.out.end(), '\n'), 9000);
  for (const auto& jobs : std::vector<std::vector<std::string>>{{"-j", "3"}, {"-j", "8"}}) {
    const CliResult many = run_jobs(args, jobs);
    EXPECT_EQ(many.exit_code, one.exit_code);
    EXPECT_TRUE(many.out == one.out) << jobs[1];
    EXPECT_EQ(many.err, one.err);
  }
}

TEST_F(CliTest, AWordListOfManyBlocksIsWrittenOnThreadsAsOnOne) {
  const std::vector<std::string> corpus = many_words_corpus();
  const std::string lemmas = write("lemmas.txt", "go -> goes went going\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"saved rows", {"wordlist"}},
      {"headings", {"wordlist", "--header"}},
      {"csv", {"--format", "csv", "--header", "wordlist"}},
      {"jsonl", {"--format", "jsonl", "wordlist"}},
      {"dispersion", {"wordlist", "--dispersion", "--header"}},
      {"hidden panes", {"--set", "show_words_rank=0", "--set", "show_words_lemmas=0", "wordlist", "--order", "word"}},
      {"lemma forms", {"--set", "wordlist_use_lemma_list=1", "--set", "wordlist_lemma_list_file=" + lemmas, "wordlist"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = utf8(c.args);
    args.insert(args.end(), corpus.begin(), corpus.end());
    expect_blocks_on_threads_as_on_one(args);
  }
}

TEST_F(CliTest, ACollocateListOfManyBlocksIsWrittenOnThreadsAsOnOne) {
  const std::vector<std::string> corpus = many_words_corpus();
  const std::vector<std::string> span = {"--set", "min_collocates_size=-5", "--set", "max_collocates_size=5"};
  struct Case {
    const char* what;
    std::vector<std::string> args;  // before the tool
    std::vector<std::string> tool_args;
  };
  const std::vector<Case> cases = {
      {"MI", {"--set", "show_collocates_dist=1", "--set", "show_collocates_dist_stat_type=MI"}, {}},
      {"T-score by stat", {"--set", "show_collocates_dist=1", "--set", "show_collocates_dist_stat_type=T-Score",
                           "--set", "collocates_ord_type=Sort by Stat"}, {}},
      {"no statistic, by word", {"--set", "show_collocates_dist=0", "--set", "collocates_ord_type=Sort by Word"}, {}},
      {"hidden panes, inverted", {"--set", "show_collocates_dist=1", "--set", "show_collocates_rank=0", "--set",
                                  "show_collocates_freql=0", "--set", "collocates_display_invert=1"}, {}},
      {"headings", {"--set", "show_collocates_dist=1", "--header"}, {}},
      {"csv", {"--format", "csv", "--set", "show_collocates_dist=1"}, {}},
      {"measures", {"--set", "show_collocates_dist=1"}, {"--measures", "MI,LL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = utf8(span);
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"collocates", "--term", "went"});
    args.insert(args.end(), c.tool_args.begin(), c.tool_args.end());
    args.insert(args.end(), corpus.begin(), corpus.end());
    expect_blocks_on_threads_as_on_one(args);
  }
}

// The worked keyness table: c = 1000 corpus tokens, d = 10000 reference tokens.
TEST_F(CliTest, KeywordsMatchTheWorkedKeynessValues) {
  auto repeat = [](const std::string& w, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += w + " ";
    return s;
  };
  std::string corpus =
      write("corpus.txt", repeat("alpha", 10) + repeat("beta", 5) + repeat("gamma", 1) + repeat("delta", 2) +
                              repeat("fa", 982));
  write("ref/r1.txt", repeat("alpha", 20) + repeat("gamma", 50));
  write("ref/r2.txt", repeat("delta", 20) + repeat("fb", 9910));
  struct Case {
    std::string method;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"LL", "1\t982\t4709.466\tfa\n2\t5\t23.979\tbeta\n3\t10\t13.579\talpha\n1\t1\t4.483\tgamma\n2\t2\t0.000\tdelta\n"},
      {"CHI", "1\t982\t9820.000\tfa\n2\t5\t50.000\tbeta\n3\t10\t21.333\talpha\n1\t1\t3.137\tgamma\n2\t2\t0.000\tdelta\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    auto r = run({"--set", "keyword_method=" + c.method, "--set", "keywords_threshold=ALL", "--set",
                  "show_neg_keywords_type=1", "keywords", "--ref", path("ref"), corpus});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");  // no word about jumping to the Word List tab
  }
}

// O = 4 beside the node, N = 10000, f(n) = 100, f(c) = 50: MI 3.00000, T-score 1.75000.
TEST_F(CliTest, CollocatesMatchTheWorkedStatistic) {
  std::string text;
  for (int i = 0; i < 4; ++i) text += "nod col x ";
  for (int i = 0; i < 96; ++i) text += "nod x x ";
  for (int i = 0; i < 46; ++i) text += "col x x ";
  for (int i = 438; i < 10000; ++i) text += "x ";
  std::string corpus = write("col.txt", text);
  struct Case {
    std::string measure;
    std::string row;
  };
  const std::vector<Case> cases = {{"MI", "\t4\t0\t4\t3.00000\tcol\n"}, {"T-Score", "\t4\t0\t4\t1.75000\tcol\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.measure);
    auto r = run({"--set", "show_collocates_dist=1", "--set", "show_collocates_dist_stat_type=" + c.measure,
                  "collocates", "--term", "nod", corpus});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(c.row), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");  // no word about jumping to the Word List tab
  }
}

// --measures writes one column per measure in the order given, in place of the Stat
// column. The corpus of the worked statistic: O = 4, N = 10000, f(n) = 100, f(c) = 50;
// the 100 hits of "nod" look at S = 199 words beside them (the first hit has no left
// neighbour). LL over the cells 4, 195, 46, 9755 (rows 199, 9801; columns 50, 9950;
// expected 0.995, 198.005, 49.005, 9751.995) is 5.35537 (python3); the others as in the
// engine's worked example: MI3 log2(64 / 0.5) = 7, z 3.5 / sqrt(0.5) = 4.94975, Dice
// 8 / 150 = 0.05333, logDice 14 + log2(8 / 150) = 9.77118.
TEST_F(CliTest, CollocatesWriteEveryMeasureGiven) {
  std::string text;
  for (int i = 0; i < 4; ++i) text += "nod col x ";
  for (int i = 0; i < 96; ++i) text += "nod x x ";
  for (int i = 0; i < 46; ++i) text += "col x x ";
  for (int i = 438; i < 10000; ++i) text += "x ";
  std::string corpus = write("col.txt", text);
  auto r = run({"collocates", "--term", "nod", "--measures", "MI,T,LL,MI3,z,Dice,logDice", "--header", corpus});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "Rank\tFreq\tFreq(L)\tFreq(R)\tMI\tT\tLL\tMI3\tz\tDice\tlogDice\tCollocate");
  EXPECT_NE(r.out.find("\t4\t0\t4\t3.00000\t1.75000\t5.35537\t7.00000\t4.94975\t0.05333\t9.77118\tcol\n"),
            std::string::npos)
      << r.out;
  // In the order given, any case; the first is the statistic that "Sort by Stat" orders by.
  r = run({"collocates", "--term", "nod", "--measures", "dice,mi", "--set", "collocates_ord_type=Sort by Stat",
           "--format", "jsonl", corpus});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "{\"rank\":1,\"freq\":4,\"freq_left\":0,\"freq_right\":4,\"dice\":0.05333,\"mi\":3.00000,"
            "\"collocate\":\"col\"}")
      << r.out;
}

// The worked keyness table (c = 1000, d = 10000) with every measure, ordered by the first.
// fa: a = 982, b = 0 taken as 0.5: Log Ratio log2(0.982 / 0.00005) = log2(19640) = 14.262,
// %DIFF 100 (0.982 - 0.00005) / 0.00005 = 1963900, BIC 4709.466 - ln(11000) = 4700.161, p
// below the smallest double. The others as in the engine's worked table.
TEST_F(CliTest, KeywordsWriteEveryMeasureGiven) {
  auto repeat = [](const std::string& w, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += w + " ";
    return s;
  };
  std::string corpus =
      write("corpus.txt", repeat("alpha", 10) + repeat("beta", 5) + repeat("gamma", 1) + repeat("delta", 2) +
                              repeat("fa", 982));
  write("ref/r1.txt", repeat("alpha", 20) + repeat("gamma", 50));
  write("ref/r2.txt", repeat("delta", 20) + repeat("fb", 9910));
  const std::vector<std::string> common = {"--set", "keywords_threshold=ALL", "--set", "show_neg_keywords_type=1",
                                           "keywords", "--ref", path("ref"), "--header", corpus};
  std::vector<std::string> args = {"--measures", "LL,LogRatio,%DIFF,BIC,p"};
  args.insert(args.begin(), common.begin(), common.end());
  auto r = run(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Rank\tFreq\tKeyness (LL)\tKeyness (LogRatio)\tKeyness (%DIFF)\tKeyness (BIC)\tKeyness (p)\tKeyword\n"
            "1\t982\t4709.466\t14.262\t1963900.000\t4700.161\t0.000e+00\tfa\n"
            "2\t5\t23.979\t6.644\t9900.000\t14.673\t9.739e-07\tbeta\n"
            "3\t10\t13.579\t2.322\t400.000\t4.274\t2.287e-04\talpha\n"
            "1\t1\t4.483\t-2.322\t-80.000\t-4.823\t3.424e-02\tgamma\n"
            "2\t2\t0.000\t0.000\t0.000\t-9.306\t1.000e+00\tdelta\n");
  // Ordered by Log Ratio: the strongest of each set first.
  args = {"--measures", "logratio"};
  args.insert(args.begin(), common.begin(), common.end());
  r = run(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Rank\tFreq\tKeyness (LogRatio)\tKeyword\n1\t982\t14.262\tfa\n2\t5\t6.644\tbeta\n3\t10\t2.322\talpha\n"
            "1\t1\t-2.322\tgamma\n2\t2\t0.000\tdelta\n");
}

// The engine's worked example over three files: w in parts of 10, 20 and 70 words, 1, 4
// and 0 times: range 2, D 0.42265, DP 0.70000. x 9, 16 and 70 times: p = 0.9, 0.8, 1.0,
// mean 0.9, sd sqrt(0.02 / 3) = 0.0816497, D = 1 - 0.0907218 / sqrt(2) = 0.93585; DP
// 0.5 (|9/95 - 0.1| + |16/95 - 0.2| + |70/95 - 0.7|) = 0.03684.
TEST_F(CliTest, WordlistDispersionColumns) {
  auto repeat = [](const std::string& w, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += w + " ";
    return s;
  };
  write("d/a.txt", "w " + repeat("x", 9));
  write("d/b.txt", repeat("w", 4) + repeat("x", 16));
  write("d/c.txt", repeat("x", 70));
  auto r = run({"wordlist", "--dispersion", "--header", path("d")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Rank\tFreq\tRange\tJuilland's D\tDP\tWord\tLemmas Word Form(s)\n"
            "1\t95\t3\t0.93585\t0.03684\tx\t \n"
            "2\t5\t2\t0.42265\t0.70000\tw\t \n");
  // Without --dispersion the rows are as they always were.
  r = run({"wordlist", path("d")});
  EXPECT_EQ(r.out, "1\t95\tx\t \n2\t5\tw\t \n");
}

TEST_F(CliTest, MeasureOptionsAreCheckedAgainstTheTool) {
  std::string file = write("a.txt", "a b\n");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"wordlist", "--measures", "MI", file}, "zindrel-cli: --measures applies to the collocates and keywords tools only"},
      {{"collocates", "--term", "a", "--measures", "MI,G2", file},
       "zindrel-cli: --measures: \"G2\" is no collocation measure (MI, T, LL, MI3, z, Dice or logDice)"},
      {{"keywords", "--ref", file, "--measures", "LL,,p", file},
       "zindrel-cli: --measures: \"\" is no keyness measure (LL, CHI, LogRatio, %DIFF, BIC or p)"},
      {{"keywords", "--ref", file, "--measures=", file}, "zindrel-cli: --measures needs a list of measures, such as MI,LL"},
      {{"keywords", "--ref", file, "--dispersion", file}, "zindrel-cli: --dispersion applies to the wordlist tool only"},
  };
  for (const auto& [args, line] : cases) {
    SCOPED_TRACE(line);
    auto r = run(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), line) << r.err;
  }
}

TEST_F(CliTest, UnreadableFileIsReportedAndSkipped) {
  std::string good = write("good.txt", "b a a\n");
  std::string missing = path("missing.txt");
  auto r = run({"wordlist", good, missing});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "1\t2\ta\t \n2\t1\tb\t \n");
  EXPECT_EQ(r.err, "Cannot open file " + missing + "\n");  // and no progress bar when piped
}

TEST_F(CliTest, BinaryFileIsReadLikeAnyOther) {
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  std::string binary = write("bin.txt", bytes + " cat cat");
  auto r = run(utf8({"wordlist", binary}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "1\t2\tcat\t \n2\t1\tABCDEFGHIJKLMNOPQRSTUVWXYZ\t \n3\t1\tabcdefghijklmnopqrstuvwxyz\t \n");
}

TEST_F(CliTest, OutputIsWrittenInTheCorpusEncoding) {
  auto utf16le = [](const std::string& ascii) {
    std::string s;
    for (char c : ascii) s += {c, '\0'};
    return s;
  };
  std::string corpus = write("u16.txt", utf16le("b a a\n"));
  auto r = run({"--set", "font_encoding=UTF-16LE", "wordlist", corpus});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, utf16le("1\t2\ta\t \n2\t1\tb\t \n"));

  // Latin-1 round trip of a character outside ASCII, through --output.
  std::string latin = write("l1.txt", "caf\xe9 caf\xe9\n");
  std::string out = path("out.txt");
  r = run({"--set", "font_encoding=iso-8859-1", "wordlist", "--output", out, latin});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(slurp(out), "1\t2\tcaf\xe9\t \n");
}

// An n-gram listing of some megabytes goes to standard output in pieces as it is made:
// the pieces join into the bytes written to a file in one go, in UTF-8 and in UTF-16
// (whose one byte-order mark is why it is kept whole).
TEST_F(CliTest, LongListingsStreamTheSameRows) {
  auto word = [](int n) {
    std::string w;
    for (; n; n /= 26) w += static_cast<char>('a' + n % 26);
    return w + "\xC3\xA9";
  };
  std::string text;
  for (int line = 0; line < 4000; ++line) {
    for (int w = 0; w < 12; ++w) text += word(1 + (line * 7919 + w * 104729) % 50000) + " ";
    text += "\n";
  }
  std::string corpus = write("many.txt", text);
  for (const char* encoding : {"font_encoding=utf8", "font_encoding=UTF-16"}) {
    SCOPED_TRACE(encoding);
    std::string file = path("rows.txt");
    auto whole = run({"--set", encoding, "--set", "max_clusters_size=4", "ngrams", "--output", file, corpus});
    auto streamed = run({"--set", encoding, "--set", "max_clusters_size=4", "ngrams", corpus});
    EXPECT_EQ(whole.exit_code, 0) << whole.err;
    EXPECT_EQ(streamed.exit_code, 0) << streamed.err;
    EXPECT_GT(streamed.out.size(), std::size_t{1} << 20);
    EXPECT_EQ(streamed.out, slurp(file));
  }
}

// A file that cannot be created is named, shown as file names are (control characters
// visible), with the system's reason.
TEST_F(CliTest, OutputFileThatCannotBeWrittenLeavesNothing) {
  std::string corpus = write("a.txt", "a\n");
  std::string plain = write("plain.txt", "a file, not a directory\n");
  struct Case {
    std::string target, shown, reason;
  };
  const std::vector<Case> cases = {
      {path("no/such/dir/out.txt"), path("no/such/dir/out.txt"), "No such file or directory"},
      {plain + "/out.txt", plain + "/out.txt", "Not a directory"},
      {dir_.root(), dir_.root(), "Is a directory"},
      {path("no\tdir/out.txt"), path("no\xE2\x90\x89" "dir/out.txt"), "No such file or directory"},
  };
  CliResult r;
  for (const Case& c : cases) {
    r = run({"wordlist", "--output", c.target, corpus});
    EXPECT_EQ(r.exit_code, 1) << c.target;
    EXPECT_EQ(r.err, "zindrel-cli: couldn't open the file " + c.shown + " for writing: " + c.reason +
                         "; nothing is written.\n");
  }
  EXPECT_FALSE(std::filesystem::exists(path("no/such/dir/out.txt")));
  EXPECT_EQ(slurp(plain), "a file, not a directory\n");

  // A run that finds nothing, or is refused, leaves an existing file as it was.
  std::string out = write("out.txt", "old rows\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"concordance", "--term", "zebra", "--output", out, corpus},
        std::vector<std::string>{"--set", "no_of_chars=-1", "concordance", "--term", "a", "--output", out, corpus}}) {
    r = run(args);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_EQ(slurp(out), "old rows\n");
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.root()), {}), 5);  // nothing left behind
}

// --output writes through a symbolic link to its target and into the one file that hard
// links share; a device is written directly, and a full one is reported by name.
TEST_F(CliTest, OutputGoesThroughLinksAndIntoDevices) {
  namespace fs = std::filesystem;
  std::string corpus = write("a.txt", "b a a\n");
  const std::string rows = "1\t2\ta\t \n2\t1\tb\t \n";
  std::string real = write("real.txt", "old\n");
  fs::create_symlink(real, path("link.txt"));
  std::string shared = write("shared.txt", "old\n");
  fs::create_hard_link(shared, path("other_name.txt"));
  for (const std::string& target : {path("link.txt"), shared}) {
    SCOPED_TRACE(target);
    auto r = run({"wordlist", "--output", target, corpus});
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
  EXPECT_TRUE(fs::is_symlink(path("link.txt")));
  EXPECT_EQ(slurp(real), rows);
  EXPECT_EQ(slurp(path("other_name.txt")), rows);

  EXPECT_EQ(run({"concordance", "--term", "a", "--output", "/dev/null", corpus}).exit_code, 0);
  auto full = run({"concordance", "--term", "a", "--output", "/dev/full", corpus});
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_EQ(full.err, "Couldn't write the file /dev/full: No space left on device.\n");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // Standard output that is full, for rows and for --help alike.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"wordlist", corpus},
                                               std::vector<std::string>{"--help"}}) {
    auto r = run(args, "/dev/full");
    EXPECT_EQ(r.exit_code, 1) << args[0];
    EXPECT_EQ(r.err, "writing to standard output failed: No space left on device\n") << args[0];
  }
}

// A run that can read none of its corpus files writes nothing, leaves an --output file as
// it was and fails. A FIFO or an endless device is no file to read: it is reported at
// once instead of blocking or filling the memory.
TEST_F(CliTest, NoReadableCorpusFileWritesNothing) {
  std::string out = write("out.txt", "old rows\n");
  std::string fifo = path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto r = run({"wordlist", "--output", out, path("gone.txt"), fifo, "/dev/zero"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Cannot open file " + path("gone.txt") + "\nCannot open file " + fifo +
                       "\nCannot open file /dev/zero\n"
                       "zindrel-cli: none of the corpus files could be read; nothing is written.\n");
  EXPECT_EQ(slurp(out), "old rows\n");

  // One readable file is enough for a run.
  std::string good = write("good.txt", "zeta\n");
  r = run({"--set", "no_of_chars=0", "concordance", "--term", "zeta", "--output", out, fifo, good});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(slurp(out), "1\tzeta\tgood.txt\n");
}

// Line feeds, tabs and escape sequences in file names are shown as visible signs, so each
// row stays one line of three columns and nothing reaches the terminal raw.
TEST_F(CliTest, ControlCharactersInFileNamesAreShownVisibly) {
  std::string odd = write("a\nb\tc\x1b[31m.txt", "zeta\n");
  auto r = run(utf8({"--set", "no_of_chars=0", "concordance", "--term", "zeta", odd, path("gone\x1b]0;x\x07.txt")}));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "1\tzeta\ta\xE2\x90\x8A" "b\xE2\x90\x89" "c\xE2\x90\x9B[31m.txt\n");
  EXPECT_EQ(r.err, "Cannot open file " + path("gone\xE2\x90\x9B]0;x\xE2\x90\x87.txt") + "\n");
}

// A run that runs out of memory exits 1 with a message and leaves --output as it was.
// The address space is limited for the run (address sanitizer builds need theirs whole).
TEST_F(CliTest, RunOutOfMemoryExitsOneAndWritesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-sanitized program cannot run in a limited address space";
#else
  std::string text;
  std::uint32_t x = 12345;
  for (int i = 0; i < 1'500'000; ++i) {
    x = x * 1103515245u + 12345u;
    std::uint32_t w = (x >> 8) % 200000;
    for (int k = 0; k < 4; ++k, w /= 10) text += static_cast<char>('a' + w % 10);
    text += ' ';
  }
  std::string corpus = write("many.txt", text);
  std::string out = write("out.txt", "old rows\n");
  auto r = run({"-c", "ulimit -v 250000; exec \"$0\" \"$@\"", kBinary, "--set", "max_clusters_size=4", "ngrams",
                "--output", out, corpus},
               "", "/bin/sh");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("not enough memory"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;  // that line alone
  EXPECT_EQ(slurp(out), "old rows\n");
#endif
}

TEST_F(CliTest, DirectoryAddsItsFilesOfTheTypeSorted) {
  for (const char* name : {"d/b.txt", "d/C.TXT", "d/sub/a.txt", "d/notes.text"}) write(name, "zeta\n");
  auto r = run({"--set", "no_of_chars=0", "concordance", "--term", "zeta", path("d") + "/"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "1\tzeta\tC.TXT\n2\tzeta\tb.txt\n3\tzeta\ta.txt\n");
}

// Many paths in one directory (a shell's dir/*) are told apart as each alone would be: a
// directory or a link to one adds its files, a link to a file is that file, and a FIFO or
// a missing file is reported by the reader; so too among the paths of a directory with
// many more entries than are given.
TEST_F(CliTest, ManyPathsInOneDirectoryAreToldApartAsEachAlone) {
  std::vector<std::string> args = {"--set", "no_of_chars=0", "concordance", "--term", "zeta"};
  std::string rows, err;
  int row = 0;
  auto expect_row = [&](const std::string& name) { rows += std::to_string(++row) + "\tzeta\t" + name + "\n"; };
  for (int i = 0; i < 20; ++i) {
    const std::string name = std::to_string(10 + i) + ".txt";
    args.push_back(write("m/" + name, "zeta\n"));
    expect_row(name);
  }
  write("m/sub/a.txt", "zeta\n");
  std::filesystem::create_directory_symlink("sub", path("m/link"));
  std::filesystem::create_symlink("10.txt", path("m/flink.txt"));
  ASSERT_EQ(::mkfifo(path("m/pipe").c_str(), 0600), 0);
  for (const char* name : {"sub", "link", "flink.txt", "pipe", "gone.txt"}) args.push_back(path("m/") + name);
  expect_row("a.txt");
  expect_row("a.txt");
  expect_row("flink.txt");
  err = "Cannot open file " + path("m/pipe") + "\nCannot open file " + path("m/gone.txt") + "\n";
  for (int i = 0; i < 300; ++i) {
    const std::string name = std::to_string(100 + i) + ".txt";
    const std::string file = write("big/" + name, i % 15 == 0 ? "zeta\n" : "eta\n");
    if (i % 15 == 0) {
      args.push_back(file);
      expect_row(name);
    }
  }
  auto r = run(args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, rows);
  EXPECT_EQ(r.err, err);
}

TEST_F(CliTest, SettingsFileGivesCorpusAndValuesThatSetOverrides) {
  std::string corpus = write("corpus.txt", "zeta eta zeta\n");
  std::string settings = write("my.zdl",
                               "font_encoding utf8\n"
                               "search_term eta\n"
                               "no_of_chars 2\n"
                               "show_full_path 1\n"
                               "FILE " + corpus + "\n");
  auto r = run({"--settings", settings, "concordance"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "1\ta eta z\t" + corpus + "\n");

  r = run({"--settings", settings, "--set", "show_full_path=0", "concordance", "--term", "zeta"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "1\t  zeta e\tcorpus.txt\n2\ta zeta  \tcorpus.txt\n");
}

TEST_F(CliTest, TokenDefinitionIsRebuiltFromTheClassSettings) {
  std::string corpus = write("t.txt", "a1 b2 a1\n");
  struct Case {
    std::string name;
    std::vector<std::string> sets;
    int exit_code;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"letters", {}, 0, "1\t2\ta\t \n2\t1\tb\t \n", ""},
      {"letters and digits", {"Number=1"}, 0, "1\t2\ta1\t \n2\t1\tb2\t \n", ""},
      {"empty class falls back to letters",
       {"Letter=0"},
       0,
       "1\t2\ta\t \n2\t1\tb\t \n",
       "The token class settings select no characters; the token definition \\p{L} is used instead.\n"},
      {"explicit token_def is kept", {"token_def=\\p{N}"}, 0, "1\t2\t1\t \n2\t1\t2\t \n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    for (const auto& s : c.sets) args.insert(args.end(), {"--set", s});
    args.insert(args.end(), {"wordlist", corpus});
    auto r = run(args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  // Flags that select nothing keep the definition the settings file holds.
  std::string settings = write("digits.zdl", "font_encoding utf8\nLetter 0\ntoken_def \\p{N}\n");
  auto r = run({"--settings", settings, "wordlist", corpus});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "1\t2\t1\t \n2\t1\t2\t \n");
  EXPECT_EQ(r.err, "The token class settings select no characters; the token definition \\p{N} is used instead.\n");

  r = run({"--set", "token_def=\\p{NoSuchCategory}", "wordlist", corpus});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err, "");

  // A definition that is no class body: refused when given, replaced when read from a file.
  r = run({"--set", "token_def=\\p{L}]", "wordlist", corpus});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("\\p{L}]"), std::string::npos) << r.err;
  settings = write("broken.zdl", "font_encoding utf8\nLetter 0\ntoken_def a]|[b\n");
  r = run({"--settings", settings, "wordlist", corpus});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "1\t2\ta\t \n2\t1\tb\t \n");
  EXPECT_EQ(r.err,
            "The token_def setting \"a]|[b\" is not the body of a character class; the token definition \\p{L} is used "
            "instead.\nThe token class settings select no characters; the token definition \\p{L} is used instead.\n");
}

// Numbers no control offers, read from a settings file, are replaced by the default file's
// value, one line each; the run goes on with the defaults and gives their rows. (Given with
// --set, the same values are usage errors.)
TEST_F(CliTest, SettingsOutOfRangeAreReplacedAndNamed) {
  std::string corpus = write("r.txt", "the cat sat on the mat\n");
  auto settings_with = [&](const std::string& lines) { return write("bad.zdl", "font_encoding utf8\n" + lines); };
  auto r = run({"--settings",
                settings_with("no_of_chars 4611686018427387904\ncontext_search_min_horizon -4611686018427387904\n"
                              "zoom_scale 3\n"),
                "concordance", "--term", "cat", corpus});
  EXPECT_EQ(r.exit_code, 0);
  auto plain = run(utf8({"concordance", "--term", "cat", corpus}));
  EXPECT_EQ(r.out, plain.out);
  EXPECT_EQ(r.err,
            "zindrel-cli: the setting zoom_scale cannot take the value \"3\" (it takes 1, 2, 4 ... 1024); the default 1 "
            "is used instead.\n"
            "zindrel-cli: the setting no_of_chars cannot take the value \"4611686018427387904\" (it takes 0 to 1000); the "
            "default 50 is used instead.\n"
            "zindrel-cli: the setting context_search_min_horizon cannot take the value \"-4611686018427387904\" (it takes "
            "-1000 to 1000); the default 0 is used instead.\n");

  // Sizes and spans that used to hang, overflow or exhaust memory run with their defaults.
  struct Case {
    std::string tool;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"clusters", "max_clusters_size 100000"},
      {"ngrams", "max_clusters_size 1000000"},
      {"collocates", "min_collocates_size -9223372036854775808"},
      {"collocates", "max_collocates_size 1000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto bad = run({"--settings", settings_with(c.line + "\n"), c.tool, "--term", "the", corpus});
    auto good = run(utf8({c.tool, "--term", "the", corpus}));
    EXPECT_EQ(bad.exit_code, 0) << bad.err;
    EXPECT_EQ(bad.out, good.out);
    EXPECT_NE(bad.err.find("cannot take the value"), std::string::npos) << bad.err;
    std::string set = c.line;
    set[set.find(' ')] = '=';
    auto refused = run({"--set", set, c.tool, "--term", "the", corpus});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_EQ(refused.out, "");
  }
}

// The three formats and the heading line, byte for byte: the shown columns only, headed as
// the snapshot windows head them; CSV quotes a field with a comma, quote, tab or line
// break; JSON names the fields, writes numbers as numbers and escapes what must be.
TEST_F(CliTest, HeaderAndFormatsOfEachTool) {
  std::string quoted = write("q.txt", "a,b \"the\"\tc\n");
  std::string lemma_corpus = write("l.txt", "go goes went went cat\n");
  std::string lemma_file = write("lemmas.txt", "go -> goes went\n");
  std::string clusters = write("c.txt", "the cat, sat on the mat.\n");
  std::string lines = write("v.txt", "cat sat\ncat\n");
  std::string ref = write("ref.txt", "cat cat cat dog dog dog dog dog dog the\n");
  std::string controls = write("k.txt", "\r\nx\x01\n");
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"concordance, tsv", {"--set", "no_of_chars=4", "concordance", "--term", "the", "--header", quoted},
       "Hit\tKWIC\tFile\n1\t,b \"the\"\tc \tq.txt\n"},
      {"concordance, csv",
       {"--set", "no_of_chars=4", "concordance", "--term", "the", "--format", "csv", "--header", quoted},
       "Hit,KWIC,File\r\n1,\",b \"\"the\"\"\tc \",q.txt\r\n"},
      {"concordance, jsonl", {"--set", "no_of_chars=4", "concordance", "--term", "the", "--format", "jsonl", quoted},
       "{\"hit\":1,\"kwic\":\",b \\\"the\\\"\\tc \",\"file\":\"q.txt\"}\n"},
      {"concordance without the Hit pane",
       {"--set", "no_of_chars=4", "--set", "show_conc_line_nos=0", "concordance", "--term", "the", "--header",
        "--format", "csv", quoted},
       "KWIC,File\r\n\",b \"\"the\"\"\tc \",q.txt\r\n"},
      {"sorted concordance, jsonl",
       {"--set", "no_of_chars=2", "concordance", "--sort", "--term", "cat", "--format", "jsonl", lines},
       "{\"hit\":1,\"kwic\":\"  cat s\",\"file\":\"v.txt\"}\n{\"hit\":2,\"kwic\":\"t cat  \",\"file\":\"v.txt\"}\n"},
      {"word list with lemmas, tsv",
       {"--set", "wordlist_use_lemma_list=1", "--set", "wordlist_lemma_list_file=" + lemma_file, "wordlist",
        "--header", lemma_corpus},
       "Rank\tFreq\tLemma\tLemmas Word Form(s)\n1\t4\tgo\tgo\t1\tgoes\t1\twent\t2\t\n2\t1\tcat\t \n"},
      {"word list with lemmas, csv",
       {"--set", "wordlist_use_lemma_list=1", "--set", "wordlist_lemma_list_file=" + lemma_file, "wordlist",
        "--format", "csv", lemma_corpus},
       "1,4,go,\"go\t1\tgoes\t1\twent\t2\t\"\r\n2,1,cat, \r\n"},
      {"word list with lemmas, jsonl",
       {"--set", "wordlist_use_lemma_list=1", "--set", "wordlist_lemma_list_file=" + lemma_file, "wordlist",
        "--format", "jsonl", lemma_corpus},
       "{\"rank\":1,\"freq\":4,\"word\":\"go\",\"lemma_forms\":{\"go\":1,\"goes\":1,\"went\":2}}\n"
       "{\"rank\":2,\"freq\":1,\"word\":\"cat\",\"lemma_forms\":{}}\n"},
      {"clusters with their probabilities, csv",
       {"--set", "max_clusters_size=3", "--set", "show_clusters_probs=1", "clusters", "--term", "cat", "--header",
        "--format", "csv", clusters},
       "Rank,Freq,Prob,Cluster\r\n1,1,0.500,\"cat, sat\"\r\n2,1,0.500,\"cat, sat on\"\r\n3,1,0.500,the cat\r\n"
       "4,1,0.500,\"the cat, sat\"\r\n"},
      {"n-grams, jsonl", {"ngrams", "--format", "jsonl", lines},
       "{\"rank\":1,\"freq\":1,\"cluster\":\"cat sat\"}\n"},
      {"collocates without the statistic", {"collocates", "--term", "sat", "--header", lines},
       "Rank\tFreq\tFreq(L)\tFreq(R)\tCollocate\n1\t2\t1\t1\tcat\n2\t1\t0\t0\tsat\n"},
      {"collocates with the statistic, jsonl",
       {"--set", "show_collocates_dist=1", "--set", "show_collocates_rank=0", "collocates", "--term", "sat", "--format",
        "jsonl", lines},
       "{\"freq\":2,\"freq_left\":1,\"freq_right\":1,\"stat\":1.58496,\"collocate\":\"cat\"}\n"
       "{\"freq\":1,\"freq_left\":0,\"freq_right\":0,\"stat\":-1,\"collocate\":\"sat\"}\n"},
      {"keywords, CHI", {"--set", "keyword_method=CHI", "--set", "keywords_threshold=ALL", "keywords", "--ref", ref,
                         "--header", lines},
       "Rank\tFreq\tKeyness (CHI)\tKeyword\n1\t1\t3.333\tsat\n2\t2\t0.807\tcat\n"},
      {"keywords with negative ones, jsonl",
       {"--set", "keywords_threshold=ALL", "--set", "show_neg_keywords_type=1", "keywords", "--ref", lines,
        "--format", "jsonl", ref},
       "{\"rank\":1,\"freq\":6,\"keyness\":3.148,\"keyword\":\"dog\",\"negative\":false}\n"
       "{\"rank\":2,\"freq\":1,\"keyness\":0.525,\"keyword\":\"the\",\"negative\":false}\n"
       "{\"rank\":1,\"freq\":3,\"keyness\":0.709,\"keyword\":\"cat\",\"negative\":true}\n"},
      {"plot, csv", {"plot", "--term", "cat", "--header", "--format", "csv", lines, quoted},
       "File No.,File,File Length (in chars),No. of Hits,Positions\r\n1,v.txt,12,2,0.250000,0.916667\r\n"},
      {"plot, jsonl", {"plot", "--term", "cat", "--format", "jsonl", lines},
       "{\"file_number\":1,\"file\":\"v.txt\",\"length\":12,\"hits\":2,\"positions\":[0.250000,0.916667]}\n"},
      // A hit across a line feed is marked on both of its lines.
      {"file view, tsv",
       {"--set", "regex_flag=1", "--set", "words_flag=0", "fileview", "--term", "t\\s+c", "--header", lines},
       "Line\tHits\tText\n1\t1:6-7\tcat sat\n2\t1:0-1\tcat\n"},
      {"file view, jsonl", {"fileview", "--term", "cat", "--format", "jsonl", lines},
       "{\"line\":1,\"hits\":[{\"hit\":1,\"start\":0,\"end\":3}],\"text\":\"cat sat\"}\n"
       "{\"line\":2,\"hits\":[{\"hit\":2,\"start\":0,\"end\":3}],\"text\":\"cat\"}\n"},
      {"file view, csv", {"fileview", "--term", "zebra", "--format", "csv", quoted},
       "1,,\"a,b \"\"the\"\"\tc\"\r\n"},
      // A carriage return stays in a KWIC line, and other control characters too.
      {"carriage returns and control characters, csv",
       {"--set", "no_of_chars=2", "concordance", "--term", "x", "--format", "csv", controls},
       "1,\"\r x\x01 \",k.txt\r\n"},
      {"carriage returns and control characters, jsonl",
       {"--set", "no_of_chars=2", "concordance", "--term", "x", "--format", "jsonl", controls},
       "{\"hit\":1,\"kwic\":\"\\r x\\u0001 \",\"file\":\"k.txt\"}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run(utf8(c.args));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// JSON is UTF-8 whatever the corpus encoding; the saved rows and CSV are in font_encoding.
TEST_F(CliTest, JsonIsUtf8AndTheOtherFormatsTheCorpusEncoding) {
  std::string latin = write("l1.txt", "caf\xe9 caf\xe9\n");
  struct Case {
    std::string format;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"tsv", "1\t2\tcaf\xe9\t \n"},
      {"csv", "1,2,caf\xe9, \r\n"},
      {"jsonl", "{\"rank\":1,\"freq\":2,\"word\":\"caf\xc3\xa9\",\"lemma_forms\":{}}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    auto r = run({"--set", "font_encoding=iso-8859-1", "wordlist", "--format", c.format, latin});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(CliProgressBar, TextCountsBlocksAndFiles) {
  struct Case {
    double percent;
    std::size_t total;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0, 3, "Files Processed [..........] 0/3"},
      {100.0 / 3, 3, "Files Processed [###.......] 1/3"},
      {20, 3, "Files Processed [##........] 0/3"},
      {100, 3, "Files Processed [##########] 3/3"},
      {250, 2, "Files Processed [##########] 2/2"},
      {-5, 2, "Files Processed [..........] 0/2"},
  };
  for (const auto& c : cases) EXPECT_EQ(zindrel::cli::progress_bar_text(c.percent, c.total), c.text);
}

// Python's csv and json modules read back every row of each tool in CSV and JSON lines,
// over a small corpus in the tree and a file of tabs, commas, quotes and carriage returns;
// and the concordance of "the" over the Brown corpus when the benchmarks' data is there.
class CliReadBack : public testing::Test {
 protected:
  // The script's own lines when it fails; it closes on "N passed, 0 failed".
  void expect_script_passes(const std::vector<std::string>& args) {
    std::string command = "python3 " ZINDREL_SOURCE_DIR "/cli/readback_test.py '" + kBinary + "'";
    for (const auto& a : args) command += " '" + a + "'";
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find(" passed, 0 failed\n"), std::string::npos) << output;
  }
};

TEST_F(CliReadBack, EveryToolOverTheFixtureCorpus) { expect_script_passes({"fixture"}); }

TEST_F(CliReadBack, BrownConcordanceOfThe) {
  const std::filesystem::path brown = zindrel::bench_support::bench_data_dir() / "brown";
  if (!std::filesystem::is_directory(brown)) GTEST_SKIP() << "no Brown corpus at " << brown << " (make bench makes it)";
  expect_script_passes({"brown", brown.string()});
}

// Runs the binary on a terminal of its own (its standard input, output and error), handing
// what it has shown so far to on_screen after each read, until the program ends.
struct TerminalResult {
  int exit_code = -1;  // minus the signal when a signal ended it
  std::string screen;
};

TerminalResult run_on_terminal(const std::vector<std::string>& args,
                               const std::function<void(pid_t, const std::string&)>& on_screen = {}) {
  TerminalResult result;
  std::vector<char*> argv{const_cast<char*>(kBinary.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty failed";
    return result;
  }
  if (pid == 0) {
    execv(kBinary.c_str(), argv.data());
    _exit(127);
  }
  char buf[4096];
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      result.screen.append(buf, static_cast<std::size_t>(n));
      if (on_screen) on_screen(pid, result.screen);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed the terminal
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return result;
}

// On a terminal the bar is drawn on standard error and redrawn in place, with the rows
// written so far; when the rows go to the same terminal no bar is drawn.
TEST_F(CliTest, ProgressBarIsDrawnOnATerminal) {
  std::string a = write("a.txt", "x y\n"), b = write("b.txt", "y z\n");
  std::string out = path("out.txt");
  auto r = run_on_terminal({"wordlist", "--output", out, a, b});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.screen.find("\rFiles Processed [#####.....] 1/2, 0 rows"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("\rFiles Processed [##########] 2/2, 3 rows"), std::string::npos) << r.screen;
  EXPECT_EQ(slurp(out), "1\t2\ty\t \n2\t1\tx\t \n3\t1\tz\t \n");

  r = run_on_terminal({"wordlist", a, b});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.screen.find("Files Processed"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("3\t1\tz\t \r\n"), std::string::npos) << r.screen;
}

// Ctrl-C stops a run at once with status 130: the --output file stays as it was and no
// temporary file is left beside it.
TEST_F(CliTest, InterruptStopsAtOnceAndLeavesTheOutputFile) {
  namespace fs = std::filesystem;
  const char* words[] = {"the", "cat", "sat", "on", "a", "mat", "and", "dog", "ran", "far", "away", "home"};
  std::uint32_t seed = 7;
  std::vector<std::string> args = {"--set", "max_clusters_size=8", "ngrams", "--output", path("run/out.txt")};
  for (int f = 0; f < 12; ++f) {
    std::string text;
    for (int w = 0; w < 120000; ++w) {
      seed = seed * 1103515245u + 12345u;
      text += words[(seed >> 16) % 12];
      text += w % 20 == 19 ? '\n' : ' ';
    }
    args.push_back(write("run/f" + std::to_string(f) + ".txt", text));
  }
  write("run/out.txt", "old rows\n");
  bool sent = false;
  auto r = run_on_terminal(args, [&](pid_t pid, const std::string& screen) {
    if (!sent && screen.find("Files Processed") != std::string::npos) {
      sent = true;
      kill(pid, SIGINT);
    }
  });
  ASSERT_TRUE(sent) << r.screen;
  EXPECT_EQ(r.exit_code, 130) << r.screen;
  EXPECT_EQ(slurp(path("run/out.txt")), "old rows\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(path("run")), {}), 13);
}

}  // namespace
