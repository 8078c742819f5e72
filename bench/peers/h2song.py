#!/usr/bin/env python3
"""Writes the drum comparison for Hydrogen: a kit of the ZF838 load's 16
tones (3 s each, the same samples as bench_loads zf838-plain plays) and a
song at 80 BPM whose bars (3 s) each start 64 notes at once, four on every
tone, one instrument each, as ZF838's polyphonic pads take them.

    h2song.py DIR BARS NOTES      (NOTES 64, or 0 for the empty song)
"""
import math
import os
import struct
import sys

out, bars, notes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
kit = os.path.join(out, "kit")
os.makedirs(kit, exist_ok=True)
rate = 44100
frames = 3 * rate
for p in range(16):
    data = b"".join(struct.pack("<h", int(12000.0 * math.sin(i * (0.01 + 0.003 * p)))) for i in range(frames))
    with open(os.path.join(kit, "pad%02d.wav" % p), "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
                struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" +
                struct.pack("<I", len(data)) + data)


def instrument(i):
    return (f"<instrument><id>{i}</id><name>i{i}</name><volume>1</volume><isMuted>false</isMuted>"
            "<isSoloed>false</isSoloed><pan>0</pan><gain>1</gain><applyVelocity>true</applyVelocity>"
            "<filterActive>false</filterActive><filterCutoff>1</filterCutoff><filterResonance>0</filterResonance>"
            "<Attack>0</Attack><Decay>0</Decay><Sustain>1</Sustain><Release>1000</Release>"
            "<pitchOffset>0</pitchOffset><randomPitchFactor>0</randomPitchFactor><muteGroup>-1</muteGroup>"
            "<isStopNote>false</isStopNote><sampleSelectionAlgo>VELOCITY</sampleSelectionAlgo>"
            "<isHihat>-1</isHihat><lower_cc>0</lower_cc><higher_cc>127</higher_cc>"
            f"<midiOutChannel>-1</midiOutChannel><midiOutNote>{36 + i}</midiOutNote>"
            "<FX1Level>0</FX1Level><FX2Level>0</FX2Level><FX3Level>0</FX3Level><FX4Level>0</FX4Level>"
            "<instrumentComponent><component_id>0</component_id><gain>1</gain><layer>"
            f"<filename>{kit}/pad{i % 16:02d}.wav</filename><ismodified>false</ismodified><smode>forward</smode>"
            f"<startframe>0</startframe><loopframe>0</loopframe><loops>0</loops><endframe>{frames}</endframe>"
            "<userubber>0</userubber><rubberdivider>1</rubberdivider><rubberCsettings>4</rubberCsettings>"
            "<rubberPitch>0</rubberPitch><min>0</min><max>1</max><gain>1</gain><pitch>0</pitch>"
            "</layer></instrumentComponent></instrument>")


def note(i):
    return ("<note><position>0</position><leadlag>0</leadlag><velocity>0.8</velocity><pan>0</pan>"
            "<pitch>0</pitch><probability>1</probability><key>C0</key><length>-1</length>"
            f"<instrument>{i}</instrument><note_off>false</note_off></note>")


song = ('<?xml version="1.0" encoding="UTF-8"?>\n<song><version>1.2.0</version><bpm>80</bpm><volume>0.5</volume>'
        "<metronomeVolume>0.5</metronomeVolume><name>bench</name><author></author><notes></notes>"
        "<license></license><loopEnabled>false</loopEnabled><patternModeMode>true</patternModeMode>"
        "<playbackTrackFilename></playbackTrackFilename><playbackTrackEnabled>false</playbackTrackEnabled>"
        "<playbackTrackVolume>0</playbackTrackVolume><action_mode>0</action_mode><mode>song</mode>"
        "<pan_law_type>RATIO_STRAIGHT_POLYGONAL</pan_law_type><pan_law_k_norm>1.33333</pan_law_k_norm>"
        "<humanize_time>0</humanize_time><humanize_velocity>0</humanize_velocity><swing_factor>0</swing_factor>"
        "<componentList><drumkitComponent><id>0</id><name>Main</name><volume>1</volume></drumkitComponent>"
        "</componentList><instrumentList>" + "".join(instrument(i) for i in range(64)) + "</instrumentList>"
        "<patternList><pattern><name>P</name><category></category><size>192</size><denominator>4</denominator>"
        "<info></info><noteList>" + "".join(note(i) for i in range(notes)) + "</noteList></pattern></patternList>"
        "<virtualPatternList></virtualPatternList><patternSequence>" +
        "".join("<group><patternID>P</patternID></group>" for _ in range(bars)) +
        "</patternSequence><ladspa></ladspa></song>\n")
with open(os.path.join(out, "bench.h2song"), "w") as f:
    f.write(song)
