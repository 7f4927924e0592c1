// Platform security: the information with its four lists, and the slot
// operations (read a chain, export a signing request, import a chain,
// invalidate a slot).
#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/VantorumFacade.h"

namespace {
// A data record declares its data length; header and spare word add 12.
constexpr uint32_t kRecordFrame = 12;
inline uint32_t psecRecordLength(const uint8_t* record) { return facade::u32At(record, 4) + kRecordFrame; }

// A signing request or chain is written to a file as the record declares
// it: a declared length that is empty, or that with its frame reaches past
// what arrived in buffer i, is a failed read whatever the status says.
uint32_t heldRecord(const FacadeCmd& c, size_t i, const uint8_t* record, uint32_t status)
{
    const fw::ClaimedRecordView held(fw::Answer(record, c.arrived(i)), 4, kRecordFrame);
    if (status == 0 && !(held.fits() && held.claimed() != 0))
        return VT8_STATUS_DATA_BUF_LENGTH;
    return status;
}
}  // namespace

uint32_t VantorumFacade::getSPDMPsecInfo(uint32_t ctrlId, uint8_t* summary, fw::HeldAnswer* slots,
                                         fw::HeldAnswer* versions, fw::HeldAnswer* certificates,
                                         fw::HeldAnswer* hashes)
{
    debugLog(3, "VantorumFacade::getSPDMPsecInfo Entering\n");
    FacadeCmd c(this, KV8_DCMD_PSEC_INFO_GET);
    c.fromRecord(summary, KV8_PSEC_SUMMARY_SIZE, "summary record");
    c.array(slots, sizeof(KV8_PSEC_SLOT_STATUS));
    c.array(versions, sizeof(KV8_PSEC_VERSION));
    c.array(certificates, sizeof(KV8_PSEC_CERT_ALGO));
    c.array(hashes, sizeof(KV8_PSEC_MEAS_ALGO));
    return c.issueTwoCall(
        ctrlId,
        [&] {
            debugLog(4,
                   "VantorumFacade::getSPDMPsecInfo - totpsecSltCnt=%d totpsecVerCnt=%d "
                   "totpsecCertCnt=%d totpsecHashCnt=%d",
                   facade::arrayCount(slots->bytes()), facade::arrayCount(versions->bytes()),
                   facade::arrayCount(certificates->bytes()), facade::arrayCount(hashes->bytes()));
        },
        "VantorumFacade::getSPDMPsecInfo issueVantorumCmd retCode:0x%x");
}

uint32_t VantorumFacade::readSlotPsecCSR(uint32_t ctrlId, uint8_t** record, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacade::readSlotPsecCSR Entering\n");
    FacadeCmd c(this, KV8_DCMD_PSEC_SLOT_READ);
    c.frame.mbox.b[0] = mbox.b[0];
    c.frame.mbox.b[1] = mbox.b[1];
    c.from(*record, psecRecordLength(*record));
    const uint32_t status = heldRecord(c, 0, *record, c.issue(ctrlId));
    debugLog(3, "VantorumFacade::readSlotPsecCSR Exiting retCode:0x%x", status);
    return status;
}

uint32_t VantorumFacade::exportPsecCSR(uint32_t ctrlId, uint8_t* subject, uint8_t** csr,
                                       KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacade::exportPsecCSR Entering\n");
    FacadeCmd c(this, KV8_DCMD_PSEC_CSR_EXPORT);
    c.frame.mbox.b[0] = mbox.b[0];
    c.frame.mbox.b[1] = mbox.b[1];
    uint8_t result[KV8_PSEC_RESULT_WORD_SIZE] = {};
    facade::setHeaderType(subject, VT8_HEADER_TYPE_SINGLE);
    c.fromRecord(result, sizeof(result), "result word");
    c.to(subject, psecRecordLength(subject));
    c.from(*csr, psecRecordLength(*csr));
    const uint32_t status = heldRecord(c, 2, *csr, c.issue(ctrlId));
    debugLog(3, "VantorumFacade::exportPsecCSR Exiting retCode:0x%x", status);
    return status;
}

uint32_t VantorumFacade::importPsecCSR(uint32_t ctrlId, uint8_t* chain, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacade::importPsecCSR Entering\n");
    FacadeCmd c(this, KV8_DCMD_PSEC_CHAIN_IMPORT);
    c.frame.mbox.b[0] = mbox.b[0];
    c.frame.mbox.b[1] = mbox.b[1];
    facade::setHeaderType(chain, VT8_HEADER_TYPE_SINGLE);
    c.to(chain, psecRecordLength(chain));
    // The controller reference goes into the second word.
    return c.runWithRef(ctrlId, "VantorumFacade::importPsecCSR", kLogRetCode, 1);
}

uint32_t VantorumFacade::invalidatePsecSlot(uint32_t ctrlId, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacade::invalidatePsecSlot Entering\n");
    FacadeCmd c(this, KV8_DCMD_PSEC_SLOT_INVALIDATE);
    c.frame.mbox.b[0] = mbox.b[0];
    c.frame.mbox.b[1] = mbox.b[1];
    c.frame.mbox.b[2] = mbox.b[2];
    return c.runWithRef(ctrlId, "VantorumFacade::invalidatePsecSlot", kLogRetCode, 1);
}
