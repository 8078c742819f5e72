/*
 * Resets a node for reuse: stores its array index as id, unlinks both list types and sets all data
 * words to -1.
 */
#include "PluginFramework/NodeList/zorvnode.h"

void CZorvNode::init(int nID)
{
    ZORV_ASSERT(nID>=0);
    m_nID = nID;
    for (int t = 0; t < kMaxListTypes; ++t) {
        m_ptrNext[t] = NULL;
        m_ptrPrevious[t] = NULL;
    }
    clearListData();
}

void CZorvNode::clearListData()
{
    for (int t = 0; t < kMaxListTypes; ++t) {
        m_nListData1[t] = -1;
        m_nListData2[t] = -1;
    }
}
