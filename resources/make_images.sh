#!/usr/bin/env bash
# Draws the window icon and the splash image carried inside the program.
# Needs ImageMagick and a serif font with an italic face (Liberation Serif or Nimbus Roman).
# Usage: resources/make_images.sh   (writes images/zindrel_icon.gif and images/zindrel_splash.gif,
# which the build compiles into the program, and images/zindrel_icon.png, which is installed)
set -euo pipefail
cd "$(dirname "$0")/images"
font=$(convert -list font | awk '/Font: (Liberation-Serif-Italic|NimbusRoman-Italic)$/ {print $2; exit}')
font=${font:-Liberation-Serif-Italic}
serif=$(convert -list font | awk '/Font: (Liberation-Serif|NimbusRoman-Regular)$/ {print $2; exit}')
serif=${serif:-Liberation-Serif}
blue='#1f3fae'

# Icon: 32x32, exactly four colours (blue, white, black and one grey for the disc edge).
convert -size 32x32 xc:"$blue" +antialias \
  -fill white -draw 'circle 16,16 16,2' \
  -fill black -font "$font" -pointsize 15 -gravity center -annotate +0+1 'Zdl' \
  -fill '#8090d0' -draw 'point 0,0' \
  -colors 4 +dither GIF:zindrel_icon.gif
# The same icon as PNG for the desktop entry (make install puts it in the icon theme).
convert zindrel_icon.gif PNG:zindrel_icon.png

# Splash: 300x300, white disc on blue, name on two lines, credit line, and the note that
# the user's own settings file was found (the splash is shown only then).
convert -size 300x300 xc:"$blue" \
  -fill white -draw 'circle 150,135 150,10' \
  -fill black -font "$font" -pointsize 46 -gravity center -annotate +0-62 'Zindrel' \
  -font "$serif" -pointsize 26 -annotate +0-16 'Concordancer' \
  -pointsize 13 -annotate +0+28 'Zindrel project, 2006' \
  -fill white -pointsize 16 -gravity south -annotate +0+4 'User Settings Installed' \
  -colors 32 GIF:zindrel_splash.gif
identify zindrel_icon.gif zindrel_icon.png zindrel_splash.gif

