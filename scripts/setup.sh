#!/usr/bin/env bash
# Installs what Tarvex needs to build, run and be tested, on Debian or Ubuntu.
# Quick and silent when everything is already there.
set -euo pipefail

# In groups, so that a command installs only what it needs: scripts/setup.sh [GROUP...], the
# first four when none is named.
groups=(build run package test)
more_groups=(arch arch-smoke)

# A Release build of the program: compiler, build tools, the libraries it links to.
build=(
  cmake ninja-build make g++ pkg-config  # make: a plain `cmake -S . -B build` generates Makefiles
  zlib1g-dev  # the icon's PNG files
  libsdl2-dev libsdl2-ttf-dev libfontconfig-dev libjpeg-dev
  libxrandr-dev  # the guardian records and puts back the desktop's screen mode
  libmpfr-dev  # sine, cosine and tangent of the software extended type
)
# What the program opens at run time, beside the libraries it links to.
run=(
  libgl1 libglu1-mesa libgl1-mesa-dri fonts-dejavu-core
  libdecor-0-plugin-1-cairo  # a title bar for the window on Wayland
)
# The Debian package: CPack's dependency scan, its date (the last commit), and the checks
# on what it installs.
package=(
  dpkg-dev file git
  lintian desktop-file-utils appstream man-db
)
# The sanitizer and fuzz builds, the tests and benchmarks; they run the program too.
test=(
  "${run[@]}"
  clang libclang-rt-dev
  llvm  # llvm-symbolizer: sanitizer reports name files and lines
  libgtest-dev libgmock-dev libbenchmark-dev
  # a real X server, a window manager, driving and looking at the window
  xvfb xauth x11-utils x11-xserver-utils xdotool imagemagick openbox fluxbox
  twm  # a window manager without EWMH
  xserver-xorg-core xserver-xorg-video-dummy locales valgrind procps
  libx11-dev  # the end-to-end tests press the close button through Xlib
  libxdamage-dev  # and see the program's frames drawn
  fonts-terminus-otb  # a face of fixed sizes only, for the labels' bitmap-font tests
  weston  # Wayland at output scale 2, nested on Xvfb
  libjpeg-turbo-progs  # cjpeg and djpeg -strict, against which the JPEG checks are tried
  # the desktops' own compositors, with Xwayland and a session bus of their own
  mutter kwin-wayland kwin-x11 sway xwayland dbus-daemon
  # kwin's frames as Plasma has them: without them kwin 6 tells a window to draw its own, and
  # SDL 2.32, changing to libdecor then, waits for ever in SDL_ShowWindow
  kwin-style-breeze
)

# Building and testing for another processor: scripts/test-arch.sh runs a root of it.
arch=(qemu-user-static binfmt-support debootstrap)
# Inside such a root, with the build group: the tests that every processor runs.
arch_smoke=(
  "${run[@]}"
  libgtest-dev libgmock-dev
  xvfb xauth x11-utils x11-xserver-utils xdotool imagemagick openbox locales procps libx11-dev
  libxdamage-dev fonts-terminus-otb
)

wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=("${groups[@]}")
packages=()
for g in "${wanted[@]}"; do
  case " ${groups[*]} " in
    *" $g "*) ;;
    *) case " ${more_groups[*]} " in
         *" $g "*) ;;
         *) echo "setup: no group $g (there are: ${groups[*]} ${more_groups[*]})" >&2; exit 2 ;;
       esac ;;
  esac
  declare -n group="${g//-/_}"
  packages+=("${group[@]}")
  unset -n group
done

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  # A release that names a package otherwise (clang's runtime is in libclang-common on
  # older Ubuntus) gets the rest, and is told what it lacks.
  known=()
  for p in "${missing[@]}"; do
    if apt-cache show "$p" >/dev/null 2>&1; then known+=("$p"); else echo "setup: this system has no package $p"; fi
  done
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${known[@]}" >/dev/null
fi

# A locale whose decimal separator is a comma, for the label tests.
case " ${wanted[*]} " in *" test "* | *" arch-smoke "*) ;; *) exit 0 ;; esac
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "setup: generating the de_DE.UTF-8 locale"
  if [ -f /etc/locale.gen ] && grep -q 'de_DE.UTF-8' /etc/locale.gen; then
    $sudo sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  else
    echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  fi
  $sudo locale-gen >/dev/null 2>&1 || $sudo locale-gen de_DE.UTF-8 >/dev/null
fi
