// The window icon and the splash image as base64 GIF data for Tk's photo images, taken
// from the resources compiled into the program.
#pragma once
#include <string>

namespace zindrel {

std::string icon_gif_base64();
std::string splash_gif_base64();

}  // namespace zindrel
