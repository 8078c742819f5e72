// The YP646's 33 parameters: names, labels, defaults, how a normalised value
// becomes an engine value, how that value is displayed, who receives it and
// which MIDI controller moves it; and the program record the host stores.
#pragma once

#include <atomic>
#include <cstddef>

namespace yp646 {

constexpr int kNumParameters = 33;
constexpr int kNumPrograms = 32;
constexpr int kProgramNameSize = 24;  // 23 characters and the terminator

enum eParameter
{
    kVco1Level = 0, kVco1Wave, kVco1Transpose, kVco1Detune, kVco1PitchMod, kVco1PulseWidth, kVco1Pwm,
    kVco2Level, kVco2Wave, kVco2Transpose, kVco2Detune, kVco2PitchMod, kVco2PulseWidth, kVco2Pwm,
    kVcfCutoff, kVcfResonance, kVcfEg, kVcfLfo,
    kEg1Attack, kEg1Decay, kEg1Sustain, kEg1Release, kEg1Velocity,
    kEg2Attack, kEg2Decay, kEg2Sustain, kEg2Release, kEg2Velocity,
    kLfoWave, kLfoFrequency, kMaxVoices, kBendRange, kMainVolume
};

struct ParameterInfo
{
    const char* name;
    const char* label;
    float defaultValue;
    bool isInteger;  // the engine value is an int (else a double)
    bool isGlobal;   // goes to the engine (else to the voices)
};

const ParameterInfo& parameterInfo(int nIndex);  // nIndex 0..32

// An engine value: the int or the double of the table.
struct EngineValue
{
    double value = 0.0;
    int intValue = 0;
};

// The engine value of normalised fValue (0..1) at the sample rate.
EngineValue computeEngineValue(int nIndex, float fValue, float fSampleRate);
// The display of an engine value, at most nSize bytes with the terminator.
void formatDisplay(int nIndex, const EngineValue& engine, float fSampleRate, char* strText, size_t nSize);

// Normalised values from outside: NaN becomes the default, the rest is held
// to 0..1.
float cleanValue(int nIndex, float fValue);

// Parameters 16 and 17 trade places in a program's storage.
int storageSlot(int nIndex);
int parameterOfSlot(int nSlot);

// The parameter MIDI controller nController moves, or -1 (controllers 75..98;
// controller 7 is Main Vol too).
int parameterForController(int nController);

// One program: the values in storage order and a name.
struct CZorvYP646Program
{
    CZorvYP646Program();
    void copyFrom(const CZorvYP646Program& other);
    float getValue(int nIndex) const { return values[storageSlot(nIndex)].load(std::memory_order_relaxed); }
    void setValue(int nIndex, float fValue) { values[storageSlot(nIndex)].store(fValue, std::memory_order_relaxed); }

    std::atomic<float> values[kNumParameters];
    char name[kProgramNameSize];
};

} // namespace yp646
