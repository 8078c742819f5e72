// How long choosing the part to edit takes in QJ717's editor while a host
// renders in real time at 128, 512 and 4096-frame blocks: the editor's
// thread turns the part spinner (the gesture a user makes), an audio thread
// renders beside it; then the host stops without suspending. Reports the
// median and the longest choice in milliseconds, rendering and stopped.
#include "QJ717/qj717editor.h"
#include "QJ717/qj717plugin.h"
#include "macos/macservices.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace qj717;

namespace {

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

constexpr int kRate = 44100;

void measure(int nFrames, int nChoices)
{
    AEffect* e = createEffectInstance(quietHost);
    if (e == nullptr)
    {
        std::printf("no instance\n");
        return;
    }
    auto* ptrPlugin = static_cast<CZorvQJ717*>(static_cast<AudioEffect*>(e->object));
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, (float)kRate);
    CZorvQJ717editor* ptrEditor = ptrPlugin->getPtrEditor();
    if (ptrEditor == nullptr || !ptrEditor->open(nullptr))
    {
        std::printf("no editor\n");
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
        return;
    }
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    std::atomic<bool> bStop{false};
    std::thread audio([&] {
        std::vector<float> buffers[16];
        float* outs[16];
        for (int o = 0; o < 16; o++)
        {
            buffers[o].assign((size_t)nFrames, 0.0f);
            outs[o] = buffers[o].data();
        }
        const auto period = std::chrono::nanoseconds((long long)nFrames * 1000000000LL / kRate);
        auto due = std::chrono::steady_clock::now();
        while (!bStop.load())
        {
            e->processReplacing(e, nullptr, outs, nFrames);
            due += period;
            std::this_thread::sleep_until(due);
        }
    });
    // A second's worth of blocks first, so that the instance knows the rhythm.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(300, 4 * nFrames * 1000 / kRate)));
    CControl* ptrSpinner = ptrEditor->getControl(CZorvQJ717editor::kTagEditTimbre);
    // The window's first drawing is not the choice's: one choice before.
    ptrSpinner->setValue(1.0f);
    ptrEditor->valueChanged(ptrEditor->getFrame()->getContext(), ptrSpinner);
    e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
    std::vector<double> times;
    for (int i = 1; i <= nChoices; i++)
    {
        ptrSpinner->setValue((float)(i % 16) / 15.0f);
        const auto t = std::chrono::steady_clock::now();
        ptrEditor->valueChanged(ptrEditor->getFrame()->getContext(), ptrSpinner);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
        e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
        // Faster than a user, and at every phase of the host's period (a
        // choice made right after a block waits for the whole next one).
        const int nPeriodMicroseconds = (int)((long long)nFrames * 1000000 / kRate);
        std::this_thread::sleep_for(std::chrono::microseconds(7000 + (i * 7919) % nPeriodMicroseconds));
    }
    bStop = true;
    audio.join();
    // The host stopped without suspending: no block comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<double> stopped;
    for (int i = 1; i <= 40; i++)
    {
        ptrSpinner->setValue((float)(i % 16) / 15.0f);
        const auto t = std::chrono::steady_clock::now();
        ptrEditor->valueChanged(ptrEditor->getFrame()->getContext(), ptrSpinner);
        stopped.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
        e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    std::sort(times.begin(), times.end());
    std::sort(stopped.begin(), stopped.end());
    std::printf("blocks of %4d frames: part choice median %8.3f ms, longest %8.3f ms (%d choices); host stopped "
                "after them: median %8.3f ms, longest %8.3f ms\n",
                nFrames, times[times.size() / 2], times.back(), nChoices, stopped[stopped.size() / 2], stopped.back());
}

} // namespace

int main()
{
    CMacScriptedServices services;
    CMacServicesScope scope(services);
    measure(128, 60);
    measure(512, 40);
    measure(4096, 16);
    return 0;
}
