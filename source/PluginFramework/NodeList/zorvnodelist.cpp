#include "PluginFramework/NodeList/zorvnodelist.h"

CZorvNodeList::CZorvNodeList()
    : m_type(kListType0), m_bRemovedCursor(0), m_ptrRoot(NULL), m_ptrLast(NULL), m_ptrCursor(NULL)
{
}

void CZorvNodeList::init(eListType newtype)
{
    ZORV_ASSERT(newtype>=0 && newtype<kMaxListTypes);
    m_type = newtype;
    m_bRemovedCursor = 0;
    m_ptrRoot = NULL;
    m_ptrLast = NULL;
    m_ptrCursor = NULL;
}

void CZorvNodeList::add2List(CZorvNode* ptrNewNode)
{
    ZORV_ASSERT(ptrNewNode!=NULL);
    if (ptrNewNode == NULL)
        return;
    if (m_ptrLast != NULL) {
        m_ptrLast->setNext(m_type, ptrNewNode);
        ptrNewNode->setPrevious(m_type, m_ptrLast);
        m_ptrLast = ptrNewNode;
        ptrNewNode->setNext(m_type, NULL);
    } else {
        m_ptrRoot = m_ptrLast = ptrNewNode;
        ptrNewNode->setNext(m_type, NULL);
        ptrNewNode->setPrevious(m_type, NULL);
    }
    // Callers store their data words after adding.
    ptrNewNode->clearListData();
}

void CZorvNodeList::removeFromList(CZorvNode* ptrOldNode)
{
    ZORV_ASSERT(ptrOldNode!=NULL);
    ZORV_ASSERT(m_ptrRoot!=NULL);
    // Only the root of a list has no previous node: any other node without
    // one is not in this list, and unlinking it would follow a null link.
    ZORV_ASSERT(ptrOldNode==m_ptrRoot || ptrOldNode->getPrevious(m_type)!=NULL);
    if (ptrOldNode == NULL || m_ptrRoot == NULL)
        return;
    if (ptrOldNode != m_ptrRoot && ptrOldNode->getPrevious(m_type) == NULL)
        return;

    CZorvNode* ptrPrevious = ptrOldNode->getPrevious(m_type);
    CZorvNode* ptrNext = ptrOldNode->getNext(m_type);

    if (ptrOldNode == m_ptrLast && ptrPrevious != NULL) {
        // The last of several: the previous node becomes the last.
        m_ptrLast = ptrPrevious;
        ptrPrevious->setNext(m_type, NULL);
        if (m_ptrCursor == ptrOldNode)
            m_ptrCursor = ptrPrevious;
    } else if (ptrOldNode == m_ptrLast) {
        // The only node.
        m_ptrRoot = NULL;
        m_ptrLast = NULL;
        m_ptrCursor = NULL;
        m_bRemovedCursor = 0;
    } else if (ptrOldNode == m_ptrRoot) {
        // The root of several: its next node becomes the root. When the
        // cursor stood on the old root it now stands on the node the
        // traversal must return next, which nextNode must not skip.
        m_ptrRoot = ptrNext;
        ptrNext->setPrevious(m_type, NULL);
        if (m_ptrCursor == ptrOldNode) {
            m_ptrCursor = ptrNext;
            m_bRemovedCursor = 1;
        }
    } else {
        // A middle node.
        ptrPrevious->setNext(m_type, ptrNext);
        ptrNext->setPrevious(m_type, ptrPrevious);
        if (m_ptrCursor == ptrOldNode)
            m_ptrCursor = ptrPrevious;
    }
    ptrOldNode->setNext(m_type, NULL);
    ptrOldNode->setPrevious(m_type, NULL);
}

int CZorvNodeList::beginTraverse()
{
    m_bRemovedCursor = 0;
    m_ptrCursor = m_ptrRoot;
    return m_ptrCursor != NULL ? m_ptrCursor->getNodeID() : -1;
}

int CZorvNodeList::nextNode()
{
    const eListType type = m_type;
    ZORV_ASSERT(type>=0 && type<kMaxListTypes);
    (void)type;
    if (m_ptrCursor == NULL)
        return -1;
    if (m_bRemovedCursor)
        m_bRemovedCursor = 0;
    else
        m_ptrCursor = m_ptrCursor->getNext(m_type);
    return m_ptrCursor != NULL ? m_ptrCursor->getNodeID() : -1;
}
