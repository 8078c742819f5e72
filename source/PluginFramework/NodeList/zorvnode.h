// An element of up to two intrusive doubly linked lists at once: every node
// carries one set of links and two data words per list type, so a voice can
// sit in a free or busy list (type 0) and in a per-key list (type 1) at the
// same time. Nodes live in an array the owner keeps; the id is the index.
#pragma once

#include "PluginFramework/zorvassert.h"

#include <cstddef>

enum eListType
{
    kListType0 = 0,
    kListType1 = 1,
    kMaxListTypes = 2
};

class CZorvNode
{
public:
    // Only the id is set (-1); call init before the node joins a list.
    CZorvNode() : m_nID(-1) {}
    ~CZorvNode() {}

    // Sets the id, clears the links of both types and sets the data words to -1.
    void init(int nID);

    int getNodeID() const { return m_nID; }

    CZorvNode* getNext(eListType type) const
    {
        ZORV_ASSERT(type>=0 && type<kMaxListTypes);
        return m_ptrNext[type];
    }
    CZorvNode* getPrevious(eListType type) const
    {
        ZORV_ASSERT(type>=0 && type<kMaxListTypes);
        return m_ptrPrevious[type];
    }
    void setNext(eListType type, CZorvNode* ptrNode)
    {
        ZORV_ASSERT(type>=0 && type<kMaxListTypes);
        m_ptrNext[type] = ptrNode;
    }
    void setPrevious(eListType type, CZorvNode* ptrNode)
    {
        ZORV_ASSERT(type>=0 && type<kMaxListTypes);
        m_ptrPrevious[type] = ptrNode;
    }

    int getListData1(eListType type) const
    {
        ZORV_ASSERT(type>=0 && type<kMaxListTypes);
        return m_nListData1[type];
    }
    int getListData2(eListType type) const
    {
        ZORV_ASSERT(type>=0 && type<kMaxListTypes);
        return m_nListData2[type];
    }
    void setListData1(eListType type, int nData)
    {
        ZORV_ASSERT(type>=0 && type<kMaxListTypes);
        m_nListData1[type] = nData;
    }
    void setListData2(eListType type, int nData)
    {
        ZORV_ASSERT(type>=0 && type<kMaxListTypes);
        m_nListData2[type] = nData;
    }

    // Both data words of both list types to -1.
    void clearListData();

private:
    int m_nID;
    CZorvNode* m_ptrNext[kMaxListTypes];
    CZorvNode* m_ptrPrevious[kMaxListTypes];
    int m_nListData1[kMaxListTypes];
    int m_nListData2[kMaxListTypes];
};
