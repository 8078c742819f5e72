// Intrusive doubly linked list over one link set of its nodes. Never
// allocates and never owns its nodes. A traversal (beginTraverse, then
// nextNode until -1) hands out node ids and survives removal of the node it
// stands on: the next nextNode returns the node that followed it.
#pragma once

#include "PluginFramework/NodeList/zorvnode.h"

class CZorvNodeList
{
public:
    // Empty pointers; init must run before use.
    CZorvNodeList();
    ~CZorvNodeList() {}

    // Sets the list type and empties the list. Nodes that were in it are
    // not touched.
    void init(eListType newtype);

    // Appends the node at the tail and clears all four of its data words
    // (both list types): callers store their data words after adding.
    void add2List(CZorvNode* ptrNewNode);

    // Unlinks a node that is in this list; its data words stay. When the
    // cursor stands on it, the cursor moves so that the traversal continues
    // with the node that followed it.
    void removeFromList(CZorvNode* ptrOldNode);

    // Cursor to the root; the root's id or -1 for an empty list.
    int beginTraverse();
    // The next node's id, or -1 at the end (also when there is no cursor).
    int nextNode();

    CZorvNode* getPtrRoot() const { return m_ptrRoot; }
    CZorvNode* getPtrLast() const { return m_ptrLast; }
    bool isEmpty() const { return m_ptrRoot == NULL; }
    eListType getType() const { return m_type; }

private:
    // The two small fields side by side: an engine holds a list per key, so
    // the padding a pointer between them would cost adds up.
    eListType m_type;
    // 1 when the cursor already stands on the node the traversal must return
    // next (the root under the cursor was removed).
    int m_bRemovedCursor;
    CZorvNode* m_ptrRoot;
    CZorvNode* m_ptrLast;
    CZorvNode* m_ptrCursor;
};
