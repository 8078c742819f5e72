#!/usr/bin/env bash
# The aarch64 stage: cross-compiles the four bundles and zorvhost for 64-bit
# ARM Linux with Debian's cross compiler (build-aarch64) and with clang for the
# same target (build-aarch64-clang), renders each instrument's demo, and two
# short pieces that reach the code only aarch64 builds compile, with them
# under qemu-user from the same inputs as the build machine's render, and
# compares each render with the build machine's (x86-64): the same notes,
# within the rounding of another vector unit. Where the arm64 libraries cannot
# be installed, compiles every translation unit instead, and says so. Prints
# its time; exits non-zero on any failure.
set -euo pipefail
. "$(dirname "$0")/common/args.sh"
script_args "usage: scripts/aarch64.sh [BUILD_DIR]
Cross-compiles the four bundles and zorvhost for 64-bit ARM Linux (GCC in
build-aarch64, clang in build-aarch64-clang), renders the demos under
qemu-user and compares them with this machine's renders. BUILD_DIR (default:
build-test) is this machine's build folder. Runs scripts/setup.sh --aarch64,
which adds the arm64 architecture to the package manager." 1 "$@"
cd "$(dirname "$0")/.."
started=$(date +%s)

bash scripts/setup.sh --aarch64 --no-dialogs
for tool in aarch64-linux-gnu-g++ qemu-aarch64; do
  command -v "$tool" >/dev/null || { echo "aarch64: $tool is not installed" >&2; exit 1; }
done
arm64_libs=(libcairo2-dev:arm64 libx11-dev:arm64)
linked=1
for p in "${arm64_libs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || linked=0
done

jobs=$(nproc)
targets=(QJ717 ZF838 YP646 YP959 zorvhost)
# The build machine's build folder: test.sh's own unless another is named.
native_dir="${1:-build-test}"
native="$PWD/$native_dir"

# The build machine's build (test.sh's, so nothing is built twice): the
# generators the cross builds run, and what the demo renders need.
cmake -S . -B "$native_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$native_dir" -j "$jobs" --target "${targets[@]}" zorvpictures zorvembed yp959tables \
  qj717bank zf838kit yp646midi

# Without the arm64 libraries the build machine's pkg-config gives the same
# headers, so every file compiles; nothing links.
if [ $linked = 1 ]; then pkg_config=aarch64-linux-gnu-pkg-config; else pkg_config=pkg-config; fi
pkg_config=$(command -v "$pkg_config")

# Builds the targets in build folder $1, or without the libraries only their
# objects: every file each target compiles, none of its links. The code is
# RelWithDebInfo's; the debug information, which nothing here reads, is left
# out to save compile time.
build_aarch64() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
    -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DZORV_GENERATORS_DIR="$native" \
    -DPKG_CONFIG_EXECUTABLE="$pkg_config" --no-warn-unused-cli "$@" >/dev/null
  if [ $linked = 1 ]; then
    cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
  else
    local objects
    mapfile -t objects < <(ninja -C "$dir" -t commands "${targets[@]}" | grep -oE ' -o [^ ]+\.o( |$)' | awk '{print $2}')
    echo "aarch64: compiling ${#objects[@]} files in $dir"
    ninja -C "$dir" -j "$jobs" "${objects[@]}"
  fi
}

gcc_started=$(date +%s)
build_aarch64 build-aarch64
clang_started=$(date +%s)
build_aarch64 build-aarch64-clang -DZORV_AARCH64_CLANG=ON
clang_ended=$(date +%s)

if [ $linked = 0 ]; then
  echo "aarch64: the arm64 libraries (${arm64_libs[*]}) could not be installed: every translation" \
    "unit of ${targets[*]} compiled for aarch64 with GCC and clang; nothing linked or rendered"
  echo "aarch64: the stage took $(( $(date +%s) - started )) s"
  exit 0
fi

