// A status table whose rows name a drive, and one without a token.
const CodeText RaidStatusExtTable[] = {
    {0x9, "The requested operation is not possible because the [STR_PD_OBJ] is in the wrong state."},
    {0, ""},
};

// The event log's own statuses: a read of events takes 0x1 as none there.
const CodeText PelStatusTable[] = {
    {0x1, "PEL Status: No thing was found there"},
    {0x3, "PEL Status: The thing log is not ready"},
    {0, ""},
};

const CodeText ScsiStatusTable[] = {
    {0x2, "SCSI Status: Check Condition"},
    {0x1000, "SCSI Status: Thing Busy"},
    {0, ""},
};
