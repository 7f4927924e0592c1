/*
 * Turns numeric result codes into message texts and fills the bracketed placeholders in them with
 * the vocabulary in force. A lookup goes through findText to a constant table; getMessage then
 * copies the text into m_result and swaps each known placeholder for its entry in m_terms, which
 * setOemTerms can exchange as a whole. The free functions at the end return std::string copies,
 * because the next getMessage call overwrites the buffer. catalogueMessage and catalogueTerm work
 * on the shared instance, whereas catalogueSubstitute goes through currentResource and leaves
 * texts alone while that is null.
 */
#include "output/ResultCatalogue.h"

#include <cstring>

#include "output/CodeTable.h"

namespace {

// Pairs a result code with its text. These rows are the only source for findText, so a code
// without a row has no message; the numbering has gaps, such as 0x902 followed by 0x904. Keep the
// codes unique, since a lookup hands back a single row and a second one with the same code could
// not be told apart.
struct CatalogueRow {
    // Order goes by numeric value, so 0x90F is followed directly by 0x1000, and a new 0x2031 would
    // belong between 0x2030 and 0x2032. The type is int, which is why catalogueMessage casts its
    // unsigned argument before the lookup.
    int code;
    // A template, not finished wording. getMessage fills the bracketed placeholders, but
    // printf-style conversions, such as %ld in 0x3025 and %d in 0x3026, 0x5063 and 0x506A, pass
    // through untouched. Whoever shows these messages has to supply the number, with a type that
    // matches the conversion. Trailing spaces, as in 0x102D, are passed on as well.
    const char* text;
};

// The result catalogue, sorted by code (checked once on first lookup).
// New rows go in code order.
const CatalogueRow kCatalogue[] = {
    {0x901, "OK"},
    {0x902, "Un-supported command."},
    {0x904, "File name is missing."},
    {0x905, "File option is missing."},
    {0x906, "Reading File failed."},
    {0x907, "Empty File given."},
    {0x908, "The [STR_CTRL_OBJ] is running in safe mode;only limited operations are supported.To exit safe mode,Correct the problem and reboot your computer."},
    {0x909, "At least one [STR_CTRL_OBJ] is in safe mode;only limited operations are supported.To exit safe mode,Correct the problem and reboot your computer."},
    {0x90B, "Failed to get configuration instance."},
    {0x90C, "Failed to retrieve configuration."},
    {0x90D, "Failed to retrieve [STR_PD_OBJ] DataManager."},
    {0x90E, "Failed to read [STR_CTRL_OBJ] information."},
    {0x90F, "Non-Modifiable property"},
    {0x1000, "Failed to get [STR_CTRL_OBJ] information."},
    {0x1001, "Failed to get version information."},
    {0x1002, "Failed to get Bus information."},
    {0x1003, "Failed to get [STR_CTRL_OBJ] status information."},
    {0x1004, "[STR_CTRL_OBJ] does not support the size in base2 units presentation"},
    {0x1005, "[STR_CTRL_OBJ] does not support the size in base10 units presentation"},
    {0x1006, "Failed to get supported [STR_CTRL_OBJ] operations."},
    {0x1007, "Failed to get supported [STR_PD_OBJ] operations."},
    {0x1008, "Failed to get supported [STR_VD_OBJ] operations."},
    {0x1009, "Failed to get hardware configuration."},
    {0x100A, "Failed to get max supported configuration information."},
    {0x100B, "Failed to get policy information."},
    {0x100C, "Failed to get next scheduled task."},
    {0x100D, "Failed to get [STR_CTRL_OBJ] capabilities."},
    {0x100E, "Failed to get Foreign configuration."},
    {0x100F, "Failed to get Secure Boot details."},
    {0x1010, "Failed to get Platform security details."},
    {0x1011, "Subject file is missing"},
    {0x1012, "Failed to get Physical [STR_PD_OBJ] information."},
    {0x1013, "Failed to get Enclosure information."},
    {0x1014, "Failed to get Energypack information."},
    {0x1015, "Failed to get missing Physical [STR_PD_OBJ] information."},
    {0x1016, "Failed to get [STR_DG_OBJ] information."},
    {0x1017, "Failed to get [STR_VD_OBJ] information."},
    {0x1018, "Could not generate log file."},
    {0x1019, "Destination Path given is wrong."},
    {0x101A, "[STR_CTRL_OBJ] does not support setting of factory defaults."},
    {0x101D, "[STR_CTRL_OBJ] does not support Security."},
    {0x101E, "[STR_CTRL_OBJ] does not support [STR_PD_OBJ] Secure Erase."},
    {0x101F, "[STR_CTRL_OBJ] does not support Energy Pack."},
    {0x1020, "Energy Pack is not present."},
    {0x1025, "Downloading image. Please wait..."},
    {0x1026, "Component Image download complete. Online activation failed"},
    {0x1027, "Component Image download complete. Offline activation failed"},
    {0x1028, "Component Image download complete. Downloaded Component Images require activation."},
    {0x1029, "Component Image download complete. An Online Activation is in progress. Please wait for the activation to complete."},
    {0x102B, "Component Image download complete. A Complete Reset is required to activate Component Images."},
    {0x102C, "Component Image download successfully completed."},
    {0x102D, "Component Image download failed "},
    {0x102E, "Component Image download failed. Need offline activation to activate the Component Images. "},
    {0x102F, "Firmware is being downgraded. Use option 'noverchk' to confirm downgrade."},
    {0x1030, "Cannot support cache offload."},
    {0x1031, "Missing"},
    {0x1032, "Voltage Low"},
    {0x1033, "Voltage High"},
    {0x1034, "Charge Active"},
    {0x1035, "Discharge Active"},
    {0x1036, "Learn Cycle Requested"},
    {0x1037, "Learn Cycle Active"},
    {0x1038, "Learn Cycle Failed"},
    {0x1039, "Learn Cycle Timeout"},
    {0x103A, "I2C Errors Detected"},
    {0x103B, "Replace Pack"},
    {0x103C, "Remaining Capacity Low"},
    {0x103D, "Periodic Learn Required for Maintenance. Manual learn maybe required"},
    {0x103E, "Non-Transparent Learn Cycle, cache is disabled"},
    {0x103F, "No space for cache-offload"},
    {0x1040, "Pack is about to fail - should be replaced"},
    {0x1041, "Module microcode update required"},
    {0x1042, "Cable to energy-pack should be replaced"},
    {0x1043, "[STR_CTRL_OBJ] personality not supported."},
    {0x1047, "Set Factory Defaults Successful."},
    {0x1048, "No Snapdumps present."},
    {0x1049, "SAS Phy is disabled"},
    {0x104A, "SAS Phy number is invalid"},
    {0x104B, "PCIe Phy number is invalid"},
    {0x104C, "PCIe Phy is disabled"},
    {0x104D, "Invalid Phy type"},
    {0x200B, "Invalid CacheByPass value."},
    {0x2010, "[STR_PD_OBJ] per array does not match with the specified arrays"},
    {0x2011, "Invalid RAID level"},
    {0x2012, "Invalid pdperarray option for this raid level"},
    {0x2013, "Cannot create RAID1 with more than 2 [STR_PD_OBJ]s"},
    {0x2014, "Invalid attributes specified with option each"},
    {0x2015, "Un-supported strip size"},
    {0x2016, "[STR_CTRL_OBJ] does not support Cachebypass on a [STR_VD_OBJ]"},
    {0x2017, "Cannot create configuration with current raid settings"},
    {0x2018, "[STR_CTRL_OBJ] does not support Unmap feature"},
    {0x2019, "[STR_CTRL_OBJ] does not support WriteSame Unmap feature"},
    {0x201A, "Cannot create configuration with [STR_PD_OBJ] of different block size"},
    {0x201B, "One or more [STR_PD_OBJ] are not [STR_OBJ_PI] capable"},
    {0x201C, "Insufficient space"},
    {0x201D, "Operation add [STR_VD_OBJ] failed due to invalid [STR_VD_OBJ] size"},
    {0x201E, "[STR_PD_OBJ] list not found. Could not retrieve [STR_DG_OBJ] from [STR_PD_OBJ] specified."},
    {0x201F, "No spans found. Could not retrieve [STR_DG_OBJ] from [STR_PD_OBJ] specified"},
    {0x2020, "[STR_PD_OBJ] count is zero. Could not retrieve [STR_DG_OBJ] from [STR_PD_OBJ] specified."},
    {0x2021, "Invalid parameters provided. Could not retrieve [STR_DG_OBJ] from [STR_PD_OBJ] specified."},
    {0x2022, "[STR_PD_OBJ] not consistent with configured array."},
    {0x2023, "[STR_DG_OBJ] not found."},
    {0x2024, "Newly created [STR_VD_OBJ] ID not found"},
    {0x2025, "First [STR_VD_OBJ] size cannot be remaining."},
    {0x2026, "No freespace available to create [STR_VD_OBJ]."},
    {0x2027, "Invalid [STR_PD_OBJ]s specified."},
    {0x2028, "Failed assigning [STR_OBJ_SPARE]"},
    {0x2029, "[STR_OBJ_SPARE] assignment successful"},
    {0x202A, "Configuration not allowed"},
    {0x202B, "Invalid number of [STR_PD_OBJ] specified for RAID Volume creation"},
    {0x202C, "No support for auto physical [STR_PD_OBJ] selection"},
    {0x202D, "Invalid [STR_VD_OBJ] number"},
    {0x202E, "No [STR_VD_OBJ]s have been configured."},
    {0x202F, "No Array found."},
    {0x2030, "Add [STR_VD_OBJ] failed."},
    {0x2032, "Add [STR_VD_OBJ] succeeded."},
    {0x2037, "Some of the specified [STR_PD_OBJ]s cannot be used for configuration in their current state."},
    {0x2038, "[STR_VD_OBJ] name cannot exceed 15 characters."},
    {0x2039, "Insufficient space after specified [STR_VD_OBJ]."},
    {0x203A, "[STR_VD_OBJ] creation failed."},
    {0x203B, "Mix of configured and unconfigured [STR_PD_OBJ]s are provided."},
    {0x203C, "Invalid [STR_VD_OBJ] Init state"},
    {0x203D, "No FreeSpace found"},
    {0x203F, "cryptoerase is not valid option for partial VD creation."},
    {0x3012, "[STR_CTRL_OBJ] has Preserved cache. Cannot download/activate the image. "},
    {0x3020, "Source file not found"},
    {0x3023, "[STR_CTRL_OBJ] max data transfer size limit exceeded"},
    {0x3024, "[STR_CTRL_OBJ] does not support Replicate SCSI IO's"},
    {0x3025, "[STR_CTRL_OBJ] maximum SCSI IO data transfer size limit exceeded %ld KiB"},
    {0x3026, "[STR_CTRL_OBJ] supports maximum %d [STR_PD_OBJ]s for parallel FW download"},
    {0x4000, "No [STR_PD_OBJ] found."},
    {0x4001, "Unsupported mode."},
    {0x4002, "Chunksize is not supported for this Mode."},
    {0x4003, "Incorrect option - 'activatenow' for provided download mode."},
    {0x4004, "Starting microcode update. Please wait."},
    {0x4005, "Failed to get device ID."},
    {0x4006, "Failed to get device interface type."},
    {0x4007, "Prepare for download failed."},
    {0x4009, "Could not retrieve enclosure list."},
    {0x400A, "Invalid Enclosure Device ID."},
    {0x400B, "Enclosure/Expander FW update is in progress. Please wait..."},
    {0x400D, "Mode E [STR_PD_OBJ] FW download failed."},
    {0x400E, "Mode F activate failed."},
    {0x400F, "Mode F [STR_PD_OBJ] FW download failed."},
    {0x4010, "Mode 5 [STR_PD_OBJ] FW download failed."},
    {0x4011, "Mode 7 [STR_PD_OBJ] FW download failed."},
    {0x4012, "Enclosure has no SES device."},
    {0x4013, "Failed to get Enclosure status information"},
    {0x4014, "Failed to get Enclosure Phyerrorcounters information"},
    {0x4015, "Unsupported Enclosure type"},
    {0x4018, "Invalid [STR_PD_OBJ] Count"},
    {0x401C, "Stop [STR_PD_OBJ] Locate"},
    {0x401D, "Show [STR_PD_OBJ] Erase Status"},
    {0x401F, "No Enclosure Found!"},
    {0x4020, "Enclosure not found"},
    {0x4021, "Starting parallel microcode update. Please wait."},
    {0x4023, "If you have any existing data on the [STR_PD_OBJ], the data will be lost. Use 'force' option to confirm."},
    {0x5000, "No ongoing operation"},
    {0x5001, "Patrol Read operation"},
    {0x5002, "Rebuild operation"},
    {0x5003, "Replace [STR_PD_OBJ] operation"},
    {0x5004, "Clear operation"},
    {0x5005, "Erase operation"},
    {0x5006, "Sanitize operation"},
    {0x5007, "Check consistency operation"},
    {0x5008, "Background initialization operation"},
    {0x5009, "Foreground initialization operation"},
    {0x500A, "OCE operation"},
    {0x500B, "Erase operation"},
    {0x500C, "Background rekey still in progress"},
    {0x500D, "NVMe recover in progress"},
    {0x500E, "NVMe reconfiguration in progress"},
    {0x500F, "Configuration clear in progress"},
    {0x5010, "Limit type none"},
    {0x5011, "Maximum configurable LD"},
    {0x5012, "Maximum configurable [STR_PD_OBJ]"},
    {0x5013, "Limit type array"},
    {0x5014, "Maximum number of supported [STR_PD_OBJ] per array"},
    {0x5015, "Limit type spans"},
    {0x5016, "Limit type dedhsp"},
    {0x5017, "Limit type global hsp"},
    {0x5018, "Limit type vd per array"},
    {0x5019, "Limit type array per dedhsp"},
    {0x501A, "Maximum configurable host pd"},
    {0x501B, "Maximum configurable adv host pd"},
    {0x501C, "Maximum Non-Single [STR_PD_OBJ] R0 LDs configured"},
    {0x501E, "Pdmix type unknown"},
    {0x501F, "HDD and SSD mixing"},
    {0x5020, "NVMe and non-NVMe mixing"},
    {0x5021, "SAS-HDD and SATA-HDD mixing"},
    {0x5022, "SAS-SSD and SATA-SSD mixing"},
    {0x5023, "SED and non-SED mixing for security enabled arrays"},
    {0x5024, "SED type (ENTERPRISE, OPAL or RUBY) mixing for security enabled arrays"},
    {0x5025, "Pdmix type 4k 512"},
    {0x5026, "Pdmix type unmap"},
    {0x5027, "Pdmix type wsunmap"},
    {0x5028, "Pdmix type NS/LU count"},
    {0x5029, "Pdmix type WR_UNCOR and ldbbm"},
    {0x502A, "Pdmix type PRP/SGL"},
    {0x502C, "CLI and Firmware are not compatible. For best results, Use the compatible versions."},
    {0x5031, "Invalid characters present in the [STR_VD_OBJ] name."},
    {0x5039, "Missing [STR_PD_OBJ], [STR_PD_OBJ] not consistent with configured array"},
    {0x503B, "FW activation in progress"},
    {0x503C, "Format "},
    {0x503D, "Failed to get information from Host."},
    {0x503E, "Maximum allowed timeout"},
    {0x503F, "Limit type escrow keys"},
    {0x5040, "Please reboot the system for the changes to take effect. "},
    {0x5041, "Please reset the [STR_CTRL_OBJ] for the changes to take effect."},
    {0x5042, "Failed to get KEK and HMAC details."},
    {0x5043, "Failed to get Debug Port details."},
    {0x5044, "Function ID not found."},
    {0x5047, "[STR_CTRL_OBJ] does not support Emergency Spare."},
    {0x504C, "Degraded Media not supported."},
    {0x504D, "SesMultipathConfig is not supported."},
    {0x504E, "Maintain [STR_PD_OBJ] Fail History - [STR_JBOD_OBJ]"},
    {0x504F, "Fail On Smart Error-[STR_JBOD_OBJ] [STR_PD_OBJ]s"},
    {0x5050, "SmartPoll-[STR_JBOD_OBJ] [STR_PD_OBJ]s"},
    {0x5051, "FW Security on [STR_JBOD_OBJ]"},
    {0x5052, "Host Managed Security on [STR_JBOD_OBJ]"},
    {0x5053, "[STR_JBOD_OBJ] SES Management"},
    {0x5054, "[STR_CTRL_OBJ] does not support Patrol Read."},
    {0x5055, "Patrol read unit is not supported"},
    {0x5056, "Consistency check unit is not supported"},
    {0x5057, "Invalid execution frequency"},
    {0x5059, "[STR_CTRL_OBJ] does not support NVCache Erase."},
    {0x505A, "[STR_CTRL_OBJ] does not support CC Scheduling."},
    {0x505B, "[STR_CTRL_OBJ] does not support Enhanced Scheduling."},
    {0x505C, "[STR_CTRL_OBJ] does not support Self Diagnostics Check."},
    {0x505D, "[STR_PD_OBJ] Recovery feature is not supported."},
    {0x505E, "Valid range for Rebuild Rate is from 1 to 100."},
    {0x505F, "Valid range for Patrol Read Rate is from 1 to 100."},
    {0x5060, "Valid range for Background Initialization Rate is from 1 to 100."},
    {0x5061, "Valid range for Consistency Check Rate is from 1 to 100."},
    {0x5062, "Valid range for Online Capacity Expansion Rate is from 1 to 100."},
    {0x5063, "Valid range for Spinup [STR_PD_OBJ] Count is from 0 to %d."},
    {0x5064, "Valid range for Spinup delay is from 0 to 255."},
    {0x5065, "Valid range for Coercion Mode is from 0 to 2."},
    {0x5067, "Valid range for ECC Bucket size is from 0 to 255."},
    {0x5068, "Valid range for ECC Bucket Leak Rate is from 0 to 65535."},
    {0x506A, "Valid range for Concurrent [STR_PD_OBJ] is from 1 to %d."},
    {0x5070, "Accepted values are 0,1,2, or 3."},
    {0x5074, "[STR_CTRL_OBJ] does not support [STR_PD_OBJ] Failure Event Options."},
    {0x5075, "Valid range for Detection [STR_PD_OBJ] is from 0 to 3."},
    {0x5076, "Valid range for [STR_PD_OBJ] corrective Action is from 0 to 1."},
    {0x5077, "Valid range for [STR_PD_OBJ] Error Threshold is from 0 to 3."},
    {0x5078, "Valid range for Smart Poll Interval is from 5 to 1800."},
    {0x5079, "Replace [STR_PD_OBJ] is in disabled state."},
    {0x507B, "Failed to set [STR_CTRL_OBJ] properties."},
    {0x507D, "Valid range for Base Enclosure Level is from 0 to 1."},
    {0x507F, "[STR_CTRL_OBJ] name cannot exceed 31 characters."},
    {0x5080, "Valid range for CacheOffload Encryption Type is from 0 to 1."},
    {0x5083, "Event with Included [STR_VD_OBJ]s."},
    {0x5084, "Event sequence number is less than or equal to the last acknowledged sequence number."},
    {0x5085, "Could not find the sequence number"},
    {0x5086, "Invalid duration provided."},
    {0x5087, "Error occurred while performing Diagnostic on [STR_CTRL_OBJ]."},
    {0x5088, "Invalid diagnostic test duration."},
    {0x5089, "Diagnostic Completed on [STR_CTRL_OBJ]."},
    {0x508C, "[STR_CTRL_OBJ] does not support enclosure affinity"},
    {0x508D, "[STR_OBJ_SPARE] can be dedicated to one or more arrays, as long as all the [STR_VD_OBJ]s mapped to these arrays are same."},
    {0x508E, "[STR_CTRL_OBJ] Reset successful."},
    {0x508F, "Failed to get snapdump information."},
    {0x5090, "Failed to get snapdump data."},
    {0x5091, "Failed to set snapdump data."},
    {0x5092, "Delete snapdump is not supported."},
    {0x5093, "This command deletes snapdumps on [STR_CTRL_OBJ], use 'force' option to confirm."},
    {0x5094, "Snapdump deleted successfully."},
    {0x5095, "Snapdump not supported."},
    {0x509A, "Enhanced snapdump delete successful."},
    {0x509B, "Enhanced snapdump parameters set successful."},
    {0x509C, "This operation impacts Host I/Os. Use 'force' option to confirm."},
    {0x509D, "Snapdump Id is out of range."},
    {0x509E, "Platform security is not supported"},
    {0x50A0, "Year should be greater than or equal to 2000"},
    {0x50A1, "Failed to create [STR_CTRL_OBJ] datamanager instance."},
    {0x50A2, "Set Auto-config is not supported."},
    {0x50A4, "Set Auto-config Immediate is not supported."},
    {0x50A8, "PCIe Phy number is either invalid or not all phys in a link are provided"},
    {0x50B2, "No [STR_DG_OBJ] found."},
    {0x50B5, "SAS Phy number is either invalid or not all phys in a link are provided"},
    {0x50B6, "Multi function is not supported on this [STR_CTRL_OBJ]."},
    {0x50B7, "Function Map not found."},
    {0x50B8, "[STR_CTRL_OBJ] function name cannot exceed 31 characters."},
    {0x50B9, "Invalid characters present in the [STR_CTRL_OBJ] function name."},
    {0x50BA, "NVCache Rekey Completed on [STR_CTRL_OBJ]."},
    {0x50BB, "Cache Offload Encryption type is none."},
    {0x50BC, "[STR_CTRL_OBJ] does not support NVCache Rekey."},
    {0x50BD, "[STR_CTRL_OBJ] does not support requested Profile."},
    {0x50BE, "[STR_CTRL_OBJ] does not support Profiles."},
    {0x50BF, "[STR_CTRL_OBJ] does not support Energy Pack learn."},
    {0x50C0, "[STR_CTRL_OBJ] function map not present."},
    {0x50C1, "KEK and HMAC salt updated successfully."},
    {0x50C2, "KEK and HMAC salt management is not supported on this [STR_CTRL_OBJ]."},
    {0x50C3, "Current Debug State settings is not supported on this [STR_CTRL_OBJ]."},
    {0x50C4, "Not a valid signed image"},
    {0x50C5, "Given public key not found on the Signature blocks."},
    {0x50C6, "Unable to load the PEM key file."},
    {0x50C7, "Unable to read the Public key from the key file."},
    {0x50C8, "Failed to initialize the EVP (SHA3_512) context."},
    {0x50C9, "Failed to re-initialize the EVP (SHA3_512) context."},
    {0x50CA, "Failed to update the digest context (SHA3_512)."},
    {0x50CB, "Failed to calculate the digest context (SHA3_512)."},
    {0x50CE, "Unable to initialize the RSA context."},
    {0x50CF, "Unable to initialize the RSA decryption library."},
    {0x50D0, "Unable to initialize the RSA padding data."},
    {0x50D1, "Unable to initialize the MD padding data."},
    {0x50D2, "RSA Verify failed for the digest. Hash digest mismatch found."},
    {0x50D3, "Host Diagnostic Buffer is not allocated by the Driver"},
    {0x5124, "Failed to access [STR_PD_OBJ]"},
    {0x512D, "Could not find configurable [STR_PD_OBJ]s"},
    {0x512F, "Invalid [STR_DG_OBJ] number."},
    {0x5130, "Invalid Span number."},
    {0x5131, "Span number not found."},
    {0x5133, "Failed to get Unusable [STR_PD_OBJ] List"},
    {0x5134, "No Unusable [STR_PD_OBJ]s found"},
    {0x5149, "Stop [STR_PD_OBJ] Rebuild"},
    {0x514A, "Stop [STR_PD_OBJ] Clear"},
    {0x514B, "Stop Replace [STR_PD_OBJ]"},
    {0x514C, "Stop [STR_PD_OBJ] Erase"},
    {0x514D, "Suspend [STR_PD_OBJ] Rebuild Operation"},
    {0x514F, "Suspend [STR_PD_OBJ] Current Operation"},
    {0x5150, "Suspend Replace [STR_PD_OBJ] Operation"},
    {0x5153, "Resume [STR_PD_OBJ] Rebuild Operation"},
    {0x5155, "Resume [STR_PD_OBJ] Current Operation"},
    {0x5156, "Resume Replace [STR_PD_OBJ] Operation"},
    {0x5158, "Accepted values are 0 or 1"},
    {0x5159, "Accepted values are 1 or 2."},
    {0x515D, "Inaccessible for an unspecific reason"},
    {0x515E, "PCIe memory read/write requests to the device failed"},
    {0x515F, "Not supported"},
    {0x5160, "Does not support MSI-X interrupts"},
    {0x5161, "Does not support ECRC"},
    {0x5162, "Inaccessible for an unspecified reason"},
    {0x5163, "Failed to indicate readiness within the specified time limit"},
    {0x5164, "The [STR_CTRL_OBJ] does not support a configuration parameter that this NVMe device has"},
    {0x5165, "The [STR_CTRL_OBJ] failed to retrieve information describing the capabilities of the NVMe device"},
    {0x5166, "Configuration of the NVMe device queues failed"},
    {0x5167, "Creation of the NVMe device queues failed"},
    {0x5168, "Configuration of the event notification for the NVMe device failed"},
    {0x5169, "Feature status command failed"},
    {0x516A, "Failed to become idle during initialization"},
    {0x516B, "A fatal internal error occurred"},
    {0x516C, "Requires more power than the backplane can supply"},
    {0x516D, "An unsupported doorbell stride value is reported"},
    {0x516E, "An unsupported minimum memory page size is reported"},
    {0x516F, "The [STR_CTRL_OBJ] was not able to allocate sufficient address space"},
    {0x5170, "An unsupported completion time limit is reported"},
    {0x5171, "An unsupported BAR is reported"},
    {0x5172, "The [STR_CTRL_OBJ] was not able to process a namespace descriptor"},
    {0x5173, "No namespace present"},
    {0x5174, "No namespace with NSID 1"},
    {0x5175, "Too many namespaces"},
    {0x5176, "Incompatible protection type"},
    {0x5177, "Incompatible Metadata size"},
    {0x5178, "Incompatible LBA data size"},
    {0x5179, "Inaccessible for an unspecified reason"},
    {0x517A, "Route not addressable"},
    {0x517B, "An SMP error has occurred"},
    {0x517C, "Maximum value that will be returned for SAS device failures"},
    {0x517D, "Inaccessible for an unspecified reason"},
    {0x517E, "An affiliation conflict is detected"},
    {0x517F, "A diagnostic error has occurred"},
    {0x5180, "An identification error has occurred"},
    {0x5181, "SATA initialization failed check power"},
    {0x5182, "SATA initialization failed PIO speed negotiation"},
    {0x5183, "SATA initialization failed MDMA speed negotiation"},
    {0x5184, "SATA initialization failed UDMA speed negotiation"},
    {0x5185, "SATA initialization failed due to device zoning permission failure"},
    {0x5186, "SATA initialization failed due to device not reachable"},
    {0x5187, "Maximum value that will be returned for SATA Initialization failure"},
    {0x5188, "Preparing for I/O access"},
    {0x5189, "No errors"},
    {0x518A, "Needs initialization."},
    {0x518B, "One of the required capabilities is not supported"},
    {0x518C, "Blocked from all access"},
    {0x518D, "Unauthorized device"},
    {0x518E, "Stopped responding or is missing"},
    {0x518F, "Start [STR_PD_OBJ] Recovery"},
    {0x5190, "Stop [STR_PD_OBJ] Recovery"},
    {0x5191, "Recovery is not supported for the requested [STR_PD_OBJ]"},
    {0x5193, "Suspend of background operations is not Supported."},
    {0x5194, "Resume of background operations is not Supported."},
    {0x5195, "Suspend Patrol Read"},
    {0x5196, "Resume Patrol Read"},
    {0x5197, "Start Patrol Read failed."},
    {0x5199, "Suspend Patrol Read failed."},
    {0x519A, "Show [STR_PD_OBJ] accumulated Power On Hours Info"},
    {0x519C, "Replacing a missing [STR_PD_OBJ] is not supported"},
    {0x519E, "Unsupported [STR_PD_OBJ] option"},
    {0x519F, "Unable to retrieve the sense data from the [STR_PD_OBJ]"},
    {0x51A0, "Self test failed on the [STR_PD_OBJ]"},
    {0x51A1, "Unable to retrieve accumulated power on hours from the [STR_PD_OBJ]"},
    {0x51A2, "Could not find Protocol Specific Code."},
    {0x51A3, "Show [STR_PD_OBJ] Patrol Read Status"},
    {0x51A5, "Show Phy Error Counters"},
    {0x51A7, "Show [STR_PD_OBJ] Smart Information"},
    {0x51A8, "Reset Phy Error Counters"},
    {0x51A9, "Reset Phy Error Counters not supported"},
    {0x51AA, "Show [STR_PD_OBJ] Rebuild Status"},
    {0x51AB, "Show Replace [STR_PD_OBJ] Status"},
    {0x51AC, "Show [STR_PD_OBJ] Clear Status"},
    {0x51AE, "NVMe Drive Reconfigure feature is not supported."},
    {0x51AF, "Show [STR_PD_OBJ] Reconfig Status"},
    {0x51B0, "Start [STR_PD_OBJ] Reconfig"},
    {0x51B2, "Security"},
    {0x51B6, "Show [STR_PD_OBJ] Smart Drive Information"},
    {0x51B9, "Stop [STR_PD_OBJ] smart selftest"},
    {0x51BA, "Security on Unconfigured Good [STR_PD_OBJ]"},
    {0x51BD, "Stop Smart Selftest operation on [STR_PD_OBJ] not supported"},
    {0x51BE, "Multi function Profile is not supported on this [STR_CTRL_OBJ]."},
    {0x51BF, "Invalid PFID option provided"},
    {0x51C0, "Invalid PF ID value"},
    {0x51C1, "Function specific snapdump is not supported."},
    {0x51C2, "Extended TTY snapdump is not supported."},
};

// Tokens in the order they are searched, with the term each stands for.
struct TokenRow {
    // Must match the spelling in the message texts exactly, brackets and case included. The
    // brackets also keep one token from matching inside another: [STR_OBJ_SPARE] is not found
    // within [STR_OBJ_HOTSPARE], because the two differ after the shared start.
    const char* token;
    // An index into m_terms and not the wording itself, so this table stays the same when
    // setOemTerms exchanges the vocabulary.
    ResultCatalogue::Term term;
};

// A placeholder used in a message needs a row here; without one it stays in the output with its
// brackets. Each token is searched over the whole text in its own pass and no token contains
// another, so the order of the rows does not change the result. A new term needs its value in
// ResultCatalogue::Term, a row here and an entry at the matching position in both vocabularies
// below.
const TokenRow kTokens[] = {
    {"[STR_CTRL_OBJ]", ResultCatalogue::TERM_CTRL},
    {"[STR_VD_OBJ]", ResultCatalogue::TERM_VD},
    {"[STR_VD_DET_OBJ]", ResultCatalogue::TERM_VD_DET},
    {"[STR_VDS_DET_OBJ]", ResultCatalogue::TERM_VDS_DET},
    {"[STR_DG_OBJ]", ResultCatalogue::TERM_DG},
    {"[STR_DGS_OBJ]", ResultCatalogue::TERM_DGS},
    {"[STR_DRIVEGROUP_OBJ]", ResultCatalogue::TERM_DRIVEGROUP},
    {"[STR_PD_OBJ]", ResultCatalogue::TERM_PD},
    {"[STR_RECON_OBJ]", ResultCatalogue::TERM_RECON},
    {"[STR_OBJ_SPARE]", ResultCatalogue::TERM_SPARE},
    {"[STR_OBJ_HOTSPARE]", ResultCatalogue::TERM_HOTSPARE},
    {"[STR_JBOD_OBJ]", ResultCatalogue::TERM_JBOD},
    {"[STR_OBJ_PI]", ResultCatalogue::TERM_PI},
    {"[STR_OBJ_BBU]", ResultCatalogue::TERM_BBU},
    {"[STR_OBJ_MIGRATE]", ResultCatalogue::TERM_MIGRATE},
};

// Term sets, indexed by ResultCatalogue::Term.
const char* const kTermsCode2[ResultCatalogue::TERM_COUNT] = {
    "VD", "Virtual Drive", "Virtual Drives", "Reconstruction", "Drive Group", "drive groups", "DriveGroup",
    "Controller", "EPD", "NonRAID", "PD", "Hot Spare", "HotSpare", "Data Protection", "BBU", "Migrate",
};

// Entries match kTermsCode2 position by position: index 4 is Drive Group there and Array here,
// index 7 is Controller there and Adapter here. Several terms may share a word, as Volume does at
// 0 and 1. The compiler rejects a list longer than TERM_COUNT, but a shorter one would end in null
// pointers, from which getMessage cannot build a std::string. An entry added in the middle shifts
// the wording of the terms after it.
const char* const kTermsCode3[ResultCatalogue::TERM_COUNT] = {
    "Volume", "Volume", "Volumes", "Transformation", "Array", "Arrays", "Array",
    "Adapter", "EPD", "JBOD", "Drive", "Spare", "Spare", "Data Integrity", "Energy Pack", "Transformation",
};

}  // namespace

