// The QJ717 full load played by FluidSynth's library, for a comparison in the
// same run: the same looping tone (220 Hz plus half of 1330 Hz, 4 s, 16 bit),
// 32 notes (40..71, velocity 100) on each of 16 channels = 512 sustained
// voices, its low-pass filter and both LFOs on (one to pitch, one to the
// cutoff), reverb and chorus off, one thread, 44100 Hz in blocks of 512.
// FluidSynth's filter is one two-pole section where the QJ717 load runs two.
//
//   bench_fluidsynth         renders 0.5 s inside bench_measured() and prints
//                            the voice-samples (bench/callgrind.sh counts it)
//   bench_fluidsynth voices=V channels=P interp=linear|default key=0|1
//                    block=B idle=0|1 seconds=S lfo=HZ
//                            bench/peers.sh's cases, as bench_loads qj717-case
//                            plays them: V voices spread over P channels
//                            (notes 40 up on each), linear or FluidSynth's
//                            default interpolation, the cutoff following the
//                            key (75 cents a key) or not; the modulation
//                            LFO at HZ moving the cutoff +-4850 cents, as
//                            QJ717's lfo=HZ moves it, instead of 1 Hz and
//                            an octave; also prints the render's thread
//                            time
//   bench_fluidsynth instances=N [premapped=1]
//                            creates N synths with the sound font loaded and
//                            prints each one's time and heap growth (with
//                            premapped=1, on heap pages written beforehand)
#include "bench/common/benchmeasure.h"

#include <fluidsynth.h>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
const int kRate = 44100;
const int kBlock = 512;

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "bench_fluidsynth: %s\n", message.c_str());
    std::exit(1);
}

struct Bytes
{
    std::vector<unsigned char> b;
    void u8(unsigned v) { b.push_back((unsigned char)v); }
    void u16(unsigned v) { u8(v & 0xff); u8((v >> 8) & 0xff); }
    void u32(uint32_t v) { u16(v & 0xffff); u16(v >> 16); }
    void tag(const char* s) { b.insert(b.end(), s, s + 4); }
    void name(const char* s, size_t n)
    {
        for (size_t i = 0; i < n; i++)
            u8(i < std::strlen(s) ? (unsigned char)s[i] : 0);
    }
    void chunk(const char* id, const Bytes& body)
    {
        tag(id);
        u32((uint32_t)body.b.size());
        b.insert(b.end(), body.b.begin(), body.b.end());
        if (body.b.size() & 1)
            u8(0);
    }
    void list(const char* type, const Bytes& body)
    {
        Bytes l;
        l.tag(type);
        l.b.insert(l.b.end(), body.b.begin(), body.b.end());
        chunk("LIST", l);
    }
};

