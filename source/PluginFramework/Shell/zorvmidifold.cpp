// The MIDI fold (zorvmidifold.h): what it keeps, and in which order.
#include "PluginFramework/Shell/zorvmidifold.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// The fold keeps what order means to an instrument: the order of key presses
// (last-note priority), a release before or after the pedal went down (a
// note ended, or held by the pedal), the first move of each controller (MIDI
// learn binds it). What it drops changes nothing that is left: a key pressed
// and released again, controller values between the first and the latest, a
// pedal's moves that release or hold no key differently.

void CZorvMidiFold::clear()
{
    std::fill(std::begin(nPrev), std::end(nPrev), kNone);
    std::fill(std::begin(nNext), std::end(nNext), kNone);
    std::fill(std::begin(nValue), std::end(nValue), 0);
    nPrev[kHead] = nNext[kHead] = kHead;
    std::memset(nEpoch, 0, sizeof(nEpoch));
    nBarriers = 0;
    std::fill(std::begin(nPedalRun), std::end(nPedalRun), kNone);
}

void CZorvMidiFold::unlink(int n)
{
    if (!linked(n))
        return;
    nNext[nPrev[n]] = nNext[n];
    nPrev[nNext[n]] = nPrev[n];
    nPrev[n] = kNone;
}

void CZorvMidiFold::append(int n, int nNewValue)
{
    unlink(n);
    const uint16_t nLast = nPrev[kHead];
    nPrev[n] = nLast;
    nNext[n] = kHead;
    nNext[nLast] = (uint16_t)n;
    nPrev[kHead] = (uint16_t)n;
    nValue[n] = (uint16_t)nNewValue;
}

void CZorvMidiFold::fold(int nStatus, int nChannel, int nData1, int nData2)
{
    const int nBase = nChannel * kPerChannel;
    switch (nStatus)
    {
    case 0x90:
        if (nData2 > 0)
        {
            // The latest press of a key is its place among the others.
            append(nBase + kPress + nData1, nData2);
            break;
        }
        nData2 = 64;
        [[fallthrough]];
    case 0x80:
        // A key pressed meanwhile and released again has ended. The first
        // release stays where it was played: it ends what sounded before,
        // on whichever side of a pedal press it came.
        unlink(nBase + kPress + nData1);
        if (!linked(nBase + kRelease + nData1))
            append(nBase + kRelease + nData1, nData2);
        break;
    case 0xA0:
        append(nBase + kKeyPressure + nData1, nData2);
        break;
    case 0xB0:
        if (nData1 == 120 || nData1 == 123)
        {
            // The keys pressed before it end with it.
            for (int k = 0; k < 128; k++)
                unlink(nBase + kPress + k);
            append(nBase + (nData1 == 120 ? kAllSoundOff : kAllNotesOff), nData2);
        }
        else if (nData1 == 121)
        {
            append(nBase + kResetControllers, nData2);
            nBarriers++;
        }
        else if (nData1 == 64)
            pedal(nBase, nChannel, nData2);
        else
            controller(nBase, nChannel, nData1, nData2);
        break;
    case 0xC0:
        append(nBase + kProgram, nData1);
        nBarriers++;
        break;
    case 0xD0:
        append(nBase + kPressure, nData1);
        break;
    case 0xE0:
        append(nBase + kBend, nData1 | (nData2 << 7));
        break;
    default:
        break;
    }
}

void CZorvMidiFold::fold(const Message* ptrMessages, int nCount)
{
    for (int i = 0; i < nCount; i++)
    {
        const Message& m = ptrMessages[i];
        fold(m.nStatus & 0xF0, m.nStatus & 0x0F, m.nData1, m.nData2);
    }
}

void CZorvMidiFold::controller(int nBase, int nChannel, int nController, int nNewValue)
{
    // The first move keeps its place, with the latest value until a program
    // change or reset comes after it; from then the latest move has a node
    // of its own, after them. (A first move already played leaves only the
    // latest.)
    const int nFirst = nBase + kFirstMove + nController;
    const int nLatest = nBase + kLatestMove + nController;
    uint16_t& nFirstEpoch = nEpoch[nChannel][nController];
    uint16_t& nLatestEpoch = nEpoch[nChannel][128 + nController];
    if (!linked(nLatest))
    {
        if (!linked(nFirst))
        {
            append(nFirst, nNewValue);
            nFirstEpoch = nBarriers;
            return;
        }
        if (nFirstEpoch == nBarriers)
        {
            nValue[nFirst] = (uint16_t)nNewValue;
            return;
        }
    }
    else if (nLatestEpoch == nBarriers)
    {
        nValue[nLatest] = (uint16_t)nNewValue;
        return;
    }
    append(nLatest, nNewValue);
    nLatestEpoch = nBarriers;
}

void CZorvMidiFold::pedal(int nBase, int nChannel, int nNewValue)
{
    // The pedal's first move, then its latest release and its latest press,
    // each where it was played. A move that keeps the pedal as it was only
    // changes the value (unless a reset or program change came since). A
    // release moves to the end (whatever keys were let go under an earlier
    // press end there as they did at the real one), and so does a press
    // (keys let go before it end, those after it are held).
    const bool bDown = nNewValue >= 64;
    const int nRun = nPedalRun[nChannel];
    uint16_t& nRunEpoch = nEpoch[nChannel][128 + 64]; // the pedal has no latest-move node
    int n;
    if (nRun != kNone && linked(nRun))
    {
        if ((nValue[nRun] >= 64) == bDown && nRunEpoch == nBarriers)
        {
            nValue[nRun] = (uint16_t)nNewValue;
            return;
        }
        n = nBase + (bDown ? kPedalDown : kPedalUp);
    }
    else
    {
        // None held, or all of it played: a first move again.
        n = nBase + kFirstMove + 64;
        if (linked(n))
            n = nBase + (bDown ? kPedalDown : kPedalUp);
    }
    append(n, nNewValue);
    nPedalRun[nChannel] = (uint16_t)n;
    nRunEpoch = nBarriers;
}

void CZorvMidiFold::take(int& nStatus, int& nChannel, int& nData1, int& nData2)
{
    const int n = nNext[kHead];
    unlink(n);
    nChannel = n / kPerChannel;
    const int k = n % kPerChannel;
    const int v = nValue[n];
    nData2 = 0;
    if (k < kRelease)
    {
        nStatus = 0x90;
        nData1 = k - kPress;
        nData2 = v;
    }
    else if (k < kKeyPressure)
    {
        nStatus = 0x80;
        nData1 = k - kRelease;
        nData2 = v;
    }
    else if (k < kFirstMove)
    {
        nStatus = 0xA0;
        nData1 = k - kKeyPressure;
        nData2 = v;
    }
    else if (k < kPedalUp)
    {
        nStatus = 0xB0;
        nData1 = k < kLatestMove ? k - kFirstMove : k - kLatestMove;
        nData2 = v;
    }
    else
    {
        nStatus = 0xB0;
        nData2 = v;
        switch (k)
        {
        case kBend:
            nStatus = 0xE0;
            nData1 = v & 0x7F;
            nData2 = v >> 7;
            break;
        case kPressure:
            nStatus = 0xD0;
            nData1 = v;
            nData2 = 0;
            break;
        case kProgram:
            nStatus = 0xC0;
            nData1 = v;
            nData2 = 0;
            break;
        case kAllSoundOff:
            nData1 = 120;
            break;
        case kResetControllers:
            nData1 = 121;
            break;
        case kAllNotesOff:
            nData1 = 123;
            break;
        default: // kPedalUp, kPedalDown
            nData1 = 64;
            break;
        }
    }
}
