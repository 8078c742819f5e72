#include "PluginFramework/Queue/zorvqueue2.h"

#include "PluginFramework/zorvassert.h"

#include <cmath>
#include <new>

CZorvQueue::CZorvQueue()
    : m_ptrBuffer(NULL), m_nReadIndex(0), m_nWriteIndex(0), m_nSize(-1), m_nMask(-1), m_nCount(0)
{
    setQueueSize(16);
}

CZorvQueue::~CZorvQueue()
{
    delete[] m_ptrBuffer;
}

int CZorvQueue::setQueueSize(int nQueueSize)
{
    ZORV_ASSERT(nQueueSize>0);
    // The size must be a power of two so that every index step can be masked:
    // round the base-2 logarithm to the nearest whole number and compare.
    ZORV_ASSERT((int)pow(2.0,(double)floor(log((double)nQueueSize)/log(2.0)+0.5))==nQueueSize);
    if (nQueueSize <= 0 || (nQueueSize & (nQueueSize - 1)) != 0) {
        // Without assertions: refuse instead of building a ring whose mask
        // would let indices run outside the slots.
        m_nReadIndex = m_nWriteIndex = m_nCount = 0;
        return 1;
    }

    m_nReadIndex = 0;
    m_nWriteIndex = 0;
    m_nCount = 0;
    // An engine sizes its ring again at every rate change: slots of the
    // same number are kept (a slot is read only after a push wrote it).
    if (nQueueSize == m_nSize && m_ptrBuffer != NULL)
        return 0;
    Slot* ptrNewBuffer = new (std::nothrow) Slot[nQueueSize];
    if (ptrNewBuffer == NULL)
        return 1;
    delete[] m_ptrBuffer;
    m_ptrBuffer = ptrNewBuffer;
    m_nSize = nQueueSize;
    m_nMask = nQueueSize - 1;
    return 0;
}

bool CZorvQueue::push(const CZorvAudioPluginCommand& command)
{
    new (m_ptrBuffer[m_nWriteIndex].bytes) CZorvAudioPluginCommand(command);
    m_nWriteIndex = (m_nWriteIndex + 1) & m_nMask;
    if (m_nCount < m_nSize) {
        ++m_nCount;
    } else {
        // Full: the slot just written held the oldest pending command, which
        // is dropped; the oldest is now the one after it.
        m_nReadIndex = (m_nReadIndex + 1) & m_nMask;
    }
    return true;
}

bool CZorvQueue::pop(CZorvAudioPluginCommand& command)
{
    if (m_nCount == 0)
        return false;
    command = *std::launder(reinterpret_cast<const CZorvAudioPluginCommand*>(m_ptrBuffer[m_nReadIndex].bytes));
    --m_nCount;
    m_nReadIndex = (m_nReadIndex + 1) & m_nMask;
    return true;
}