# The renders: each demo script runs once with a zorvhost that renders with
# the build machine's host and bundle, then with each aarch64 build's under
# qemu, from the same inputs (the demo's noise drums differ on every run),
# into OUT.<build folder>.wav beside OUT.wav. The aarch64 zorvhost checks
# that no call into a bundle leaves the host's floating-point control
# register (FPCR) changed (ZORVHOST_CHECK_FP_CONTROL): the bundles set
# flush-to-zero for their own work and must put the host's mode back.
demo="$PWD/build-aarch64/demo"
rm -rf "$demo"
mkdir -p "$demo/host/tools/host" "$demo/host/bench" "$demo/out"
ln -s "$native/plugins" "$demo/host/plugins"
ln -s "$native/tools/qj717bank" "$native/tools/zf838kit" "$demo/host/tools/"
ln -s "$native/bench/yp646" "$demo/host/bench/"
cat >"$demo/host/tools/host/zorvhost" <<'EOF'
#!/usr/bin/env bash
set -euo pipefail
"$ZORV_NATIVE/tools/host/zorvhost" "$@"
for cross in $ZORV_CROSS_BUILDS; do
  args=("$@")
  for i in "${!args[@]}"; do
    case "${args[$i]}" in
      *.so) args[$i]="$cross/plugins/${args[$i]##*/}" ;;
      --out) args[$(( i + 1 ))]="${args[$(( i + 1 ))]%.wav}.${cross##*/}.wav" ;;
    esac
  done
  ZORVHOST_CHECK_FP_CONTROL=1 qemu-aarch64 -L /usr/aarch64-linux-gnu "$cross/tools/host/zorvhost" "${args[@]}"
done
EOF
chmod +x "$demo/host/tools/host/zorvhost"
export ZORV_NATIVE="$native" ZORV_CROSS_BUILDS="$PWD/build-aarch64 $PWD/build-aarch64-clang"
renders_started=$(date +%s)
for script in tools/demo/render-*.sh; do
  bash "$script" "$demo/host" "$demo/out" >/dev/null
done

# What the demos leave out of the code that differs on aarch64 (grep
# __aarch64__, __x86_64__, __SSE and the clone attributes in source/): ZF838
# finds where a pad's pitch and filter envelopes move its table steps with
# its own vector compares, which only a kit with those envelopes on reaches,
# and QJ717's timbres render through the clone-built loop with one filter
# section, two or none, which a moving cutoff and resonance stress. Short
# pieces of our own, from the same tools, through the same wrapper. (The
# flush of denormals is aarch64's own too, but what it changes lies far
# below any tolerance a render can be held to.)
checks="$demo/checks"
mkdir -p "$checks"
source tools/demo/midifile.sh
mono16=(-r 44100 -b 16 -c 1 -e signed-integer)
sox -n "${mono16[@]}" "$checks/saw.wav" synth 0.8 sawtooth 110 fade q 0.002 0.8 0.2 gain -3
sox -n "${mono16[@]}" "$checks/square.wav" synth 0.6 square 220 fade q 0.002 0.6 0.2 gain -6
sox -n "${mono16[@]}" "$checks/tone.wav" synth 1 sawtooth 220 gain -6
# Writes the MIDI file $1 from "tick status data1 data2" lines on stdin, in order.
write_midi() {
  midi_events > "$1.track"
  { cat "$1.track"; vlq 480; byte 255; byte 47; byte 0; } > "$1.bin"
  midi_file "$1.bin" "$1"
  rm -f "$1.track" "$1.bin"
}

# ZF838: pad 1 a saw whose pitch falls onto its note and whose resonant
# low-pass closes, pad 2 a square whose pitch rises and whose high-pass opens
# after an attack, both following velocity; pad N's parameter k is
# 26 x (N - 1) + k (5 VSO Trn ... 10 VSO EG, 11 VCF Type ... 17 VCF EG).
pad() { local base=$(( 26 * ($1 - 1) )); shift; for kv in "$@"; do echo "--param $(( base + ${kv%=*} ))=${kv#*=}"; done; }
"$native/tools/zf838kit/zf838kit" "$checks/envelopes.838" \
  --pad 1="$checks/saw.wav" --pad 2="$checks/square.wav" \
  $(pad 1 8=0.35 9=0.5 10=0.9 11=0 12=0.45 13=0.6 15=0.4 16=0.5 17=0.85) \
  $(pad 2 7=0.3 8=0.45 10=0.2 11=1 12=0.3 13=0.4 14=0.25 15=0.5 17=0.15) >/dev/null
for i in 0 1 2 3 4 5 6 7; do
  echo "$(( i * 240 )) 144 $(( 36 + i % 2 )) $(( 60 + i * 9 ))"
  echo "$(( i * 240 + 200 )) 128 $(( 36 + i % 2 )) 0"
