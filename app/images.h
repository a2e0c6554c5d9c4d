// The window icon and the splash image as base64 GIF data for Tk's photo images. They
// come from the program's resources when these carry them, else from the copy that
// resources/make_images.sh compiled in (app/images_data.cpp).
#pragma once
#include <string>
#include <string_view>

namespace zindrel {

std::string icon_gif_base64();
std::string splash_gif_base64();

std::string_view embedded_icon_gif_base64();
std::string_view embedded_splash_gif_base64();

}  // namespace zindrel
