// A product's saved copy reached from a test: its hooks made public, and a
// writer that lays what a block writes over plain bytes, so that a test can
// compare the words a block's changes write with a whole capture.
#pragma once

#include "PluginFramework/Shell/zorvsavedstate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

template <class TPlugin>
class SavedCopyOf : public TPlugin
{
public:
    using TPlugin::TPlugin;
    using TPlugin::captureSavedChanges;
    using TPlugin::captureSavedState;
    using TPlugin::savedStateSize;
};

class SavedBytesWriter final : public CZorvSavedStateWriter
{
public:
    explicit SavedBytesWriter(std::vector<unsigned char>& bytes) : m_Bytes(bytes) {}
    void write(size_t nOffset, const void* ptrSource, size_t nBytes) override
    {
        ASSERT_LE(nOffset + nBytes, m_Bytes.size());
        std::memcpy(m_Bytes.data() + nOffset, ptrSource, nBytes);
    }

private:
    std::vector<unsigned char>& m_Bytes;
};
