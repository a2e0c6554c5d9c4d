/*
 * Looks up a compiled-in GIF by name and returns it as base64 text; a name with no resource gives
 * an empty string.
 */
#include "app/images.h"

#include "common/resources.h"
#include "corpus/corpus.h"

namespace zindrel {
namespace {

std::string from_resources(std::string_view name) {
  std::optional<std::string_view> gif = resource(name);
  return gif ? base64_encode(*gif) : std::string();
}

}  // namespace

std::string icon_gif_base64() { return from_resources("zindrel_icon.gif"); }
std::string splash_gif_base64() { return from_resources("zindrel_splash.gif"); }

}  // namespace zindrel