// One preset, one instrument zone, one looping mono sample.
std::vector<unsigned char> soundFont(bool bKeyTrack, double fLFO)
{
    const uint32_t nFrames = (uint32_t)kRate * 4;
    Bytes info, sdta, pdta;
    Bytes ifil, isng, inam;
    ifil.u16(2); ifil.u16(1);
    isng.name("EMU8000", 8);
    inam.name("load", 6);
    info.chunk("ifil", ifil);
    info.chunk("isng", isng);
    info.chunk("INAM", inam);

    Bytes smpl;
    for (uint32_t i = 0; i < nFrames; i++)
    {
        double x = std::sin(2.0 * M_PI * 220.0 * i / kRate) + 0.5 * std::sin(2.0 * M_PI * 1330.0 * i / kRate);
        smpl.u16((uint16_t)(int16_t)(x * 12000.0));
    }
    for (int i = 0; i < 46; i++)
        smpl.u16(0);
    sdta.chunk("smpl", smpl);

    Bytes phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    phdr.name("load", 20); phdr.u16(0); phdr.u16(0); phdr.u16(0); phdr.u32(0); phdr.u32(0); phdr.u32(0);
    phdr.name("EOP", 20); phdr.u16(0); phdr.u16(0); phdr.u16(1); phdr.u32(0); phdr.u32(0); phdr.u32(0);
    pbag.u16(0); pbag.u16(0);
    pbag.u16(1); pbag.u16(0);
    pmod.name("", 10);
    pgen.u16(41); pgen.u16(0);          // instrument 0
    pgen.u16(0); pgen.u16(0);
    inst.name("load", 20); inst.u16(0);
    inst.name("EOI", 20); inst.u16(1);
    ibag.u16(0); ibag.u16(0);
    const int kGens = 9;
    ibag.u16(kGens); ibag.u16(bKeyTrack ? 1 : 0);
    if (bKeyTrack)
    {
        // Key number (unipolar, linear) to the cutoff: 9600 cents over the
        // key range, 75 cents a key.
        imod.u16(3); imod.u16(8); imod.u16(9600); imod.u16(0); imod.u16(0);
    }
    imod.name("", 10);
    auto gen = [&](unsigned op, int amount) { igen.u16(op); igen.u16((unsigned)(amount & 0xffff)); };
    gen(8, 8000);      // initialFilterFc: about 830 Hz
    gen(9, 100);       // initialFilterQ: 10 dB
    gen(5, fLFO > 0.0 ? 4850 : 1200);  // modLfoToFilterFc: an octave, or QJ717's +-194 steps
    gen(6, 20);        // vibLfoToPitch: 20 cents
    // freqModLFO: about 1 Hz, or fLFO (cents over 8.176 Hz).
    gen(22, fLFO > 0.0 ? (int)std::lround(1200.0 * std::log2(fLFO / 8.176)) : -3600);
    gen(24, -3600);    // freqVibLFO: about 1 Hz
    gen(54, 1);        // sampleModes: loop continuously
    gen(58, 57);       // overridingRootKey
    gen(53, 0);        // sampleID
    igen.u16(0); igen.u16(0);
    shdr.name("load", 20); shdr.u32(0); shdr.u32(nFrames); shdr.u32(8); shdr.u32(nFrames - 8);
    shdr.u32(kRate); shdr.u8(57); shdr.u8(0); shdr.u16(0); shdr.u16(1);
    shdr.name("EOS", 20); shdr.u32(0); shdr.u32(0); shdr.u32(0); shdr.u32(0);
    shdr.u32(0); shdr.u8(0); shdr.u8(0); shdr.u16(0); shdr.u16(0);
    pdta.chunk("phdr", phdr); pdta.chunk("pbag", pbag); pdta.chunk("pmod", pmod); pdta.chunk("pgen", pgen);
    pdta.chunk("inst", inst); pdta.chunk("ibag", ibag); pdta.chunk("imod", imod); pdta.chunk("igen", igen);
    pdta.chunk("shdr", shdr);

    Bytes body, file;
    body.tag("sfbk");
    body.list("INFO", info);
    body.list("sdta", sdta);
    body.list("pdta", pdta);
    file.chunk("RIFF", body);
    return file.b;
}

struct Case
{
    int nVoices = 512;
    int nChannels = 16;
    bool bLinear = false;
    bool bKeyTrack = false;
    int nBlock = kBlock;
    bool bIdle = false;
    double fSeconds = 0.5;
    int nInstances = 0;
    bool bPremapped = false;
    double fLFO = 0.0;
};

Case parse(int argc, char** argv)
{
    Case c;
    for (int i = 1; i < argc; i++)
    {
        const std::string a = argv[i];
        const size_t eq = a.find('=');
        const std::string key = a.substr(0, eq), value = eq == std::string::npos ? "" : a.substr(eq + 1);
        if (key == "voices") c.nVoices = std::atoi(value.c_str());
        else if (key == "channels") c.nChannels = std::atoi(value.c_str());
        else if (key == "interp") c.bLinear = value == "linear";
        else if (key == "key") c.bKeyTrack = value == "1";
        else if (key == "block") c.nBlock = std::atoi(value.c_str());
        else if (key == "idle") c.bIdle = value == "1";
        else if (key == "seconds") c.fSeconds = std::atof(value.c_str());
        else if (key == "instances") c.nInstances = std::atoi(value.c_str());
        else if (key == "premapped") c.bPremapped = value == "1";
        else if (key == "lfo") c.fLFO = std::atof(value.c_str());
        else fail("unknown setting " + a);
    }
    if (c.nChannels < 1 || c.nChannels > 16 || c.nVoices < 1 || c.nVoices > 1024 || c.nBlock < 1 || c.fSeconds <= 0.0)
        fail("voices 1..1024, channels 1..16, block and seconds above 0");
    return c;
}
} // namespace

