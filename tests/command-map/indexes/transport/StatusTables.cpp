// A status table whose rows name a drive, and one without a token.
const CodeText RaidStatusExtTable[] = {
    {0x9, "The requested operation is not possible because the [STR_PD_OBJ] is in the wrong state."},
    {0, ""},
};

const CodeText ScsiStatusTable[] = {
    {0x2, "SCSI Status: Check Condition"},
    {0x1000, "SCSI Status: Thing Busy"},
    {0, ""},
};
