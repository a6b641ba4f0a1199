#!/usr/bin/env bash
# Builds and tests Tarvex for another Debian architecture, in a root of that architecture run
# under qemu-user: scripts/test-arch.sh ARCH (arm64, armhf, i386, ppc64el, riscv64, s390x).
# The root is made once and kept under build/arch/ARCH; each run copies the tree in afresh.
set -euo pipefail
# In braces: read whole before it runs, so an edit of this file cannot reach a run under way.
{
cd "$(dirname "$0")/.."
top=$PWD

arch=${1:-}
case "$arch" in
  arm64) qemu=aarch64 ;;
  armhf) qemu=arm ;;
  i386) qemu="" ;;
  ppc64el) qemu=ppc64le ;;
  riscv64) qemu=riscv64 ;;
  s390x) qemu=s390x ;;
  *) echo "test-arch: name an architecture: arm64, armhf, i386, ppc64el, riscv64 or s390x" >&2
     exit 2 ;;
esac
# riscv64 became a release architecture with Debian 13.
default_suite=bookworm
[ "$arch" = riscv64 ] && default_suite=trixie
suite=${TARVEX_ARCH_SUITE:-$default_suite}

bash scripts/setup.sh arch

# qemu-user runs the root's programs through binfmt_misc, which a machine without systemd
# may not have mounted or enabled.
if [ -n "$qemu" ]; then
  [ -e /proc/sys/fs/binfmt_misc/status ] || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  [ -e "/proc/sys/fs/binfmt_misc/qemu-$qemu" ] || update-binfmts --enable "qemu-$qemu"
fi

cache=$top/build/arch/$arch
root=$cache/root
mkdir -p "$cache"

# arm64 runs the whole suite that needs no sanitizer and makes the package; the others the
# build, the pure tests and the program on Xvfb.
if [ "$arch" = arm64 ]; then groups=(build test package); else groups=(build arch-smoke); fi

if [ ! -e "$root/.tarvex-root-ready" ]; then
  echo "test-arch: making a $suite $arch root in $root (takes minutes)"
  # Never into a /dev or /proc that an ended run left mounted there.
  rm -rf --one-file-system "$root"
  debootstrap --arch="$arch" --variant=minbase "$suite" "$root" http://deb.debian.org/debian \
    >"$cache/debootstrap.log" 2>&1 || { tail -20 "$cache/debootstrap.log" >&2; exit 1; }
  touch "$root/.tarvex-root-ready"
fi

inroot() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
# unshare --mount, which the compositor tests run, makes "/" private, and that needs "/" to be
# a mount point: in a chroot it is one only when the root is mounted on itself.
mountpoint -q "$root" || { mount --bind "$root" "$root"; mounted+=("$root"); }
mountpoint -q "$root/proc" || { mount -t proc proc "$root/proc"; mounted+=("$root/proc"); }
mountpoint -q "$root/dev" || { mount --rbind /dev "$root/dev"; mounted+=("$root/dev"); }
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

echo "test-arch: copying the tree into the root"
rm -rf --one-file-system "$root/src"
mkdir -p "$root/src"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$root/src"

echo "test-arch: installing the build's packages in the root (${groups[*]})"
start=$SECONDS
inroot bash /src/scripts/setup.sh "${groups[@]}" >"$cache/setup.log" 2>&1 || { tail -30 "$cache/setup.log" >&2; exit 1; }
echo "test-arch: packages ready in $((SECONDS - start)) s"

# arm64 builds everything a Release build has. Elsewhere: the program, and the tests of the
# scene, the textures and picture decoding, the icon writer, the labels and the program's
# window, picture and labels. The tests asked for by name: left to themselves they are built only
# where Google Benchmark is installed too, which only arm64's root has.
options=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON)
targets=(all)
smoke=(
  "LC_ALL=C ./scene_tests"
  "LC_ALL=de_DE.UTF-8 ./scene_locale_tests"
  "./textures_test"
  "./textures_gl_test"
  "./tools_test"
  "./platform_test --gtest_filter=Label*"
  "./e2e_program_test --gtest_filter=Picture.*:Labels.*"
)
if [ "$arch" != arm64 ]; then
  options+=(-DTARVEX_BENCH=OFF)
  targets=(tarvex glass_jpg scene_tests scene_locale_tests textures_test textures_gl_test tools_test
           platform_test e2e_program_test)
