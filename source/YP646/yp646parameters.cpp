/*
 * Holds the 33-entry parameter table and turns a normalised value into an engine value and then
 * into display text. computeEngineValue must run first, since formatDisplay only reads its
 * EngineValue and the sample rate. Controllers 75..98 and 7 map to parameter indices. Storage
 * slots differ from indices only by the swap of 16 and 17. The program record keeps each value as
 * a relaxed atomic in storage order, reached through storageSlot.
 */
#include "YP646/yp646parameters.h"

#include "YP646/yp646synth.h"
#include "YP646/yp646tablephase.h"

#include "PluginFramework/PatchMemory/zorvparameter.h"

#include <cstdio>
#include <cstring>

namespace yp646 {

namespace {

const char* const kBlanks = "        ";

// "%d" (bSign: "%+d") into a buffer of any size, cut as printf cuts it.
void formatWhole(char* strText, size_t nSize, int n, bool bSign = false)
{
    // Twelve bytes hold any int in either form, for example -2147483648 with its terminator;
    // zorvCopyText then cuts to nSize.
    char strDigits[12];
    zorvFormatWhole(strDigits, n, bSign);
    zorvCopyText(strText, strDigits, nSize);
}

// Per entry: name, label, normalised default, integer engine value, global. The defaults are the
// 0..1 values every new program starts from.
const ParameterInfo kParameters[kNumParameters] = {
    {"VCO1 Lev", "%", 1.0f, false, false},         {"VCO1 Wav", kBlanks, 0.0f, true, false},
    {"VCO1 Trn", "Semitones", 0.5f, true, true},   {"VCO1 Det", "Cents", 0.5f, true, true},
    {"VCO1 PMD", "%", 0.5f, false, false},         {"VCO1 PW ", "Ratio", 0.5f, false, false},
    {"VCO1 PWM", "%", 0.5f, false, false},         {"VCO2 Lev", "%", 1.0f, false, false},
    {"VCO2 Wav", kBlanks, 0.0f, true, false},      {"VCO2 Trn", "Semitones", 0.5f, true, true},
    {"VCO2 Det", "Cents", 0.5f, true, true},       {"VCO2 PMD", "%", 0.5f, false, false},
    {"VCO2 PW ", "Ratio", 0.5f, false, false},     {"VCO2 PWM", "%", 0.5f, false, false},
    {"VCF Cut", "%", 1.0f, true, false},           {"VCF Res", "%", 0.0f, true, false},
    {"VCF EG", "%", 0.5f, false, false},           {"VCF LFO", "%", 0.5f, false, false},
    {"EG1 Attk", "Ms", 0.0f, true, false},         {"EG1 Dcay", "Ms", 0.0f, true, false},
    {"EG1 Sust", "%", 1.0f, false, false},         {"EG1 Rels", "Ms", 0.0f, true, false},
    {"EG1 Vel ", "%", 0.0f, false, false},         {"EG2 Attk", "Ms", 0.0f, true, false},
    {"EG2 Dcay", "Ms", 0.0f, true, false},         {"EG2 Sust", "%", 1.0f, false, false},
    {"EG2 Rels", "Ms", 0.0f, true, false},         {"EG2 Vel ", "%", 0.0f, false, false},
    {"LFO Wave", kBlanks, 0.0f, true, true},       {"LFO Freq", "Hz", 0.0f, false, true},
    {"MaxVoices", kBlanks, 1.0f, true, true},      {"Bend Rnge", "Semitones", 0.12f, true, true},
    {"Main Vol", "%", 0.5f, false, true},
};

// Controllers 75..98 in order.
const int kControllerMap[24] = {0,  4,  5,  6,  7,  11, 12, 13, 14, 15, 16, 17,
                                18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 32};

const char* const kOscWaveWords[4] = {"SAW", "SQU", "TRI", "SIN"};
// In the order of the LFO's wave values 1..4 (lfoShapeForWave).
const char* const kLfoWaveWords[5] = {"OFF     ", "SIN     ", "SAW     ", "SQU     ", "TRI      "};

} // namespace

const ParameterInfo& parameterInfo(int nIndex) { return kParameters[nIndex]; }

float cleanValue(int nIndex, float fValue)
{
    // True only for NaN; infinities fall through to the clamps below.
    if (fValue != fValue)
        return kParameters[nIndex].defaultValue;
    if (fValue < 0.0f)
        return 0.0f;
    if (fValue > 1.0f)
        return 1.0f;
    return fValue;
}

int storageSlot(int nIndex)
{
    // The swap is its own inverse, which is why parameterOfSlot reuses it: slot 16 holds parameter
    // 17 and slot 17 holds parameter 16.
    if (nIndex == 16)
        return 17;
    if (nIndex == 17)
        return 16;
    return nIndex;
}

int parameterOfSlot(int nSlot) { return storageSlot(nSlot); }

int parameterForController(int nController)
{
    if (nController == 7)
        return kMainVolume;
    // Controller 75 maps to parameter 0 (VCO1 Lev), 79 to 7 (VCO2 Lev) and 98 to 32 (Main Vol).
    if (nController >= 75 && nController <= 98)
        return kControllerMap[nController - 75];
    return -1;
}

EngineValue computeEngineValue(int nIndex, float fValue, float fSampleRate)
{
    const double v = fValue;
    // Samples per millisecond: 44.1 at 44100 Hz.
    const double fMs = (double)fSampleRate * 0.001;
    EngineValue e;
    switch (nIndex)
    {
    case kVco1Level:
    case kVco2Level:
        e.value = v * 0.33;
        break;
    case kVco1Wave:
    case kVco2Wave:
        e.intValue = (int)(v * 3);
        break;
    case kVco1Transpose:
    case kVco2Transpose:
        // Truncation toward zero: 0.75 gives 6 semitones, 600 cents; 0.49 gives (int)-0.24 = 0.
        e.intValue = (int)((v - 0.5) * 24) * 100;
        break;
    case kVco1Detune:
    case kVco2Detune:
        e.intValue = (int)((v - 0.5) * 200);
        break;
    case kVco1PitchMod:
    case kVco1Pwm:
    case kVco2PitchMod:
    case kVco2Pwm:
    case kVcfEg:
    case kVcfLfo:
        e.value = (v - 0.5) * 2;
        break;
    case kVco1PulseWidth:
    case kVco2PulseWidth:
    case kEg1Sustain:
    case kEg1Velocity:
    case kEg2Sustain:
    case kEg2Velocity:
    case kMainVolume:
        e.value = v;
        break;
    case kVcfCutoff:
        // At 1.0 this reaches 446, not 496, so the top tenth of the cutoff rows is never selected
        // here.
        e.intValue = (int)(v * 0.9 * 496);
        break;
    case kVcfResonance:
        // 0..128 matches the 129 Q steps of voiceFilterSpecification.
        e.intValue = (int)(v * 128);
        break;
    case kEg1Attack:
    case kEg2Attack:
        // In samples: at 44100 Hz, 0 gives 44 (1 ms) and 1 gives 5000·44.1 = 220500 (5 s).
        e.intValue = (int)(v * v * 4999 * fMs + fMs);
        break;
    case kEg1Decay:
    case kEg2Decay:
        e.intValue = (int)(v * v * 7999 * fMs + fMs);
        break;
    case kEg1Release:
    case kEg2Release:
        // At 44100 Hz, 0 still gives 441 samples (10 ms).
        e.intValue = (int)((v * v * 7990 + 10) * fMs);
        break;
    case kLfoWave:
        e.intValue = (int)(v * 4);
        break;
    case kLfoFrequency:
        // A fourth-power curve from 0.01 to 20 Hz: 0.5 gives 0.0625·19.99 + 0.01 ≈ 1.26 Hz.
        e.value = v * v * v * v * 19.99 + 0.01;
        break;
    case kMaxVoices:
        // 1 to 16 voices.
        e.intValue = (int)(v * 15 + 1);
        break;
    case kBendRange:
        // Whole semitones in cents: the default 0.12 gives (int)2.32 = 2, so 200.
        e.intValue = (int)(v * 11 + 1) * 100;
        break;
    default:
        break;
    }
    return e;
}

void formatDisplay(int nIndex, const EngineValue& e, float fSampleRate, char* strText, size_t nSize)
{
    if (strText == nullptr || nSize == 0)
        return;
    // Empty text remains for out-of-range word indices and unknown parameters.
    strText[0] = '\0';
    const double fMs = (double)fSampleRate * 0.001;
    switch (nIndex)
    {
    case kVco1Level:
    case kVco2Level:
        // 0.33·303 = 99.99, so full level displays as about 100.
        zorvFormatTenths(strText, nSize, e.value * 303);
        break;
    case kVco1Wave:
    case kVco2Wave:
        if (e.intValue >= 0 && e.intValue <= 3)
            zorvCopyText(strText, kOscWaveWords[e.intValue], nSize);
        break;
    case kVco1Transpose:
    case kVco2Transpose:
    case kBendRange:
        // Back from cents to semitones, with a sign.
        formatWhole(strText, nSize, e.intValue / 100, true);
        break;
    case kVco1Detune:
    case kVco2Detune:
        formatWhole(strText, nSize, e.intValue, true);
        break;
    case kVco1PitchMod:
    case kVco1Pwm:
    case kVco2PitchMod:
    case kVco2Pwm:
    case kVcfEg:
    case kVcfLfo:
        zorvFormatTenths(strText, nSize, e.value * 100, true);
        break;
    case kVco1PulseWidth:
    case kVco2PulseWidth:
        // Pulse ratio as percentages, 0.5 giving 50:50.
        std::snprintf(strText, nSize, "%d:%d", (int)(e.value * 100), (int)(100 - e.value * 100));
        break;
    case kVcfCutoff:
        // Scaled so the highest reachable index, 446, shows about 99.9.
        zorvFormatTenths(strText, nSize, e.intValue / 496.0 * 111.1111);
        break;
    case kVcfResonance:
        zorvFormatTenths(strText, nSize, e.intValue / 128.0 * 100);
        break;
    case kEg1Attack:
    case kEg1Decay:
    case kEg1Release:
    case kEg2Attack:
    case kEg2Decay:
    case kEg2Release:
        // Samples back to milliseconds: 220500 at 44.1 per ms shows 5000; a zero rate shows 0.
        formatWhole(strText, nSize, fMs > 0.0 ? (int)(e.intValue / fMs) : 0);
        break;
    case kEg1Sustain:
    case kEg1Velocity:
    case kEg2Sustain:
    case kEg2Velocity:
    case kMainVolume:
        zorvFormatTenths(strText, nSize, e.value * 100);
        break;
    case kLfoWave:
        if (e.intValue >= 0 && e.intValue <= 4)
            zorvCopyText(strText, kLfoWaveWords[e.intValue], nSize);
        break;
    case kLfoFrequency:
    {
        // What the LFO plays: its whole phase steps fall short of the value,
        // by half at the slowest setting, so the slow end shows three decimals.
        double f = e.value;
        if (fSampleRate > 0.0f)
        {
            const double fSizeToRate = (double)kLfoTableSize / (int)fSampleRate;
            f = phaseIncrement(e.value, fSizeToRate) / (fSizeToRate * M_ACCURACY);
        }
        if (f < 1.0)
            std::snprintf(strText, nSize, "%.3f", f);
        else
            zorvFormatHundredths(strText, nSize, f);
        break;
    }
    case kMaxVoices:
        formatWhole(strText, nSize, e.intValue);
        break;
    default:
        break;
    }
}

CZorvYP646Program::CZorvYP646Program()
{
    for (int i = 0; i < kNumParameters; ++i)
        setValue(i, kParameters[i].defaultValue);
    std::memset(name, 0, sizeof(name));
    // The buffer is zeroed first, so the bytes after the name are zero too.
    std::strcpy(name, "Empty");
}

void CZorvYP646Program::copyFrom(const CZorvYP646Program& other)
{
    for (int s = 0; s < kNumParameters; ++s)
        values[s].store(other.values[s].load(std::memory_order_relaxed), std::memory_order_relaxed);
    std::memcpy(name, other.name, sizeof(name));
}

} // namespace yp646
