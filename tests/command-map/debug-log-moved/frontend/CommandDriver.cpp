// Words the driver takes off the line before parsing.
bool pagingWord(unsigned short id)
{
    debugLog(3, "CommandDriver pagingWord Entering");
    return id == TOKEN_PAGE;
}