fi
# i386 has the x87 too: the software type is held to it there as well.
if [ "$arch" = i386 ]; then
  targets+=(scene_soft_tests soft_extended_tests)
  smoke+=("LC_ALL=C ./scene_soft_tests" "./soft_extended_tests")
fi
echo "test-arch: building ${targets[*]}"
start=$SECONDS
inroot cmake -S /src -B /src/build -G Ninja "${options[@]}" >"$cache/build.log" 2>&1 &&
  inroot cmake --build /src/build -j "${TARVEX_ARCH_JOBS:-6}" --target "${targets[@]}" >>"$cache/build.log" 2>&1 ||
  { tail -40 "$cache/build.log" >&2; exit 1; }
echo "test-arch: built in $((SECONDS - start)) s"

# Sanitizers do not run under qemu-user (their shadow memory cannot be mapped there), so arm64
# runs the whole suite of a build without them, less what cannot run under an emulator at all
# (the same tests run natively in scripts/test.sh). Each is said with its reason in the output.
unemulated=() slow=()
leave_out() { unemulated+=("$1"); echo "test-arch: left out under emulation: $1 ($2)"; }
# Slower than their own time-out under emulation, which ctest would stop them at: they run
# after ctest, by themselves and without it.
run_alone() { slow+=("$1"); echo "test-arch: run alone, outside ctest's time-out: $1 ($2)"; }
echo "test-arch: testing"
start=$SECONDS
status=0
if [ "$arch" = arm64 ]; then
  leave_out '(ProgramDeath|TheProgramsGuardian|UserChoice|RearrangedWhileSwitched|TwoInstances)OnXorg\.' \
    "qemu-user refuses prctl(PR_SET_CHILD_SUBREAPER), through which these tests take in the guardian whose program died, to wait for its end"
  leave_out 'Compositors/OnXwayland\.' \
    "under qemu-user nsenter cannot join the compositor's mount namespace (the kernel lets only a process of one thread do that, and qemu-user runs a thread of its own), and these tests reach its Xwayland through it"
  leave_out '^package\.Starts/Installed\.' \
    "under binfmt /proc/PID/exe of every process is the emulator, not the installed program these tests look for there"
  run_alone 'rendering_tests --gtest_filter=AimProbe.SweepOverTheClientAreaFindsPointsOnTheWalls' \
    "a frame per sampled pixel, each drawn by llvmpipe under qemu"
  excluded=$(IFS='|'; echo "${unemulated[*]}|${slow[*]#* --gtest_filter=}")
  smoke=("ctest --output-on-failure -j ${TARVEX_ARCH_JOBS:-6} --timeout 3000 -E '$excluded'")
  for command in "${slow[@]}"; do smoke+=("timeout 3000 ./$command"); done
fi
# llvmpipe's 32-bit ARM code under qemu-arm draws the textured walls dark; Mesa's softpipe,
# without generated code, draws them as on the processor itself.
driver=()
[ "$arch" = armhf ] && driver=(GALLIUM_DRIVER=softpipe)
inroot "${driver[@]}" bash -s "${smoke[@]}" >"$cache/test.log" 2>&1 <<'IN_ROOT' || status=$?
set -uo pipefail
cd /src/build
. /src/scripts/xserver.sh
start_xvfb 1280x1024x24 /src/build/xvfb.log
trap stop_xvfb EXIT
failed=0
for command in "$@"; do
  echo "test-arch: $command"
  eval "$command" || { echo "test-arch: FAILED: $command"; failed=1; }
done
# The labels at a few points of the walls, for a person to read.
./tarvex & program=$!
sleep 20
# With no window manager the 466 x 353 client area is centred on the 1280 x 1024 screen.
for point in "233 176" "120 200" "350 120"; do
  set -- $point
  xdotool mousemove $((407 + $1)) $((335 + $2)) || true
  sleep 5
  import -window root "/src/build/labels-$1-$2.png" || true
done
kill "$program"; wait "$program" || true
exit "$failed"
IN_ROOT
tail -5 "$cache/test.log"
cp "$root"/src/build/labels-*.png "$cache/" 2>/dev/null || true
echo "test-arch: tests ran in $((SECONDS - start)) s (log: $cache/test.log)"
exit "$status"
}
