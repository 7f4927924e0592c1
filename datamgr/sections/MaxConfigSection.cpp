// The maximum supported configuration section: the configuration limits
// of the controller's static information.
#include "datamgr/sections/CtrlSections.h"

namespace ctrlsections {

namespace si = kv8si;

namespace {

// An unpopulated limit gives no row, while a populated limit of 0 is printed as 0. This keeps "not
// reported" apart from "none allowed", and every row that goes through here follows that rule.
void limitRow(json::Object& out, const std::string& name, const Kv8MaskedView& st, Kv8Field f)
{
    if (st.populated(f))
        out[name] = json::Number(static_cast<long>(st.value(f)));
}

}  // namespace

// Rows that need more than a single mask test are written directly: the arrays per dedicated
// spare, the sum of host drives and the drives per array in the configuration.
void renderMaxSupportedConfig(const CtrlInfoRecords& info, json::Object& out)
{
    const Kv8MaskedView st = info.st();
    // The drive terms are fetched once and put into the labels, so the keys change with the terms
    // in use. Code that looks up a row must build its key the same way.
    const char* vd = termVd();
    const char* pd = termPd();
    const char* jbod = termJbod();

    limitRow(out, label("Max Number of %ss", vd), st, si::maxLds);
    limitRow(out, "Max Number of Physical Drives", st, si::maxPds);
    limitRow(out, "Max SAS/SATA Drives", st, si::maxSasSataPds);
    limitRow(out, "Max NVMe Drives", st, si::maxNvmePds);
    limitRow(out, "Max Arrays", st, si::maxArrays);
    limitRow(out, label("Max %s Per Array", pd), st, si::maxPdsPerArray);
    limitRow(out, label("Max Spans Per %s", vd), st, si::maxSpansPerLd);
    limitRow(out, "Max Dedicated HSPs", st, si::maxDedicatedHsps);
    limitRow(out, "Max Global HSPs", st, si::maxGlobalHsps);
    limitRow(out, label("Max %ss Per Array", vd), st, si::maxLdsPerArray);
    limitRow(out, "Max Phys", st, si::maxPhys);

    // Only for controllers that mark the limit with exactly 1 and do not
    // limit dedicated hot spares.
    const Kv8Field limited = si::adapterOperations::supportLimitedDedicatedHsps;
    // The limiting capability must be populated and 0; when it is not reported, the row is left
    // out.
    if (st.maskValue(si::maxArraysPerDedicatedHsp) == 1 && st.populated(limited) && st.value(limited) == 0)
        out["Max Arrays Per DedicatedHSPs"] = json::Number(static_cast<long>(st.value(si::maxArraysPerDedicatedHsp)));

    // One populated field of the two is enough for the row.
    if (st.populated(si::maxHostPds) || st.populated(si::maxAdvHostPds)) {
        // The sum is held in 16 bits: 240 and 1024 give 1264, while a total of 65536 or more would
        // wrap.
        const uint16_t sum = static_cast<uint16_t>(st.value(si::maxHostPds) + st.value(si::maxAdvHostPds));
        out[label("Max %ss", jbod)] = json::Number(static_cast<long>(sum));
    }

    limitRow(out, label("Max RAID Configurable %ss", pd), st, si::maxRaidConfigurablePds);
    limitRow(out, label("Max Complex RAID %ss", vd), st, si::maxComplexRaidLds);
    limitRow(out, "Max Data Transfer Size(Bytes)", st, si::maxDataTransferSize);
    limitRow(out, "Max Parallel Commands", st, si::maxParallelCommands);
    limitRow(out, label("Max NS/LU per %s", jbod), st, si::maxNsLuPerHostPd);
    limitRow(out, label("Max NS/LU per RAID %ss", pd), st, si::maxNsLuPerRaidPd);
    limitRow(out, label("Max Supported LUNs for SAS %ss", pd), st, si::maxSasLunsPerPd);
    limitRow(out, "Max Namespaces", st, si::maxNamespaces);
    limitRow(out, "Max Persistent Id", st, si::maxPersistentId);
    // Unlike the limits around it, this row is written in every case, with 0 when the controller
    // does not report the value.
    out[label("Max %s's per Array in configuration", vd)] = json::Number(
        static_cast<long>(st.populated(si::maxLdsPerArrayInConfig) ? st.value(si::maxLdsPerArrayInConfig) : 0));
    limitRow(out, "Max Key Id length", st, si::maxKeyIdLength);
    limitRow(out, "Max Security Key length", st, si::maxLockKeyLength);
    limitRow(out, "Max Secret Key length", st, si::maxSecretKeyLength);
    limitRow(out, "Max Parallel FW Download Drives", st, si::maxParallelFwDwlndDrives);
    limitRow(out, "Max Replicate IO Drives", st, si::maxReplicateIOPDs);
    // The number is printed as stored, without conversion. The unit in the label is KiB here,
    // whereas the general transfer size above is in bytes.
    limitRow(out, "Max Replicate IO Data Transfer Size(KiB)", st, si::maxReplicateIODataLength);
    limitRow(out, "Max Supported Escrow Keys", st, si::maxEscrowKeys);
}

}  // namespace ctrlsections
