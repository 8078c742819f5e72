# Writing MIDI files from bash, for the demo and check scripts (sourced).
# Events are "tick status data1 data2" lines; files have one track at 480
# ticks a beat.

byte() { printf "\\$(printf '%03o' "$1")"; }
vlq() {
  local v=$1 stack=$(( $1 & 0x7F ))
  v=$(( v >> 7 ))
  while (( v > 0 )); do stack="$(( (v & 0x7F) | 0x80 )) $stack"; v=$(( v >> 7 )); done
  for b in $stack; do byte "$b"; done
}
u32() { byte $(( ($1 >> 24) & 255 )); byte $(( ($1 >> 16) & 255 )); byte $(( ($1 >> 8) & 255 )); byte $(( $1 & 255 )); }

# The events on stdin, already in order, as track bytes with delta times
# from tick 0. Leaves the last event's tick in $last, for the end of track.
midi_events() {
  last=0
  while read -r tick status d1 d2; do
    vlq $(( tick - last )); byte "$status"; byte "$d1"; byte "$d2"
    last=$tick
  done
}

# A file at $2 whose one track is the bytes in file $1.
midi_file() {
  {
    printf 'MThd'; u32 6; byte 0; byte 0; byte 0; byte 1; byte 1; byte 224
    printf 'MTrk'; u32 "$(stat -c %s "$1")"; cat "$1"
  } > "$2"
}
