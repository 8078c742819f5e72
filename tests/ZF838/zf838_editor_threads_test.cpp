// The editor while the audio thread sends it notes and controller changes
// (lamps, Solo through the Mute parameters) and the user-interface thread
// idles, clicks, closes and opens the window.
#include "zf838_editor_testutil.h"

#include <thread>

using namespace zf838;
using namespace zf838test;

TEST_F(EditorTest, AudioThreadNotificationsWhileTheWindowWorks)
{
    loadPad(0, "a.wav");
    std::atomic<bool> stop{false};
    std::thread audio([&]() {
        int n = 0;
        while (!stop.load())
        {
            const int pad = n % 16;
            std::vector<VstMidiEvent> ev = {midiEvent(0x90, 36 + pad, 100), midiEvent(0xB0 | pad, 75 + 4, n % 128),
                                            midiEvent(0xB0 | pad, 100, (n / 16) % 2 ? 127 : 0),
                                            midiEvent(0x80, 36 + pad, 0)};
            std::vector<char> buf(sizeof(VstEvents) + ev.size() * sizeof(VstEvent*));
            VstEvents* e = reinterpret_cast<VstEvents*>(buf.data());
            e->numEvents = (VstInt32)ev.size();
            for (size_t i = 0; i < ev.size(); ++i)
                vstEventList(*e)[i] = reinterpret_cast<VstEvent*>(&ev[i]);
            plugin->processEvents(e);
            render(64);
            ++n;
        }
    });
    for (int round = 0; round < 40; ++round)
    {
        editor().idle();
        if (round % 10 == 9)
        {
            editor().close();
            ASSERT_TRUE(editor().open(nullptr));
        }
        click(kTagTrigger + round % 16);
        editor().setFilename(round % 16, "n");
    }
    stop.store(true);
    audio.join();
    editor().idle();
}

