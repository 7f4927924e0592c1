// The DCMD header-exception tree (which data buffers of which opcodes carry
// no structure header; flag k stands for databuf[k + 1]) and each controller's event print-string table.
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "storagelib/Vt8Internal.h"

namespace {

// Turns a list of flag numbers into a table row. The empty braces zero the flag array first, so a
// buffer that is not named counts as carrying a header. For example, {2, 3, 4} sets noHeader[2] to
// noHeader[4], which stand for databuf[3] to databuf[5]. Each number must be a valid index into
// noHeader.
constexpr Vt8ExceptionRow row(uint32_t opcode, std::initializer_list<int> buffers)
{
    Vt8ExceptionRow r{opcode, {}};
    for (int b : buffers)
        r.noHeader[b] = 1;
    return r;
}

// Highest event code accepted, itself included: 1024 is stored, 1025 stops the reading.
constexpr uint16_t kMaxEventCode = 1024;

// Makes a deep copy, so the tree shares no memory with the list and either can be freed without
// the other. The links next, left and right stay null from calloc. Returns null when memory runs
// out, with nothing left allocated.
Vt8PrintStringNode* copyNode(const Vt8PrintStringNode* src)
{
    auto* n = static_cast<Vt8PrintStringNode*>(std::calloc(1, sizeof(Vt8PrintStringNode)));
    if (n == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "[root] memory allocation failed");
        return nullptr;
    }
    n->eventCode = src->eventCode;
    n->stringLength = src->stringLength;
    n->numArgs = src->numArgs;
    // At least one element is requested, so a null result can only mean failure and a text without
    // arguments still gets a non-null map.
    n->argMap = static_cast<Mpi3PrintStringArg*>(std::calloc(src->numArgs ? src->numArgs : 1, sizeof(Mpi3PrintStringArg)));
    // The extra zeroed byte terminates the text; stringLength does not count it.
    n->text = static_cast<char*>(std::calloc(size_t(src->stringLength) + 1, 1));
    if (n->argMap == nullptr || n->text == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [root->argMap] memory allocation failed", "convertSortedListtoBTreeRecursive");
        std::free(n->argMap);
        std::free(n->text);
        std::free(n);
        return nullptr;
    }
    if (src->numArgs)
        std::memcpy(n->argMap, src->argMap, src->numArgs * sizeof(Mpi3PrintStringArg));
    std::memcpy(n->text, src->text, src->stringLength);
    return n;
}

// Builds a balanced tree from the next n list nodes, in order: first the left half, then the root,
// then the right half. The shared cursor moves on by one node for each root taken, so no step has
// to search for a middle. With n = 4 the left side takes two nodes, the third becomes the root and
// the right side takes the last one.
Vt8PrintStringNode* listToTree(Vt8PrintStringNode** head, uint32_t n)
{
    if (n == 0 || *head == nullptr)
        return nullptr;
    Vt8PrintStringNode* left = listToTree(head, n / 2);
    // Guards against an n larger than the list: whatever was built so far is returned as the
    // subtree.
    if (*head == nullptr)
        return left;
    // The cursor moves on even when the copy fails, so the right half and the callers further up
    // still start at the nodes they expect.
    Vt8PrintStringNode* root = copyNode(*head);
    *head = (*head)->next;
    Vt8PrintStringNode* right = listToTree(head, n - n / 2 - 1);
    // Without a root nothing can hold the two halves, so both are freed here.
    if (root == nullptr) {
        freePrintStringTree(left);
        freePrintStringTree(right);
        return nullptr;
    }
    root->left = left;
    root->right = right;
    return root;
}

