// Holds off a plug-in's saves for its life, through its host bridge
// (holdSaves / releaseSaves): an engine's file action takes it after the
// user has chosen a file, for the replacement alone. A null bridge holds
// nothing.
#pragma once

template <class THost>
class CZorvSavesHeld
{
public:
    explicit CZorvSavesHeld(THost* ptrHost) : m_ptrHost(ptrHost)
    {
        if (m_ptrHost != nullptr)
            m_ptrHost->holdSaves();
    }
    ~CZorvSavesHeld()
    {
        if (m_ptrHost != nullptr)
            m_ptrHost->releaseSaves();
    }
    CZorvSavesHeld(const CZorvSavesHeld&) = delete;
    CZorvSavesHeld& operator=(const CZorvSavesHeld&) = delete;

private:
    THost* m_ptrHost;
};
