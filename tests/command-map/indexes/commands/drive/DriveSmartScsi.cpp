// The SMART state of a SCSI drive, from its informational exception.
#include <string>

std::string smartText(const unsigned char* v, bool failing)
{
    return failing ? format("Failure predicted (ASC 0x%02x, ASCQ 0x%02x)", v[0], v[1])
                   : format("Warning (ASC 0x%02x, ASCQ 0x%02x)", v[0], v[1]);
}