// Appends a node at `tail` (the list's end), which then moves past it.
uint32_t appendNode(Vt8PrintStringNode**& tail, uint16_t code, uint8_t numArgs, const uint8_t* args, uint16_t length,
                    const uint8_t* text)
{
    // The node is linked only after all three allocations succeed; on failure the list and the
    // tail stay as they were.
    auto* n = static_cast<Vt8PrintStringNode*>(std::calloc(1, sizeof(Vt8PrintStringNode)));
    if (n == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "[newNode] memory allocation failed");
        return VT8_STATUS_NO_MEMORY;
    }
    n->eventCode = code;
    n->numArgs = numArgs;
    n->stringLength = length;
    n->argMap = static_cast<Mpi3PrintStringArg*>(std::calloc(numArgs ? numArgs : 1, sizeof(Mpi3PrintStringArg)));
    n->text = static_cast<char*>(std::calloc(size_t(length) + 1, 1));   // always terminated
    if (n->argMap == nullptr || n->text == nullptr) {
        std::free(n->argMap);
        std::free(n->text);
        std::free(n);
        return VT8_STATUS_NO_MEMORY;
    }
    if (numArgs)
        std::memcpy(n->argMap, args, size_t(numArgs) * sizeof(Mpi3PrintStringArg));
    std::memcpy(n->text, text, length);
    *tail = n;
    // The tail now refers to the new node's own next field, so the following append links there
    // without walking the list.
    tail = &n->next;
    return 0;
}

// Rebuilds the controller's tree from its list and frees the list; a list
// that could not be read leaves the texts unread.
void listToControllerTree(VT8_CTRL_T* ctrl, bool build)
{
    // The old tree goes first in either case, so after a failed read no outdated texts remain.
    // Pointers obtained earlier from findPrintStringNode into that tree end here.
    freePrintStringTree(ctrl->printStringTree);
    ctrl->printStringTree = nullptr;
    ctrl->printStringsUnread = build ? 0 : 1;
    if (build)
        ctrl->printStringTree = convertSortedListToBTree(&ctrl->printStringListNode);
    // The list can go even after a successful build, because the tree holds copies of its nodes.
    freePrintStringList(ctrl->printStringListNode);
    ctrl->printStringListNode = nullptr;
}

// Why a controller that is not operational could not be asked: the status
// its requests are answered with in its state (the one a refused request
// met, where the state's condition no longer tells it), or the failure that
// left it unreadable.
VT8_BUF_UNREAD_T unreadOfState(const VT8_CTRL_T* ctrl)
{
    // The order of the checks matters: a running reset outranks any recorded condition, and a
    // firmware fault is the answer left when nothing more specific applies.
    const VT8_ADAPTER_STAT_T& stat = ctrl->adapterStat;
    if (stat.state == VT8_ADAPTER_STATE_RESET)
        return vt8UnreadOf(VT8_STATUS_CTRL_RESET_IN_PROGRESS, 0, 0);
    if (stat.condition == VT8_CONDITION_UNREADABLE) {
        // The recorded reason is used only if it yields an origin; otherwise the later checks
        // decide.
        VT8_BUF_UNREAD_T why = vt8UnreadOf(stat.reasonCode[0], stat.reasonCode[1], 0);
        if (why.origin != VT8_BUF_UNREAD_NONE)
            return why;
    }
    if (stat.condition == VT8_CONDITION_NOT_RECOVERABLE)
        return vt8UnreadOf(VT8_STATUS_CTRL_NOT_RECOVERABLE, 0, 0);
    if (stat.condition != VT8_CONDITION_FW_FAULT && ctrl->stateStatus != 0)
        return vt8UnreadOf(ctrl->stateStatus, 0, 0);
    return vt8UnreadOf(VT8_STATUS_CTRL_FW_FAULT, 0, 0);
}

}  // namespace

// Rows must stay in ascending opcode order, because the tree is built by position while
// checkForHeader searches by value. A row inserted out of order could become unreachable.
const Vt8ExceptionRow kDcmdExceptionList[] = {
    row(0x00010000, {1}),
    row(0x01040200, {2, 3, 4}),
    row(0x01040300, {2}),
    row(0x01060200, {1}),
    row(0x01080200, {2, 3, 4}),
    row(0x01080300, {2}),
    row(0x01090200, {1}),
    row(0x01090301, {1}),
    row(0x01090302, {1}),
    row(0x01090400, {2}),
    row(0x01090500, {1}),
    row(0x010B0100, {1}),
    row(0x020D0100, {1}),
    row(0x020D0200, {2}),
    row(0x020D0300, {1}),
    row(0x020D0400, {4}),
    row(0x020F0300, {3}),
    row(0x02130000, {1, 2}),
    row(0x04080300, {2, 3}),
    row(0x0A010000, {1}),
    row(0x0B010000, {2, 3, 4, 5}),
};
const unsigned kDcmdExceptionCount = sizeof kDcmdExceptionList / sizeof kDcmdExceptionList[0];

