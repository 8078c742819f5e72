// The editor driven by its user-interface thread while the audio thread
// renders MIDI (notes, controllers that the engine reports back to the
// editor, program changes): the thread sanitizer stage runs this to show the
// two never touch the same state unguarded.
#include "qj717editor_testutil.h"

#include <array>
#include <atomic>
#include <cstring>
#include <thread>

using namespace qjed;
using D = qj717::CZorvInteractiveDisplay;

namespace
{
void sendMidi(CZorvQJ717* plugin, std::initializer_list<std::array<unsigned char, 3>> messages)
{
    // The events live in these local vectors, so processEvents must be done with them before this
    // function returns.
    std::vector<VstMidiEvent> ev(messages.size());
    // The buffer holds the VstEvents header plus one pointer per message, so the pointer list
    // written through vstEventList has room for every message.
    std::vector<unsigned char> storage(sizeof(VstEvents) + messages.size() * sizeof(VstEvent*));
    VstEvents* events = reinterpret_cast<VstEvents*>(storage.data());
    events->numEvents = (VstInt32)messages.size();
    size_t i = 0;
    for (const auto& m : messages)
    {
        std::memset(&ev[i], 0, sizeof(VstMidiEvent));
        ev[i].type = kVstMidiType;
        ev[i].byteSize = sizeof(VstMidiEvent) - 8;
        for (int b = 0; b < 3; b++)
            ev[i].midiData[b] = (char)m[(size_t)b];
        vstEventList(*events)[i] = reinterpret_cast<VstEvent*>(&ev[i]);
        i++;
    }
    plugin->processEvents(events);
}
} // namespace

// Key 30 to 50 at every velocity is the only zone, so the audio thread's notes on keys 41 to 71
// land both inside it (41 to 50) and outside it. The lock keeps the zone's creation apart from any
// render.
TEST(QJ717EditorThreads, TheWindowWorksWhileTheAudioThreadRenders)
{
    Rig rig;
    int s = rig.loadDirect(qj717test::sine(441.0, 44100, 4410), "s");
    {
        std::lock_guard<CZorvEngineLock> lock(rig.synth()->getEngineMutex());
        CZorvAudioPluginKeyMap* km = rig.sm()->createKeyMap(0);
        km->createZone(s, 30, 50, 0, 127);
    }
    // The flag is stored only after the interface loop ends, and the join follows, so the thread
    // stops rendering before the Rig's destructor deletes the plugin.
    std::atomic<bool> bStop{false};
    std::thread audio([&] {
        std::vector<float> buffers[6];
        float* outs[6];
        for (int o = 0; o < 6; o++)
        {
            buffers[o].assign(128, 0.0f);
            outs[o] = buffers[o].data();
        }
        unsigned char n = 0;
        while (!bStop.load())
        {
            // n runs 1 to 31 and then 0. Each block starts key 40+n and ends key 39+n, the
            // previous block's note. Controller 7 sweeps from 4 to 124 and drops to 0 on the wrap,
            // which also brings a program change once every 32 blocks.
            n = (unsigned char)((n + 1) & 31);
            sendMidi(rig.plugin, {{0x90, (unsigned char)(40 + n), 100}, {0xB0, 7, (unsigned char)(n * 4)},
                                  {0x80, (unsigned char)(39 + n), 0}});
            if (n == 0)
                sendMidi(rig.plugin, {{0xC0, 1, 0}});
            rig.plugin->processReplacing(nullptr, outs, 128);
        }
    });
    for (int round = 0; round < 20; round++)
    {
        rig.toPage(D::kPageMap);
        zorvgui::drag(rig.frame(), Rig::at(100, 150), Rig::at(140, 120), 4);
        zorvgui::drag(rig.frame(), Rig::at(60, 150), Rig::at(120, 150), 6, kRButton);
        rig.toPage(D::kPageEdit);
        rig.click(kF1);
        // The dial is turned by setting the display's value directly, with no mouse path.
        rig.display()->valueChanged(0.3f);
        rig.click(Rig::at(130, 100));
        zorvgui::drag(rig.frame(), CPoint(414, 170), CPoint(414, 200), 3);
        rig.click(kOK);
        rig.click(kOK);
        rig.click(kF4);
        zorvgui::drag(rig.frame(), CPoint(55, 60), CPoint(55, 90), 3);
        rig.click(kOK);
        rig.ed->idle();
        // Rounds 0, 5, 10 and 15 take the window down and build it again while blocks keep
        // rendering.
        if (round % 5 == 0)
        {
            rig.ed->close();
            rig.open();
        }
    }
    bStop.store(true);
    audio.join();
    rig.ed->idle();
    SUCCEED();
}