done | write_midi "$checks/envelopes.mid"
ZORV_HEADLESS=1 "$demo/host/tools/host/zorvhost" render "$native/plugins/ZF838.so" \
  --midi "$checks/envelopes.mid" --chunk-in "$checks/envelopes.838" --out "$demo/out/zf838-envelopes.wav" \
  --tail 0.5 >/dev/null

# QJ717: timbre 1 a band-pass (one section) with a square LFO on cutoff and
# resonance, timbre 2 a 24 dB low-pass (two) with a saw LFO on the resonance
# and its envelope on both, timbre 3 no filter; timbre t's synth parameter k
# is 145 + 35t + k (6 VCF Type, 7 Cut, 8 Q, 9 EG, 10 LFO, 12 Q EG, 13 Q LFO,
# 21 EG2 Decy, 22 EG2 Sust, 26 LFO Wave, 28 LFO Freq).
part() { local base=$(( 145 + 35 * $1 )); shift; for kv in "$@"; do echo "--param $(( base + ${kv%=*} ))=${kv#*=}"; done; }
"$native/tools/qj717bank/qj717bank" --out "$checks/filters.717" \
  --zone "$checks/tone.wav:0:0:127:57" --zone "$checks/tone.wav:1:0:127:57" --zone "$checks/tone.wav:2:0:127:57" \
  $(part 0 6=0.3 7=0.5 8=0.6 10=0.85 13=0.9 26=0.5 28=0.7) \
  $(part 1 6=0.55 7=0.35 8=0.5 9=0.8 12=0.7 13=0.8 21=0.3 22=0.2 26=0.25 28=0.6) \
  $(part 2 6=0 26=0.75 28=0.5) >/dev/null
for i in 0 1 2 3; do
  t=$(( i * 480 ))
  echo "$t 144 $(( 57 + i * 2 )) 100"; echo "$t 145 $(( 45 + i )) 110"; echo "$(( t + 120 )) 146 $(( 69 + i )) 80"
  echo "$(( t + 420 )) 128 $(( 57 + i * 2 )) 0"; echo "$(( t + 440 )) 129 $(( 45 + i )) 0"; echo "$(( t + 460 )) 130 $(( 69 + i )) 0"
done | write_midi "$checks/filters.mid"
ZORV_HEADLESS=1 "$demo/host/tools/host/zorvhost" render "$native/plugins/QJ717.so" \
  --midi "$checks/filters.mid" --chunk-in "$checks/filters.717" --out "$demo/out/qj717-filters.wav" \
  --tail 0.5 >/dev/null

# The calls the renders make few of, under the same check: every parameter
# read with its texts (info), and parameter writes between blocks.
for cross in $ZORV_CROSS_BUILDS; do
  for bundle in QJ717 ZF838 YP646 YP959; do
    ZORVHOST_CHECK_FP_CONTROL=1 qemu-aarch64 -L /usr/aarch64-linux-gnu "$cross/tools/host/zorvhost" info \
      "$cross/plugins/$bundle.so" >/dev/null
    # (Its note that QJ717 and ZF838 rendered silence without a bank or kit
    # is left out; an error is shown.)
    err=$(ZORVHOST_CHECK_FP_CONTROL=1 qemu-aarch64 -L /usr/aarch64-linux-gnu "$cross/tools/host/zorvhost" render \
      "$cross/plugins/$bundle.so" --midi "$checks/envelopes.mid" --param 1=0.3 --param 2=0.7 --tail 0.1 \
      --out /dev/null 2>&1 >/dev/null) || { echo "$err" >&2; exit 1; }
  done
done
echo "aarch64: every call into the four bundles left the host's FPCR as it was"
renders_ended=$(date +%s)

# The comparison. Another vector unit changes only roundings: NEON's lanes
# and fused multiply-adds where GCC and clang contract a product and a sum,
# and the C library's own rounding of exp, sin, pow. Those stay near a float's
# last bit (about 1e-9 here); a wrong note, a lost voice or an event a sample
# early differs by the order of the signal itself (1e-2 and more). The
# tolerance, 2^-15, is one step of a 16-bit export: no 16-bit copy of a render
# within it differs by more than its last bit.
tolerance=3.0517578125e-05
cat >"$demo/wavdiff.cpp" <<'EOF'
// wavdiff REFERENCE.wav OTHER.wav TOLERANCE: the largest absolute difference
// between two float WAV files of the same shape and where it falls; exits 1
// when the shapes differ or the difference exceeds TOLERANCE.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