// Builds a balanced search tree over rows[first..last], both ends included; last < first is the
// empty range. For the 21 rows of kDcmdExceptionList, 0 to 20, the middle is index 10, so
// 0x01090500 becomes the root.
Vt8ExceptionNode* convertExceptionListArrayToBST(const Vt8ExceptionRow* rows, int first, int last)
{
    if (last < first)
        return nullptr;
    int mid = (first + last) / 2;
    auto* node = static_cast<Vt8ExceptionNode*>(std::calloc(1, sizeof(Vt8ExceptionNode)));
    if (node == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [node] Memory allocation failed", __func__);
        return nullptr;
    }
    node->row = rows[mid];
    // The node is published before the recursion, so the outermost call sets the global root and
    // the nested calls find it already set. A tree that is already in place is not replaced.
    if (gVT8System.exceptionHdrTree == nullptr)
        gVT8System.exceptionHdrTree = node;
    node->left = convertExceptionListArrayToBST(rows, first, mid - 1);
    node->right = convertExceptionListArrayToBST(rows, mid + 1, last);
    return node;
}

// Frees children before their parent, since the links are read from the parent. The global root
// pointer is not reset here, so it must be cleared before a new tree can be published.
void exceptionHdrTableCleanUp(Vt8ExceptionNode* root)
{
    if (root == nullptr)
        return;
    exceptionHdrTableCleanUp(root->left);
    exceptionHdrTableCleanUp(root->right);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: deleting opcode 0x%x", __func__, root->row.opcode);
    std::free(root);
}

// The result is in *node, as the return value is always 0; null means the opcode has no exception
// row. In a tree built from the whole of kDcmdExceptionList, 0x020D0100 is reached by going right
// from 0x01090500 to 0x020D0400, then left.
uint32_t checkForHeader(uint32_t opcode, Vt8ExceptionNode** node)
{
    *node = nullptr;
    Vt8ExceptionNode* n = gVT8System.exceptionHdrTree;
    while (n != nullptr) {
        if (n->row.opcode == opcode) {
            *node = n;
            break;
        }
        n = opcode < n->row.opcode ? n->left : n->right;
    }
    return 0;
}

// Frees each node together with the text and argument map it owns, children first.
void freePrintStringTree(Vt8PrintStringNode* root)
{
    if (root == nullptr)
        return;
    freePrintStringTree(root->left);
    freePrintStringTree(root->right);
    std::free(root->text);
    std::free(root->argMap);
    std::free(root);
}

// Follows only next, so it is meant for list nodes and not for tree nodes, whose children it would
// miss. The link is saved before the node is freed.
void freePrintStringList(Vt8PrintStringNode* list)
{
    while (list != nullptr) {
        Vt8PrintStringNode* next = list->next;
        std::free(list->text);
        std::free(list->argMap);
        std::free(list);
        list = next;
    }
}

// Counts the nodes, then copies them into a balanced tree. The list must be in ascending code
// order, since position alone decides where a node lands. A local cursor does the walking, so
// *list is unchanged and the caller still has to free it.
Vt8PrintStringNode* convertSortedListToBTree(Vt8PrintStringNode** list)
{
    uint32_t n = 0;
    for (Vt8PrintStringNode* p = *list; p != nullptr; p = p->next)
        ++n;
    Vt8PrintStringNode* cursor = *list;
    return listToTree(&cursor, n);
}