// Callers of this function share one object, and with it one vocabulary and one text buffer: a
// setOemTerms call through this pointer changes the wording for all of them. The object belongs to
// the function, so the pointer must not be deleted.
ResultCatalogue* ResultCatalogue::getInstance() {
    // Built on the first call, not at program start, so the constructor has filled the terms
    // before anyone gets the pointer. C++11 makes this construction happen once even with several
    // threads. That covers the construction only, not later calls that change m_terms or m_result.
    static ResultCatalogue instance;
    return &instance;
}

// Fills the whole vocabulary up front, so getMessage has a term for each token even if setOemTerms
// is never called.
ResultCatalogue::ResultCatalogue() {
    // Built-in vocabulary: the code-2 terms with "JBOD" for the pass-through drive.
    for (int i = 0; i < TERM_COUNT; ++i) m_terms[i] = kTermsCode2[i];
    // Has to come after the loop, which would otherwise overwrite it with the code 2 entry.
    // setOemTerms(2) does not repeat this step, and kTermsCode2 holds no JBOD, so choosing code 2
    // explicitly changes this term while the others keep the wording they had from construction.
    m_terms[TERM_JBOD] = "JBOD";
}

ResultCatalogue::~ResultCatalogue() {}

// Exchanges the vocabulary for later getMessage calls; strings already copied from earlier results
// keep their old wording. Codes 2 and 3 have a set of terms, and any other code leaves the terms
// in force as they are. After setOemTerms(3) followed by setOemTerms(7), messages still use the
// code 3 terms, not the built-in ones.
void ResultCatalogue::setOemTerms(int code) {
    // Stored before the code is checked, so m_termCode holds the code last asked for even when no
    // set exists for it. It therefore does not tell which terms are in force.
    m_termCode = code;
    const char* const* set = nullptr;
    if (code == 3) set = kTermsCode3;
    else if (code == 2) set = kTermsCode2;
    // Leaving before the loop avoids indexing a null set and keeps the vocabulary whole: a call
    // replaces every entry or none.
    if (!set) return;
    for (int i = 0; i < TERM_COUNT; ++i) m_terms[i] = set[i];
}

