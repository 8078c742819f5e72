// The QJ717 full load played by FluidSynth's library, for a comparison in the
// same run: the same looping tone (220 Hz plus half of 1330 Hz, 4 s, 16 bit),
// 32 notes (40..71, velocity 100) on each of 16 channels = 512 sustained
// voices, its low-pass filter and both LFOs on (one to pitch, one to the
// cutoff), reverb and chorus off, one thread, 44100 Hz in blocks of 512.
// FluidSynth's filter is one two-pole section where the QJ717 load runs two.
//
//   bench_fluidsynth         renders 0.5 s inside bench_measured() and prints
//                            the voice-samples (bench/callgrind.sh counts it)
#include <fluidsynth.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern "C" __attribute__((noinline)) void bench_measured(const std::function<void()>& work)
{
    work();
    asm volatile("" ::: "memory");
}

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
std::vector<unsigned char> soundFont()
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
    ibag.u16(kGens); ibag.u16(0);
    imod.name("", 10);
    auto gen = [&](unsigned op, int amount) { igen.u16(op); igen.u16((unsigned)(amount & 0xffff)); };
    gen(8, 8000);      // initialFilterFc: about 830 Hz
    gen(9, 100);       // initialFilterQ: 10 dB
    gen(5, 1200);      // modLfoToFilterFc: an octave
    gen(6, 20);        // vibLfoToPitch: 20 cents
    gen(22, -3600);    // freqModLFO: about 1 Hz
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
} // namespace

int main()
{
    char strPath[] = "/tmp/bench_fluidsynth_XXXXXX";
    int fd = mkstemp(strPath);
    if (fd < 0)
        fail("cannot create a temporary file");
    const std::vector<unsigned char> sf2 = soundFont();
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
    fluid_synth_t* synth = new_fluid_synth(settings);
    const int sfid = fluid_synth_sfload(synth, strPath, 1);
    unlink(strPath);
    if (sfid == FLUID_FAILED)
        fail("FluidSynth refused the sound font");
    for (int ch = 0; ch < 16; ch++)
    {
        fluid_synth_program_select(synth, ch, sfid, 0, 0);
        for (int v = 0; v < 32; v++)
            fluid_synth_noteon(synth, ch, 40 + v, 100);
    }
    std::vector<float> left(kBlock), right(kBlock);
    auto render = [&](int nFrames) {
        for (int done = 0; done < nFrames; done += kBlock)
            fluid_synth_write_float(synth, std::min(kBlock, nFrames - done), left.data(), 0, 1, right.data(), 0, 1);
    };
    render(4 * kBlock);
    const int nVoices = fluid_synth_get_active_voice_count(synth);
    if (nVoices != 512)
        fail("FluidSynth sounds " + std::to_string(nVoices) + " voices instead of 512");
    const int nFrames = kRate / 2;
    bench_measured([&] { render(nFrames); });
    if (fluid_synth_get_active_voice_count(synth) != nVoices)
        fail("voices ended during the measurement");
    std::printf("voice-samples %lld samples %d\n", (long long)nVoices * nFrames, nFrames);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return 0;
}