// Appends the entries of one firmware answer to the controller's list. *nextCode is written only
// after an entry is stored, so the caller must preset it and can tell from an unchanged value that
// nothing was added. *stop reports a code above the limit, with entries already stored kept. A
// nonzero return means an append failed.
uint32_t parsePrintStringBuffer(VT8_CTRL_T* ctrl, const uint8_t* buffer, size_t size, uint32_t* nextCode,
                                uint32_t* more, int* stop)
{
    *stop = 0;
    *more = 0;
    // Too short for the 16 leading bytes, which hold the entry count at offset 0 and the more flag
    // at offset 4; the entries start at offset 16.
    if (size < 16)
        return 0;
    uint32_t count;
    std::memcpy(&count, buffer, 4);
    std::memcpy(more, buffer + 4, 4);
    size_t off = 16;
    // The texts come in ascending code order, each code once, as the search
    // tree built from the list needs them: an entry that does not follow the
    // last one read (the firmware going back, or a code again) ends the walk,
    // as one crossing the buffer's end does. So the list holds at most one
    // text a code, and a firmware that answers going back ends the reads.
    Vt8PrintStringNode** tail = &ctrl->printStringListNode;
    // Starting at -1 lets code 0 be the first entry. With texts from earlier answers in the list,
    // the loop leaves last at their final code and tail at the end.
    int32_t last = -1;
    for (; *tail != nullptr; tail = &(*tail)->next)
        last = (*tail)->eventCode;
    // The count comes from the firmware, so the bounds checks inside the loop, not the count, keep
    // the reads within the buffer.
    for (uint32_t i = 0; i < count; ++i) {
        // An entry that would cross the end of the buffer ends the walk.
        if (off + sizeof(Mpi3PrintStringEntry) > size) {
            *more = 0;
            break;
        }
        Mpi3PrintStringEntry e;
        // Copied out rather than read in place, because texts of any length come before an entry
        // and it may start at an unaligned offset.
        std::memcpy(&e, buffer + off, sizeof e);
        size_t args = off + sizeof e;
        // An entry is its fixed part, then NumArgMap arguments, then StringLength bytes of text.
        // With 2 arguments and 10 bytes of text, the next entry starts two argument sizes plus 10
        // bytes after the fixed part, with no padding.
        size_t text = args + size_t(e.NumArgMap) * sizeof(Mpi3PrintStringArg);
        if (text + e.StringLength > size) {
            *more = 0;
            break;
        }
        if (e.EventCodeKey > kMaxEventCode) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: pel table size is not sufficient", "buildTable");
            *stop = 1;
            return 0;
        }
        if (int32_t(e.EventCodeKey) <= last) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: event code 0x%x does not follow 0x%x", "buildTable", e.EventCodeKey,
                        static_cast<unsigned>(last));
            *more = 0;
            break;
        }
        last = e.EventCodeKey;
        uint32_t rc = appendNode(tail, e.EventCodeKey, e.NumArgMap, buffer + args, e.StringLength, buffer + text);
        if (rc != 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: insertPrintString failed with status=0x%x", "buildTable", rc);
            return rc;
        }
        *nextCode = uint32_t(e.EventCodeKey) + 1;
        off = text + e.StringLength;
    }
    return 0;
}