// Runs the check anew on each call and does not touch the flag cached in findText, so it can be
// used as a test of the table after rows have been added.
bool ResultCatalogue::catalogueIsSorted() { return codeTableSorted(kCatalogue); }

// Returns the raw template, placeholders included, or null for a code without a row. The pointer
// leads to a string literal and stays valid for the whole run, unlike the one from getMessage. No
// instance state is involved, so a caller can test whether a code exists without disturbing
// m_result or depending on the vocabulary.
const char* ResultCatalogue::findText(int code) {
    // One check is enough because the table is constant, and walking all rows before each lookup
    // would cost as much as a plain linear search. The flag tells findCodeRow whether it can rely
    // on the code order.
    static const bool sorted = codeTableSorted(kCatalogue);
    const CatalogueRow* row = findCodeRow(kCatalogue, code, sorted);
    return row ? row->text : nullptr;
}

// Produces the finished wording for a code, or for the caller's own text when that is not null;
// the code is then ignored. The result sits in m_result and is overwritten by the next call on the
// same object, so copy it before asking for another message. Two calls used as arguments of one
// print statement would not give two separate texts, since both write to the same buffer.
const char* ResultCatalogue::getMessage(int code, const char* text) {
    if (text) {
        // Works on a copy, so the caller's text stays unchanged. An empty but non-null text also
        // takes this branch and yields an empty result, not a lookup of the code.
        m_result = text;
    } else {
        const char* found = findText(code);
        // An unknown code gives an empty string, not null, so the loops below find nothing to
        // replace and the result can be used directly. To tell an unknown code from an empty text,
        // ask findText.
        m_result = found ? found : "";
    }
    // Each token gets a full pass over the text as the earlier passes left it. The terms are read
    // afresh on every call, so a new vocabulary takes effect with the next message.
    for (const auto& tok : kTokens) {
        const std::string token = tok.token;
        const std::string term = m_terms[tok.term];
        // A term never holds a token, so replacing left to right terminates.
        size_t pos = 0;
        // Repeats because a text can hold the same token more than once. Take 0x5039 with the term
        // Drive: the 12-character token is found at 8 and replaced, the search goes on from 13,
        // and the second token, which has moved from 22 to 15, is found there.
        while ((pos = m_result.find(token, pos)) != std::string::npos) {
            m_result.replace(pos, token.size(), term);
            // Positions refer to the string after the replacement, so the step is the length of
            // the term, not of the token. With a 5-letter term in place of a 12-character token,
            // stepping by 12 would leave seven characters unsearched, and a token that starts
            // there would be missed.
            pos += term.size();
        }
    }
    // Never null, but valid only while the object lives and m_result stays unchanged.
    return m_result.c_str();
}