struct Wav
{
    int channels = 0;
    std::vector<float> samples;
};

static uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
static uint16_t le16(const unsigned char* p) { return (uint16_t)(p[0] | p[1] << 8); }

static bool readWav(const char* path, Wav& wav)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(&bytes[8], "WAVE", 4) != 0)
        return false;
    bool bFloat = false;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const uint64_t size = le32(&bytes[at + 4]);
        const unsigned char* body = &bytes[at + 8];
        if (at + 8 + size > bytes.size())
            return false;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16)
        {
            // 32-bit float: format 3, or the extensible format with format 3 inside.
            const uint16_t tag = le16(body);
            wav.channels = le16(body + 2);
            bFloat = le16(body + 14) == 32 && (tag == 3 || (tag == 0xFFFE && size >= 26 && le16(body + 24) == 3));
        }
        else if (std::memcmp(&bytes[at], "data", 4) == 0)
        {
            if (!bFloat || wav.channels <= 0)
                return false;
            wav.samples.resize(size / 4);
            std::memcpy(wav.samples.data(), body, wav.samples.size() * 4);
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: wavdiff REFERENCE.wav OTHER.wav TOLERANCE\n");
        return 2;
    }
    Wav a, b;
    if (!readWav(argv[1], a) || !readWav(argv[2], b))
    {
        std::fprintf(stderr, "wavdiff: %s or %s is not a float WAV file\n", argv[1], argv[2]);
        return 2;
    }
    const size_t framesA = a.samples.size() / a.channels, framesB = b.samples.size() / b.channels;
    if (a.channels != b.channels || framesA != framesB)
    {
        std::printf("%d channels and %zu frames against %d and %zu: not the same render\n", a.channels, framesA,
                    b.channels, framesB);
        return 1;
    }
    const double tolerance = std::atof(argv[3]);
    double peak = 0, largest = 0;
    size_t where = 0, differing = 0;
    for (size_t i = 0; i < a.samples.size(); i++)
    {
        const double d = std::fabs((double)a.samples[i] - (double)b.samples[i]);
        peak = std::fmax(peak, std::fabs((double)a.samples[i]));
        differing += d != 0;
        if (!(d <= largest))
        {
            largest = std::isnan(d) ? INFINITY : d;
            where = i;
        }
    }
    std::printf("%zu frames, peak %.3f, %zu samples differ, the largest by %.3g", framesA, peak, differing, largest);
    if (largest > 0)
        std::printf(" (%.0f dB below the peak, frame %zu)", 20 * std::log10(peak / largest), where / a.channels);
    std::printf(": %s %.3g\n", largest <= tolerance ? "within" : "OVER the tolerance", tolerance);
    std::printf("largest %.17g\n", largest);
    return largest <= tolerance ? 0 : 1;
}
EOF
g++ -std=c++17 -O2 -Wall -Wextra -Werror -o "$demo/wavdiff" "$demo/wavdiff.cpp"

status=0
largest=0
for reference in "$demo"/out/*.wav; do
  case "$reference" in *.build-aarch64*.wav) continue ;; esac
  for cross in $ZORV_CROSS_BUILDS; do
    other="${reference%.wav}.${cross##*/}.wav"
    result=$("$demo/wavdiff" "$reference" "$other" "$tolerance") || status=1
    echo "aarch64: $(basename "$reference" .wav), ${cross##*/}: $(head -1 <<< "$result")"
    value=$(sed -n 's/^largest //p' <<< "$result")
    largest=$(awk -v a="$largest" -v b="${value:-inf}" 'BEGIN { print (b + 0 > a + 0) ? b : a }')
  done
done
echo "aarch64: the largest difference from the x86-64 renders: $largest (tolerance $tolerance)"
echo "aarch64: the stage took $(( $(date +%s) - started )) s (GCC build $(( clang_started - gcc_started )) s," \
  "clang build $(( clang_ended - clang_started )) s, renders $(( renders_ended - renders_started )) s)"
if [ $status -ne 0 ]; then
  echo "aarch64: an aarch64 render differs from the x86-64 render (see above)" >&2
  exit 1
fi
