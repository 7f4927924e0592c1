// "/cx get component type=<n> [location=<n>] file=<path>": reads one
// firmware component image back from the controller's flash (type 1 APP,
// 2 FMC, 3 BSP, 4 BIOS, 5 HIIM, 6 HIIA, 7 MANF, 8 OEM; location 0 the
// primary copy, 1 the secondary) and writes it byte for byte into a file,
// whole or not at all.
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "datamgr/CtrlDataManager.h"
#include "output/os/FileIO.h"
#include "output/os/WholeFile.h"

namespace {

struct Options {
    long long type = 0;
    long long location = 0;
    std::string file;
};

constexpr OptionRow<Options> kOptions[] = {
    numberOption(TOKEN_CLI_TYPE, &Options::type),
    numberOption(TOKEN_LOCATION, &Options::location),
    textOption(TOKEN_FILEPATH, &Options::file),
};

constexpr unsigned long long kLastType = 8;
constexpr unsigned long long kLastLocation = 1;
const char kUploadFailed[] = "Component Image Upload Failed.";

class ComponentImageGetCp : public Processor<ComponentImageGetCp> {
public:
    static constexpr const char* kLogName = "GetImageCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_GET_IMAGE};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        CtrlDataManager* manager = ctrlData(controller);
        const Options options = bindOptions<kOptions>(cmd);
        // Compared without sign on the whole value: 264 is not type 8.
        if (static_cast<unsigned long long>(options.type) > kLastType)
            return handleOutput(-1, "Invalid Component Image Type");
        if (static_cast<unsigned long long>(options.location) > kLastLocation)
            return handleOutput(-1, "Invalid Component location");
        // The image takes the file's name only when all of it arrived and
        // was written: a failed upload leaves a file already there as it was.
        WholeFile file(FileIO::kWorkingFolder, options.file, WholeFile::Name::User);
        if (!file.open())
            return handleOutput(-1, "Unable to create temporary file. " + file.failureText(options.file) + ".");
        int code = manager != nullptr ? manager->getComponentImage(static_cast<uint8_t>(options.type),
                                                                   static_cast<uint8_t>(options.location), file)
                                      : -1;
        if (code == 0 && !file.commit())
            code = -1;
        // An image that arrived but could not be written is no failed
        // upload: the write is told, with its reason.
        if (code != 0 && !file.reason().empty())
            return handleOutput(code, file.failureText(options.file) + ".");
        if (code != 0) {
            std::string description;
            getfwerrordescription(code, description, *m_errorType);
            return handleOutput(code, description.empty() ? kUploadFailed : description);
        }
        return handleOutput(0, "Component Image Upload Successful.");
    }
};

}  // namespace

VT_PROCESSOR(ComponentImageGetCp)