int main(int argc, char** argv)
{
    const Case c = parse(argc, argv);
    char strPath[] = "/tmp/bench_fluidsynth_XXXXXX";
    int fd = mkstemp(strPath);
    if (fd < 0)
        fail("cannot create a temporary file");
    const std::vector<unsigned char> sf2 = soundFont(c.bKeyTrack, c.fLFO);
    const bool bWritten = write(fd, sf2.data(), sf2.size()) == (ssize_t)sf2.size();
    close(fd);
    if (!bWritten)
        fail("cannot write the sound font");

    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_settings_setint(settings, "synth.polyphony", 1024);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    if (c.nInstances > 0)
    {
        if (c.bPremapped)
            premapHeap(256);
        std::vector<fluid_synth_t*> synths;
        std::printf("%8s %10s %10s\n", "instance", "ms", "MiB");
        for (int i = 0; i < c.nInstances; i++)
        {
            struct mallinfo2 m0 = mallinfo2();
            const double t0 = threadSeconds();
            fluid_synth_t* s = new_fluid_synth(settings);
            if (fluid_synth_sfload(s, strPath, 1) == FLUID_FAILED)
                fail("FluidSynth refused the sound font");
            const double t1 = threadSeconds();
            struct mallinfo2 m1 = mallinfo2();
            std::printf("%8d %10.2f %10.2f\n", i + 1, (t1 - t0) * 1e3,
                        ((double)(m1.uordblks + m1.hblkhd) - (double)(m0.uordblks + m0.hblkhd)) / (1024.0 * 1024.0));
            synths.push_back(s);
        }
        unlink(strPath);
        for (fluid_synth_t* s : synths)
            delete_fluid_synth(s);
        delete_fluid_settings(settings);
        return 0;
    }
    fluid_synth_t* synth = new_fluid_synth(settings);
    const int sfid = fluid_synth_sfload(synth, strPath, 1);
    unlink(strPath);
    if (sfid == FLUID_FAILED)
        fail("FluidSynth refused the sound font");
    if (c.bLinear)
        fluid_synth_set_interp_method(synth, -1, FLUID_INTERP_LINEAR);
    for (int ch = 0; ch < 16; ch++)
        fluid_synth_program_select(synth, ch, sfid, 0, 0);
    if (!c.bIdle)
        for (int v = 0; v < c.nVoices; v++)
            fluid_synth_noteon(synth, v % c.nChannels, 40 + v / c.nChannels, 100);
    std::vector<float> left(c.nBlock), right(c.nBlock);
    auto render = [&](int nFrames) {
        for (int done = 0; done < nFrames; done += c.nBlock)
            fluid_synth_write_float(synth, std::min(c.nBlock, nFrames - done), left.data(), 0, 1, right.data(), 0, 1);
    };
    render(4 * kBlock);
    const int nVoices = fluid_synth_get_active_voice_count(synth);
    if (nVoices != (c.bIdle ? 0 : c.nVoices))
        fail("FluidSynth sounds " + std::to_string(nVoices) + " voices instead of " + std::to_string(c.nVoices));
    const int nFrames = (int)(c.fSeconds * kRate);
    const double t0 = threadSeconds();
    bench_measured([&] { render(nFrames); });
    const double t1 = threadSeconds();
    if (fluid_synth_get_active_voice_count(synth) != nVoices)
        fail("voices ended during the measurement");
    std::printf("voice-samples %lld samples %d seconds %.6f\n", (long long)nVoices * nFrames, nFrames, t1 - t0);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return 0;
}