// The catalogue that catalogueSubstitute works with. It starts as null, which has a meaning of its
// own: no vocabulary has been chosen yet. The object it points to must stay alive as long as texts
// are passed through. catalogueMessage and catalogueTerm do not look at this pointer.
ResultCatalogue* currentResource = nullptr;

// Gives the finished text for a code as a copy the caller owns, or an empty string for an unknown
// code, so callers can test the result with empty(). The wording follows the terms of the shared
// instance whether or not currentResource is set.
std::string catalogueMessage(std::uint32_t code)
{
    // Asking for the raw row first lets an unknown code return without overwriting m_result. The
    // cast keeps the value of each code in the table, since the highest, 0x51C2, is far below the
    // int limit; an unsigned value above that limit turns negative on the usual platforms and
    // matches no row.
    if (!ResultCatalogue::findText(static_cast<int>(code)))
        return std::string();
    const char* text = ResultCatalogue::getInstance()->getMessage(static_cast<int>(code));
    // The copy into a std::string happens here, before another call can change the buffer.
    return text ? text : std::string();
}

// Fills the placeholders in a text that the caller supplies and returns a new string; a text
// without placeholders comes back with the same wording. While currentResource is null the
// brackets stay in place, so a text passed through too early has to be passed through again later
// to get its terms.
std::string catalogueSubstitute(const std::string& text)
{
    // Before the dispatcher has chosen the catalogue, texts stay as they are.
    if (!currentResource)
        return text;
    // Code 0 is only a filler, since c_str() is never null and getMessage looks at the code only
    // when the text is null. The text travels as a C string, so anything after an embedded null
    // character is dropped on this path but kept by the early return above.
    const char* replaced = currentResource->getMessage(0, text.c_str());
    return replaced ? replaced : text;
}

// Finds the wording of a single placeholder by treating the token itself as the message. The
// brackets are needed: [STR_CTRL_OBJ] comes back as the term stored for TERM_CTRL, while the same
// name without brackets matches no row of kTokens and comes back unchanged, as does a misspelt
// token. It reads the shared instance, so it gives a term even before currentResource is set.
std::string catalogueTerm(const char* token)
{
    // A null token makes getMessage fall back to code 0. The table starts at 0x901 and has no row
    // for it, so the result is an empty string.
    const char* term = ResultCatalogue::getInstance()->getMessage(0, token);
    return term ? term : std::string();
}
