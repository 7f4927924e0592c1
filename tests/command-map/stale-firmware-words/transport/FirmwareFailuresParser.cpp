// The firmware's words with a sentence of the status table changed (the
// handler's left out) since the index was written.
const CodeText GenericStatusTable[] = {
    {0x91, "The thing data cannot be read."},
    {0, ""},
};
