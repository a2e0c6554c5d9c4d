/*
 * Keeps one table for the whole process from page name to the factory of that page's tool.
 * Registration has to come before lookup, since a name not yet registered gives null.
 */
#include "app/tool_page.h"

#include <map>

#include "tools/clusters/clusters_tab.h"
#include "tools/collocates/collocates_tab.h"
#include "tools/concordance/concordance_tab.h"
#include "tools/fileview/fileview_tab.h"
#include "tools/keywords/keywords_tab.h"
#include "tools/plot/plot_tab.h"
#include "tools/wordlist/wordlist_tab.h"

namespace zindrel {
namespace {

// Created on first use, so it is ready whenever the first registration comes. The transparent
// comparison allows lookup by string_view without building a string.
std::map<std::string, ToolPageFactory, std::less<>>& registry() {
  static std::map<std::string, ToolPageFactory, std::less<>> r;
  return r;
}

}  // namespace

void register_tool_page(const std::string& page_name, ToolPageFactory factory) {
  registry()[page_name] = std::move(factory);
}

// An empty factory counts as unregistered. The pointer refers into the table, so registering the
// name again changes what it points to.
const ToolPageFactory* tool_page_factory(std::string_view page_name) {
  auto it = registry().find(page_name);
  return it == registry().end() || !it->second ? nullptr : &it->second;
}

void register_builtin_tool_pages() {
  // Tool tabs add their register_<tool>_tab() calls here as they arrive.
  register_concordance_tab();
  register_plot_tab();
  register_fileview_tab();
  register_clusters_tab();
  register_collocates_tab();
  register_wordlist_tab();
  register_keywords_tab();
}

}  // namespace zindrel