// Reads all texts from code 0 upwards into printStringListNode, one buffer at a time, and records
// in printStringsWhy why a read failed. The list is an intermediate result: the caller passes it
// to listToControllerTree, which turns it into the tree or discards it.
uint32_t buildTable(VT8_CTRL_T* ctrl)
{
    freePrintStringList(ctrl->printStringListNode);
    ctrl->printStringListNode = nullptr;
    auto* buffer = static_cast<uint8_t*>(std::calloc(1, MPI3_PRINT_STRING_BUFFER_SIZE));
    auto* reply = static_cast<uint8_t*>(std::calloc(1, 28));
    if (buffer == nullptr || reply == nullptr) {
        std::free(buffer);
        std::free(reply);
        vt8DebugLog(VT8_DBG_ERROR, "%s: [pPrintStringList] memory allocation failed", __func__);
        return VT8_STATUS_NO_MEMORY;
    }
    uint32_t start = 0;
    uint32_t result = 0;
    ctrl->printStringsWhy = VT8_BUF_UNREAD_T{VT8_BUF_UNREAD_NONE, 0};
    for (;;) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: StartLogCode=0x%x", __func__, start);
        // Both buffers are cleared for each round, so a short answer cannot be mixed with data
        // from the round before.
        std::memset(buffer, 0, MPI3_PRINT_STRING_BUFFER_SIZE);
        std::memset(reply, 0, 28);
        uint32_t status = 0;
        uint32_t rc = pelGetPrintStringsAction(ctrl->m_id, static_cast<uint16_t>(start), buffer, reply, 0, &status);
        Mpi3PELReply rep;
        std::memcpy(&rep, reply, sizeof rep);
        const uint16_t ioc = rep.header.IOCStatus;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: pelGetPrintStringsAction pPELRep->IOCStatus=%d", __func__, ioc);
        // The log's own status refuses the read as the IOC's does.
        if (rc != 0 || ioc != 0 || rep.header.IOCLogInfo != 0 || rep.PELogStatus != 0) {
            vt8DebugLog(VT8_DBG_ERROR,
                        "%s: pelGetPrintStringsAction failed with status=0x%x, pPELRep->IOCStatus=0x%x, "
                        "PELogStatus=0x%x",
                        __func__, rc, ioc, rep.PELogStatus);
            result = VT8_STATUS_FW_PEL;
            // The reply's own statuses are passed on only when the call itself succeeded;
            // otherwise the call's result is the reason.
            ctrl->printStringsWhy = vt8UnreadOf(rc, status, rc == 0 ? ioc : 0, rc == 0 ? rep.PELogStatus : 0);
            break;
        }
        uint32_t next = start;
        uint32_t more = 0;
        int stop = 0;
        rc = parsePrintStringBuffer(ctrl, buffer, MPI3_PRINT_STRING_BUFFER_SIZE, &next, &more, &stop);
        if (rc != 0) {
            // A partial list is dropped here. After a refused read it stays until
            // listToControllerTree frees it.
            freePrintStringList(ctrl->printStringListNode);
            ctrl->printStringListNode = nullptr;
            result = rc;
            ctrl->printStringsWhy = vt8UnreadOf(rc, 0, 0);
            break;
        }
        // A code above the limit ends the reading but is not a failure: the texts collected so far
        // are used.
        if (stop) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Exit status=0x%x", __func__, 0);
            break;
        }
        // No progress means the firmware would answer the same again.
        if (more == 0 || next == start || next > kMaxEventCode)
            break;
        // Continues after the last stored code: if that was 0x2F, the next request starts at 0x30.
        // The check above keeps start at 1024 or less, so the cast to 16 bits loses nothing.
        start = next;
    }
    std::free(buffer);
    std::free(reply);
    return result;
}

// Builds the tree of each controller that can be asked. A failed table read does not end the loop,
// as it is recorded on that controller, but a mutex that cannot be created returns at once.
uint32_t buildEventPrintStringTable(LibCmdParam*)
{
    if (getCtrlCount() == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Zero controller count", __func__);
        return 0;
    }
    uint32_t status = 0;
    for (uint32_t i = 0; i < gVT8System.m_ctrlEntryCount; ++i) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: i=%d \n", __func__, static_cast<int>(i));
        VT8_CTRL_T* ctrl = nullptr;
        getSystemCtrlByPosition(i, &ctrl);
        if (ctrl == nullptr || ctrl->m_id == VT8_INVALID_CTRL_ID) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: pCtrl is NULL or ID is INVALID", __func__);
            continue;
        }
        if (ctrl->adapterStat.state != VT8_ADAPTER_STATE_OPERATIONAL &&
            ctrl->adapterStat.state != VT8_ADAPTER_STATE_UNKNOWN) {
            // A controller met in a state that takes no request is not
            // asked for its texts: its events, should it answer later in
            // the command, go without descriptions, which that state
            // explains.
            freePrintStringTree(ctrl->printStringTree);
            ctrl->printStringTree = nullptr;
            ctrl->printStringsUnread = 1;
            ctrl->printStringsWhy = unreadOfState(ctrl);
            continue;
        }
        // The flag keeps the mutex from being initialised again when this runs more than once.
        if (!ctrl->pelTableMutexCreated) {
            uint32_t rc = initMutex(&ctrl->pelTableMutex);
            if (rc != 0) {
                vt8DebugLog(VT8_DBG_ERROR, "%s: [pCtrl->pelTableMutex] init Mutex failed, retVal=0x%x", __func__, rc);
                return rc;
            }
            ctrl->pelTableMutexCreated = 1;
        }
        vt8DebugLog(VT8_DBG_DETAIL, "%s: [pCtrl->pelTableMutex] created, pCtrl->m_id=0x%x", __func__, ctrl->m_id);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: pCtrl->m_deviceID=0x%x", __func__, ctrl->m_deviceID);
        // Controllers with these device IDs get their mutex but are not asked for texts.
        if (ctrl->m_deviceID == 0xB5 || ctrl->m_deviceID == 0xB6 || ctrl->m_deviceID == 0xF1)
            continue;
        status = buildTable(ctrl);
        listToControllerTree(ctrl, status == 0);
    }
    return status;
}

