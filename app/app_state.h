// What the application owns for the whole process and keeps across rebuilds of the main
// window: the settings record with its five lists, the search-term history of the entry
// boxes, the program-wide stop request and every tool's last results.
#pragma once
#include "search/advanced.h"
#include "settings/settings.h"
#include "tools/clusters/clusters.h"
#include "tools/collocates/collocates.h"
#include "tools/concordance/concordance.h"
#include "tools/fileview/fileview.h"
#include "tools/keywords/keywords.h"
#include "tools/wordlist/wordlist.h"

namespace zindrel {

struct ToolResults {
  ConcordanceResult concordance;  // shared by the Concordance and Concordance Plot tabs
  FileViewResult fileview;
  ClustersResult clusters;
  CollocatesResult collocates;
  WordlistResult wordlist;  // also the base of the keyword and collocate statistics
  LemmaList lemmas;
  KeywordsResult keywords;
};

struct AppState {
  Settings settings;
  SearchHistory history;
  ToolResults results;
  // Set by restore_main_window and never set back: the main loop builds the window again.
  bool rebuild = false;
  // Set only by a Stop button; every run clears it when it starts.
  bool stop_requested = false;
};

}  // namespace zindrel
