#include "app/images.h"

#include "common/resources.h"
#include "corpus/corpus.h"

namespace zindrel {
namespace {

std::string from_resources(std::string_view name, std::string_view embedded) {
  if (std::optional<std::string_view> gif = resource(name)) return base64_encode(*gif);
  return std::string(embedded);
}

}  // namespace

std::string icon_gif_base64() { return from_resources("zindrel_icon.gif", embedded_icon_gif_base64()); }
std::string splash_gif_base64() { return from_resources("zindrel_splash.gif", embedded_splash_gif_base64()); }

}  // namespace zindrel
