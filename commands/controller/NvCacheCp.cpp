// "/cx start nvcacheerase" erases the controller's NVCache flash and shows
// what the controller reports of it afterwards; "/cx set nvcacherekey"
// rekeys it.
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "datamgr/CtrlDataManager.h"
#include "facade/VantorumFacade.h"
#include "output/ResultCatalogue.h"

namespace {

constexpr int kMsgEraseUnsupported = 20569;
constexpr int kMsgRekeyUnsupported = 20668;
constexpr int kMsgEncryptionNone = 20667;
constexpr int kMsgRekeyDone = 20666;

// One processor for both operations, chosen by the key present in the command. Erase is tested
// first, so if both keys were given only the erase would run; with neither, the command succeeds
// without output. Each operation checks its own capability before it changes anything on the
// controller.
class NvCacheCp : public Processor<NvCacheCp> {
public:
    static constexpr const char* kLogName = "FlashEraseCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_FLASHERASE};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        KeyValueFinder finder(cmd->getKeyValueList());
        CtrlDataManager* manager = ctrlData(controller);
        if (manager == nullptr)
            return handleOutput(-1, std::string());
        std::string description;
        if (finder.countKey(TOKEN_FLASHERASE) > 0) {
            uint8_t supported = 0;
            // A failed query and a clear "no" both end as unsupported, so the erase starts only
            // after a positive answer.
            if (manager->isNVCacheEraseSupported(&supported) != 0 || supported == 0)
                return handleOutput(-1, catalogueMessage(kMsgEraseUnsupported));
            json::Array rows;
            const int status = manager->startFlashErase(rows);
            // A notice from the firmware's extended status on the erase
            // itself: the flash was erased, and the notice says what the
            // administrator still has to do.
            const bool notice = status != 0 && VantorumFacade::lastStatusIsNotice(status, KV8_DCMD_FLASH_ERASE);
            // Only a real failure leaves here. With a notice the flow continues, so the rows
            // collected by the erase are still shown and the result is 0.
            if (status != 0 && !notice) {
                getfwerrordescription(status, description, *m_errorType);
                return handleOutput(status, description);
            }
            if (notice) {
                // The error type goes to a local variable, which leaves *m_errorType untouched,
                // since a notice accompanies a success. Only the text is passed on.
                std::string errorType;
                getfwerrordescription(status, description, errorType);
            }
            (*m_responseObject)["NVCache Information"] = rows;
            return handleOutput(0, description);
        } else if (finder.countKey(TOKEN_FLASHREKEY) > 0) {
            uint8_t supported = 0;
            if (manager->isNVCacheRekeySupported(&supported) != 0 || supported == 0)
                return handleOutput(-1, catalogueMessage(kMsgRekeyUnsupported));
            uint8_t type = 0, populated = 0, modifiable = 0;
            // Rekeying is refused when the type is populated and 0. The populated test matters
            // because type also starts as 0, so without it a value the firmware never filled would
            // be taken for "none".
            manager->getCacheOffloadEncryptionType(&type, &populated, &modifiable);
            if (populated != 0 && type == 0)
                return handleOutput(-1, catalogueMessage(kMsgEncryptionNone));
            const int status = manager->setFlashRekey();
            if (status != 0) {
                // The description serves only the failure; a successful rekey reports its fixed
                // catalogue message.
                getfwerrordescription(status, description, *m_errorType);
                return handleOutput(status, description);
            }
            return handleOutput(0, catalogueMessage(kMsgRekeyDone));
        }
        return handleOutput(0, std::string());
    }
};

}  // namespace

VT_PROCESSOR(NvCacheCp)
