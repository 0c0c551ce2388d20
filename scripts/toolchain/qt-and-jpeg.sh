# What the Windows and the browser recipes share: static qtbase and libjpeg-turbo from Debian's source packages; sourced by them.
# shellcheck shell=bash
#
# The versions are those of the host's Qt and libjpeg: a Qt cross build needs the host's Qt tools
# (moc, rcc, uic) of the same version, and the game is the same on every platform.
qt_version=$(host_source_version qt6-base-dev)
jpeg_version=$(host_source_version libjpeg62-turbo-dev)
jpeg_upstream=${jpeg_version#*:}
recipe_label=qt${qt_version%%[+-]*}-jpeg${jpeg_upstream%%-*}
declare -A recipe_sources=([qtbase]="qt6-base=$qt_version" [libjpeg-turbo]="libjpeg-turbo=$jpeg_version")

# Qt's features: everything the game and its tests do not use is off, which keeps the program small
# and the build short: besides the modules and widgets, the file dialog and its completer, style
# sheets and their CSS parser, the tray icon, the desktop services, "What's this?", widget effects,
# animated images, PPM and XBM images, and painting in 16 bits per channel or floating point (the
# game paints 8-bit images only). A recipe sets qt_platform_off, the features its platform also
# does without, before it sources this file.
qt_features_off=(
  sql network dbus printsupport concurrent xml vulkan zstd icu tabletevent
  graphicsview textmarkdownreader textmarkdownwriter textodfwriter pdf
  mdiarea dockwidget calendarwidget colordialog fontdialog wizard undocommand gif jpeg
  sharedmemory systemsemaphore lcdnumber dial splashscreen toolbox columnview datetimeedit
  fscompleter filesystemwatcher
  filedialog completer cssparser style_stylesheet
  systemtrayicon desktopservices whatsthis effects movie imageformat_ppm imageformat_xbm
  raster_64bit raster_fp
)
# Qt's own copies of FreeType (the embedded faces render as on Linux), libpng (icons), zlib,
# HarfBuzz, PCRE2 and double-conversion.
qt_features_on=(testlib accessibility sessionmanager messagebox scrollarea freetype png)
qt_features_bundled=(freetype png zlib harfbuzz pcre2 doubleconversion)

qt_options=(
  -G Ninja
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DQT_BUILD_BENCHMARKS=OFF
  -DQT_GENERATE_SBOM=OFF
  # Qt optimised for size (-Os): its code is most of the program on both platforms. The game's
  # heaviest work, decoding its drawings, is libjpeg-turbo's, which keeps its own optimisation.
  -DFEATURE_optimize_size=ON
)
for feature in "${qt_features_off[@]}" "${qt_platform_off[@]}"; do qt_options+=("-DFEATURE_$feature=OFF"); done
for feature in "${qt_features_on[@]}"; do qt_options+=("-DFEATURE_$feature=ON"); done
for feature in "${qt_features_bundled[@]}"; do qt_options+=("-DFEATURE_system_$feature=OFF"); done
jpeg_options=(
  -G Ninja
  -DCMAKE_BUILD_TYPE=Release
  -DENABLE_SHARED=OFF
  -DENABLE_STATIC=ON
  -DWITH_TURBOJPEG=OFF
  -DWITH_JPEG8=OFF
)

# The key's lines for what this file builds, with the options the recipe added.
qt_and_jpeg_key() {
  echo "qt6-base $qt_version"
  echo "libjpeg-turbo $jpeg_version"
  echo "qtbase ${qt_options[*]}"
  echo "libjpeg-turbo ${jpeg_options[*]}"
}

build_qt_and_jpeg() {
  cmake_stage libjpeg-turbo "${jpeg_options[@]}"
  # Also for the size: Qt's PCRE2 without its just-in-time compiler (patterns are then
  # interpreted), and HarfBuzz without Apple's AAT layout tables, which the embedded TrueType faces
  # do not have (their OpenType tables are still read).
  CFLAGS="$CFLAGS -DPCRE2_DISABLE_JIT" CXXFLAGS="$CXXFLAGS -DHB_NO_AAT" cmake_stage qtbase "${qt_options[@]}"
}