// Reads one controller's texts again and replaces its tree while holding pelTableMutex. If the
// read fails the old tree is gone too, and the request carries the reason.
uint32_t refreshPrintStringsTable(LibCmdParam* request)
{
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(request->ctrlId, &ctrl);
    if (ctrl == nullptr) {
        request->cmdRsp.VTStatus = VT8_STATUS_INVALID_CTRL_ID;
        return VT8_STATUS_INVALID_CTRL_ID;
    }
    // The mutex may not exist yet, because buildEventPrintStringTable passes over controllers in
    // other states before creating it.
    if (!ctrl->pelTableMutexCreated && initMutex(&ctrl->pelTableMutex) == 0)
        ctrl->pelTableMutexCreated = 1;
    uint32_t m = acquireMutex(&ctrl->pelTableMutex);
    if (m != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [pCtrl->pelTableMutex] acquireMutex failed, mutexRetVal=0x%x", __func__, m);
        return m;
    }
    uint32_t rc = buildTable(ctrl);
    listToControllerTree(ctrl, rc == 0);
    // The mutex result is kept apart from rc, so a successful release does not hide a failed read.
    m = releaseMutex(&ctrl->pelTableMutex);
    if (m != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [pCtrl->pelTableMutex] releaseMutex failed, mutexRetVal=0x%x", __func__, m);
        return m;
    }
    if (rc != 0) {
        // Both buffers, 0 and 1, are marked unread with the same reason.
        vt8SetBufUnread(request->cmdRsp, 0, 0, ctrl->printStringsWhy);
        vt8SetBufUnread(request->cmdRsp, 1, 0, ctrl->printStringsWhy);
        request->cmdRsp.VTStatus = rc;
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: Exit retVal=0x%x", __func__, rc);
    return rc;
}

// Looks up the text for an event code. The return value is always 0; a miss shows as a null
// *argMap, since stored nodes have a map even with no arguments. The pointers returned belong to
// the tree, so the caller must not free them or use them after the tree is rebuilt. text may be
// null if only the arguments are wanted.
uint32_t findPrintStringNode(VT8_CTRL_T* ctrl, uint16_t code, uint16_t* length, uint8_t* numArgs,
                             Mpi3PrintStringArg** argMap, char** text)
{
    *length = 0;
    *numArgs = 0;
    *argMap = nullptr;
    if (text)
        *text = nullptr;
    Vt8PrintStringNode* n = ctrl->printStringTree;
    while (n != nullptr) {
        if (n->eventCode == code) {
            *length = n->stringLength;
            *numArgs = n->numArgs;
            *argMap = n->argMap;
            if (text)
                *text = n->text;
            break;
        }
        // Smaller codes lie to the left, matching the ascending order in which listToTree placed
        // them.
        n = n->eventCode > code ? n->left : n->right;
    }
    return 0;
}
